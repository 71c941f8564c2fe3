#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace palvio::devservice {

inline QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string utf8(const QString &text) {
    return text.toUtf8().toStdString();
}

inline QJsonValue optionalJson(const std::optional<std::string> &text) {
    return text ? QJsonValue(qstr(*text)) : QJsonValue(QJsonValue::Null);
}

// Compact JSON text of an object, as sent on the wire.
std::string toJsonText(const QJsonObject &object);

// The object held by a request body; none when the text is not JSON or not an object.
std::optional<QJsonObject> parseJsonObject(std::string_view text);

// A text value of an object; none when the key is absent or holds another kind.
std::optional<std::string> textField(const QJsonObject &object, const char *key);

// Milliseconds since the epoch, now.
int64_t nowMs();

// "2025-03-14T09:30:05.123Z": the one time format the service sends.
std::string isoUtc(int64_t msSinceEpoch);

// Milliseconds since the epoch of an ISO-8601 date-time (any offset, fractions of any
// length); none when the text is not one.
std::optional<int64_t> parseIsoMs(std::string_view text);

// "2025-03-14": a calendar date in UTC.
std::string isoDate(int64_t msSinceEpoch);

} // namespace palvio::devservice
