/*
 * Converts loosely typed JSON values into Qt strings, local date-times, lists and ints. Text goes
 * through textForm, which picks a rendering by JSON type and leaves numbers to numberText;
 * json::string then adds the surrogate repair of cleanUtf16, which rawString and optionalString
 * skip. Dates go first to the hand-written parseIsoFast, and only text it rejects reaches Qt's
 * parser. No state is kept between calls, so the readers can be called in any order.
 */
#include "core/records/json_readers.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <limits>

namespace palvio {

namespace {

bool isHigh(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Index of the first unit that is part of no valid surrogate pair, or `size` when none.
qsizetype firstBrokenUnit(const char16_t *units, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0xD800 || unit > 0xDFFF)
            continue;
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // counts as broken. For D83D DE00 D83D the pair is skipped and the result is 2.
        if (isHigh(unit) && i + 1 < size && isLow(units[i + 1])) {
            ++i;
            continue;
        }
        return i;
    }
    return size;
}

QString numberText(const QJsonValue &value) {
    // Two different defaults tell "a whole number that fits qint64" from everything else
    // without a second conversion path.
    const qint64 asInteger = value.toInteger(0);
    // 5 gives 5 both times and prints as "5"; 2.5 gives 0 and then 1, so the two differ and it
    // falls through to the double forms.
    if (asInteger == value.toInteger(1))
        return QString::number(asInteger);
    const double number = value.toDouble();
    // Whole numbers too large for qint64 still print without an exponent, so 1e20 becomes a 1 and
    // twenty zeros. Fractions, and magnitudes from 1e21 up, take the shortest form below.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e21)
        return QString::number(number, 'f', 0);
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

QString textForm(const QJsonValue &value, const QString &fallback) {
    switch (value.type()) {
    // Only null and missing take the fallback; false, 0 and "" are real values and keep their own
    // text.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return fallback;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return fallback;
}

// Reads `count` decimal digits at `pos`; false when any is missing or not a digit.
bool readDigits(QStringView text, qsizetype pos, int count, int &out) {
    if (pos + count > text.size())
        return false;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t unit = text[pos + i].unicode();
        // Compared with ASCII directly, because QChar::isDigit also accepts the digits of other
        // scripts, for which the subtraction below would give wrong values.
        if (unit < u'0' || unit > u'9')
            return false;
        result = result * 10 + (unit - u'0');
    }
    // Written only on success, so a caller's variable keeps its earlier value when the read fails.
    out = result;
    return true;
}

constexpr qint64 msPerDay = 86400000;
// QDate's Julian day number of 1970-01-01.
constexpr qint64 unixEpochJulianDay = 2440588;

// A wall-clock time in the local zone. One that falls in a gap where the clocks went forward
// (02:30 on a spring-forward night) does not exist; it is read with the offset from before the
// change, which lands as far past the gap as it was into it (03:30), as the clocks did.
QDateTime localWallClock(QDate day, QTime clock) {
    QDateTime local(day, clock, Qt::LocalTime);
    if (local.isValid())
        return local;
    // The same clock time a day earlier supplies the offset from before the change. With clocks
    // going from +01:00 to +02:00, 02:30 minus one hour is 01:30 UTC, which shows as 03:30 local.
    // Without a valid day before, the offset is 0 and the clock is read as UTC.
    const QDateTime dayBefore(day.addDays(-1), clock, Qt::LocalTime);
    const int offset = dayBefore.isValid() ? dayBefore.offsetFromUtc() : 0;
    return QDateTime::fromMSecsSinceEpoch(
        QDateTime(day, clock, Qt::UTC).toMSecsSinceEpoch() - qint64(offset) * 1000, Qt::LocalTime);
}

// The service's own form and its common variants, parsed by hand: QDateTime::fromString is
// several times slower and the cache reads thousands of these on every start.
std::optional<QDateTime> parseIsoFast(QStringView text) {
    int year = 0, month = 0, day = 0;
    // The length test must come first: it is what makes reading text[4] and text[7] legal.
    if (text.size() < 10 || !readDigits(text, 0, 4, year) || text[4] != u'-' ||
        !readDigits(text, 5, 2, month) || text[7] != u'-' || !readDigits(text, 8, 2, day))
        return std::nullopt;
    // QDate checks month lengths and leap years, so 2023-02-29 is refused here although its digits
    // are well formed.
    const QDate calendarDay(year, month, day);
    if (!calendarDay.isValid())
        return std::nullopt;
    if (text.size() == 10)
        return localWallClock(calendarDay, QTime(0, 0));

    const char16_t separator = text[10].unicode();
    if (separator != u'T' && separator != u't' && separator != u' ')
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    qsizetype pos = 11;
    // From here `pos` stands at the first unit not yet read; every access is preceded by a bound
    // check, since the text may end after any part.
    if (!readDigits(text, pos, 2, hour) || pos + 2 >= text.size() || text[pos + 2] != u':' ||
        !readDigits(text, pos + 3, 2, minute))
        return std::nullopt;
    pos += 5;
    if (pos < text.size() && text[pos] == u':') {
        if (!readDigits(text, pos + 1, 2, second))
            return std::nullopt;
        pos += 3;
        if (pos < text.size() && (text[pos] == u'.' || text[pos] == u',')) {
            ++pos;
            const qsizetype fractionStart = pos;
            // Weight of the next fraction digit: 100, 10, 1, then 0. So ".5" gives 500 ms and
            // ".1239" gives 100 + 20 + 3 = 123, the 9 adding nothing.
            int scale = 100;
            while (pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 0x80) {
                // Digits past milliseconds are dropped (truncated, not rounded).
                millisecond += (text[pos].unicode() - u'0') * scale;
                scale /= 10;
                ++pos;
            }
            // A point or comma with no digit after it is malformed, not a fraction of zero.
            if (pos == fractionStart)
                return std::nullopt;
        }
    }
    // Hour 24 and second 60 are refused here, which hands such text to the slower parser in
    // json::date.
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QTime clock(hour, minute, second, millisecond);

    if (pos == text.size())
        return localWallClock(calendarDay, clock);

    int offsetSeconds = 0;
    const char16_t zone = text[pos].unicode();
    if (zone == u'Z' || zone == u'z') {
        ++pos;
    } else if (zone == u'+' || zone == u'-') {
        int offsetHours = 0, offsetMinutes = 0;
        if (!readDigits(text, pos + 1, 2, offsetHours))
            return std::nullopt;
        pos += 3;
        if (pos < text.size() && text[pos] == u':')
            ++pos;
        if (pos < text.size()) {
            if (!readDigits(text, pos, 2, offsetMinutes))
                return std::nullopt;
            pos += 2;
        }
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // Seconds east of UTC: "+05:30" gives (5 * 60 + 30) * 60 = 19800 and "-03" gives -10800.
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60 * (zone == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // The whole text must be used up; anything after the zone makes it unreadable here.
    if (pos != text.size())
        return std::nullopt;

    // The offset is subtracted because a clock east of UTC runs ahead of it.
    // 1970-01-02T00:00+01:00 gives 86400000 - 3600000 = 82800000. Widening to qint64 first keeps
    // the product with 1000 out of int range trouble.
    const qint64 msSinceEpoch = (calendarDay.toJulianDay() - unixEpochJulianDay) * msPerDay +
                                clock.msecsSinceStartOfDay() - qint64(offsetSeconds) * 1000;
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::LocalTime);
}

} // namespace

QString cleanUtf16(const QString &text) {
    const auto *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype i = firstBrokenUnit(units, size);
    if (i == size)
        return text;

    QString cleaned;
    cleaned.reserve(size);
    // Everything before `i` is already known to be well formed, so it is copied in one piece and
    // the loop starts at the first broken unit.
    cleaned.append(text.constData(), i);
    while (i < size) {
        const char16_t unit = units[i];
        if (isHigh(unit) && i + 1 < size && isLow(units[i + 1])) {
            cleaned.append(QChar(unit));
            cleaned.append(QChar(units[i + 1]));
            i += 2;
            continue;
        }
        // Each broken unit becomes exactly one replacement unit, so the length never changes and
        // the reserved size is exact.
        cleaned.append(unit >= 0xD800 && unit <= 0xDFFF ? QChar(QChar::ReplacementCharacter)
                                                        : QChar(unit));
        ++i;
    }
    return cleaned;
}

bool upperEquals(QStringView text, QLatin1StringView upper) {
    const bool sameSize = text.size() == upper.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t unit = text[i].unicode();
        if (unit >= 0x80) // Non-ASCII letters can upper-case into ASCII ("ı" to "I").
            return text.toString().toUpper() == upper;
        // A length mismatch cannot end the loop early: a later non-ASCII letter may grow when
        // upper-cased, as "ß" becomes "SS". Until one is found, the remaining units are only
        // scanned, and `upper` is not indexed past its end.
        if (!sameSize)
            continue;
        if (unit >= u'a' && unit <= u'z')
            unit -= u'a' - u'A';
        if (unit != char16_t(uchar(upper[i].toLatin1())))
            return false;
    }
    return sameSize;
}

namespace json {

QString string(const QJsonValue &value, const QString &fallback) {
    // Returning here leaves the fallback exactly as the caller gave it, without surrogate repair.
    if (value.isNull() || value.isUndefined())
        return fallback;
    return cleanUtf16(textForm(value, fallback));
}

QString rawString(const QJsonValue &value, const QString &fallback) {
    return textForm(value, fallback);
}

std::optional<QString> optionalString(const QJsonValue &value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return numberText(value);
    return std::nullopt;
}

std::optional<QDateTime> date(const QJsonValue &value) {
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // Kept in a named variable because `trimmed` is only a view into it.
    const QString text = value.isString() ? value.toString() : textForm(value, {});
    const QStringView trimmed = QStringView(text).trimmed();
    if (auto parsed = parseIsoFast(trimmed))
        return parsed;
    // Other ISO forms Qt knows (for example "24:00:00"); rare, so the slower parser is fine.
    QDateTime parsed = QDateTime::fromString(trimmed.toString(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Changes the representation, not the instant, so both parsers hand back local time.
    return parsed.toLocalTime();
}

QList<QJsonObject> objectsOf(const QJsonValue &value) {
    QList<QJsonObject> objects;
    // toArray gives an empty array for any other type. A string holding a JSON array is therefore
    // not unpacked here, unlike in jsonList.
    const QJsonArray array = value.toArray();
    objects.reserve(array.size());
    for (const QJsonValue &item : array) {
        if (item.isObject())
            objects.append(item.toObject());
    }
    return objects;
}

QJsonArray jsonList(const QJsonValue &value) {
    if (value.isArray())
        return value.toArray();
    if (!value.isString())
        return {};
    const QString text = value.toString();
    if (QStringView(text).trimmed().isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // A failed parse leaves a null document, for which isArray is false, so no separate error
    // check is needed.
    return document.isArray() ? document.array() : QJsonArray();
}

QStringList parseStringList(const QJsonValue &value) {
    if (!value.isArray() && !value.isString())
        return {};
    const QJsonArray array = jsonList(value);
    QStringList texts;
    texts.reserve(array.size());
    // Each element yields one entry, so positions are kept: [1, null, "a"] becomes "1", "", "a".
    for (const QJsonValue &element : array)
        texts.append(string(element));
    return texts;
}

QString characters(const QString &text, int n) {
    // QString::left returns the whole string for a negative count, so this case has to be caught
    // first.
    if (n <= 0)
        return {};
    // Cutting comes before upper-casing, so the result can be longer than `n`: "ß" with 1 gives
    // "SS".
    return text.left(n).toUpper();
}

int truncatedInt(const QJsonValue &value, int fallback) {
    if (!value.isDouble())
        return fallback;
    const double number = std::trunc(value.toDouble());
    // NaN compares false with both limits below and would otherwise reach the cast.
    if (std::isnan(number))
        return fallback;
    // Clamped before the cast, since converting an out-of-range double to int is undefined. 3e9
    // gives 2147483647, while -2.9 is simply cut to -2.
    if (number >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (number <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(number);
}

bool trueUnlessFalse(const QJsonValue &value) {
    // Zero, "" and the string "false" are not the boolean, so they count as true.
    return !(value.isBool() && !value.toBool());
}

} // namespace json
} // namespace palvio
