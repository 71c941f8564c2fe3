/*
 * Moves values between the service's standard C++ types and Qt's JSON and date types, and prints
 * millisecond timestamps as UTC text. Input that cannot be read comes back as an empty optional
 * instead of an exception. Both timestamp printers go through one calendar breakdown, so they
 * agree on the day.
 */
#include "json_util.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace palvio::devservice {

std::string toJsonText(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<QJsonObject> parseJsonObject(std::string_view text) {
    QJsonParseError error{};
    // fromRawData wraps the caller's bytes without copying them, so `text` has to stay alive until
    // the parse is done.
    const auto document = QJsonDocument::fromJson(
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

std::optional<std::string> textField(const QJsonObject &object, const char *key) {
    const auto value = object.value(QLatin1String(key));
    if (!value.isString()) {
        return std::nullopt;
    }
    return utf8(value.toString());
}

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

std::tm utcParts(int64_t msSinceEpoch) {
    // Floor division so that times before 1970 still land on the right second.
    int64_t seconds = msSinceEpoch / 1000;
    // Division truncates toward zero, so -1 ms gives second 0 with remainder -1; stepping back to
    // second -1 lands on 23:59:59 of 31 December 1969.
    if (msSinceEpoch % 1000 < 0) {
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    return parts;
}

} // namespace

std::string isoUtc(int64_t msSinceEpoch) {
    const std::tm parts = utcParts(msSinceEpoch);
    // Brings a negative remainder into 0..999 to match the floored second: -1 becomes 999, printed
    // as 23:59:59.999.
    const int ms = static_cast<int>(((msSinceEpoch % 1000) + 1000) % 1000);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                  parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_sec, ms);
    return buffer;
}

std::optional<int64_t> parseIsoMs(std::string_view text) {
    const QDateTime parsed = QDateTime::fromString(qstr(text), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed.toMSecsSinceEpoch();
}

std::string isoDate(int64_t msSinceEpoch) {
    const std::tm parts = utcParts(msSinceEpoch);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday);
    return buffer;
}

} // namespace palvio::devservice
