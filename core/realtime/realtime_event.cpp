#include "core/realtime/realtime_event.h"

#include "core/records/json_readers.h"

#include <QJsonValue>

namespace palvio {

std::optional<QString> RealtimeEvent::conversationId() const {
    const QJsonValue value = data.value(QLatin1String("conversationId"));
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Whole numbers as JSON wrote them, also past the 64-bit range; others shortest.
        return json::optionalString(value);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;
    }
}

} // namespace palvio
