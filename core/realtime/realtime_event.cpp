#include "core/realtime/realtime_event.h"

#include <QJsonValue>
#include <QLocale>

namespace palvio {

std::optional<QString> RealtimeEvent::conversationId() const {
    const QJsonValue value = data.value(QLatin1String("conversationId"));
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Whole numbers without a fraction, as JSON wrote them.
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<qint64>(number)))
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;
    }
}

} // namespace palvio
