#pragma once

// Strict readers for the booking records: absent (missing or null) gives the default, a value
// of the kind the field expects is read, and any other kind throws TransportError so that the
// whole record, and the reply it came in, fails to read.

#include "core/api/api_errors.h"
#include "core/records/json_readers.h"

#include <QJsonObject>
#include <QLatin1StringView>

namespace palvio::bookings::read {

[[noreturn]] inline void wrongKind(QLatin1StringView key, const char *expected) {
    throw TransportError(QStringLiteral("a booking's \"%1\" is not %2")
                             .arg(key, QLatin1String(expected))
                             .toStdString());
}

inline bool absent(const QJsonValue &value) {
    return value.isUndefined() || value.isNull();
}

inline double number(const QJsonObject &json, QLatin1StringView key, double fallback = 0) {
    const QJsonValue value = json.value(key);
    if (absent(value))
        return fallback;
    if (!value.isDouble())
        wrongKind(key, "a number");
    return value.toDouble();
}

// A number truncated towards zero (clamped to the int range).
inline int count(const QJsonObject &json, QLatin1StringView key, int fallback) {
    const QJsonValue value = json.value(key);
    if (absent(value))
        return fallback;
    if (!value.isDouble())
        wrongKind(key, "a number");
    return json::truncatedInt(value, fallback);
}

// A nested object; absent gives an empty one, whose fields then take their defaults.
inline QJsonObject object(const QJsonObject &json, QLatin1StringView key) {
    const QJsonValue value = json.value(key);
    if (absent(value))
        return {};
    if (!value.isObject())
        wrongKind(key, "an object");
    return value.toObject();
}

// A text field that may be absent: the cleaned text form of any other value.
inline std::optional<QString> optionalText(const QJsonValue &value) {
    if (absent(value))
        return std::nullopt;
    return json::string(value);
}

} // namespace palvio::bookings::read
