// The field readers of core/records/json_readers.cpp with arbitrary text: the ISO-8601 date
// reader above all (hand-written for speed, so the likeliest to read past its text), and the
// text readers around it. The first byte picks how the rest is taken: as UTF-8 text, or as raw
// UTF-16 units (which can hold unpaired surrogates, as the service's cut previews do).

#include "fuzz_input.h"

#include "core/records/json_readers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>

#include <cstring>

using namespace palvio;

namespace {

bool brokenSurrogates(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return true;
    }
    return false;
}

void readDate(const QString &text) {
    const std::optional<QDateTime> date = json::date(QJsonValue(text));
    if (!date)
        return;
    FUZZ_CHECK(date->isValid());
    // The instant written in the service's own form reads back as the same instant.
    const QString written =
        date->toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    if (date->toUTC().date().year() >= 1 && date->toUTC().date().year() <= 9999) {
        const std::optional<QDateTime> again = json::date(QJsonValue(written));
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->toMSecsSinceEpoch() == date->toMSecsSinceEpoch());
    }
}

void readText(const QString &text) {
    const QString cleaned = cleanUtf16(text);
    FUZZ_CHECK(cleaned.size() == text.size());
    FUZZ_CHECK(!brokenSurrogates(cleaned));
    if (!brokenSurrogates(text))
        FUZZ_CHECK(cleaned == text);

    FUZZ_CHECK(upperEquals(text, QLatin1StringView("TEMPLATE")) ==
               (text.toUpper() == QLatin1StringView("TEMPLATE")));
    FUZZ_CHECK(upperEquals(text, QLatin1StringView("HSM")) ==
               (text.toUpper() == QLatin1StringView("HSM")));

    const QString first = json::characters(text, 2);
    FUZZ_CHECK(first == text.left(2).toUpper());

    const QJsonValue value(text);
    FUZZ_CHECK(json::rawString(value) == text);
    FUZZ_CHECK(json::string(value) == cleaned);
    (void)json::jsonList(value);
    (void)json::parseStringList(value);
    readDate(text);
}

// Numbers as JSON carries them: every text form a number reader gives, and the date reader on
// a number (which reads its text form).
void readNumber(double number) {
    const QJsonValue value(number);
    (void)json::string(value);
    (void)json::optionalString(value);
    const int truncated = json::truncatedInt(value, 7);
    if (std::isnan(number))
        FUZZ_CHECK(truncated == 7);
    (void)json::date(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    switch (mode) {
    case 0:
        readText(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
        break;
    case 1: {
        QString text(qsizetype(size / 2), Qt::Uninitialized);
        std::memcpy(text.data(), data, (size / 2) * 2);
        readText(text);
        break;
    }
    case 2:
        // A few numbers an input: each goes through the date reader, which is slow.
        for (size_t i = 0; i + sizeof(double) <= size && i < 16 * sizeof(double);
             i += sizeof(double)) {
            double number = 0;
            std::memcpy(&number, data + i, sizeof(double));
            readNumber(number);
        }
        break;
    }
    return 0;
}
