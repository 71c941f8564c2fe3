#include "core/realtime/sse_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace palvio {

std::optional<RealtimeEvent> SseParser::line(QStringView line) {
    if (m_overflowed)
        return std::nullopt;
    if (line.endsWith(u'\r'))
        line.chop(1);

    if (line.isEmpty()) {
        const QString text = std::exchange(m_data, QString());
        const std::optional<QString> name = std::exchange(m_eventName, std::nullopt);
        // An event without data is dropped, whatever its name.
        if (text.isEmpty())
            return std::nullopt;
        return decode(name.value_or(QStringLiteral("message")), text);
    }

    if (line.startsWith(u':'))
        return std::nullopt; // a comment, such as the service's keep-alive

    // A line without a colon names a field without a value; no field we use is like that.
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QStringView field = line.left(colon);
    // All leading white space goes, not just the one space the format allows for.
    QStringView value = line.mid(colon + 1);
    while (!value.isEmpty() && value.front().isSpace())
        value = value.mid(1);

    if (field == u"event") {
        m_eventName = value.toString();
    } else if (field == u"data") {
        // Successive data lines join without a line break between them.
        if (m_data.size() + value.size() > maxEvent) {
            m_overflowed = true;
            m_data = QString();
            return std::nullopt;
        }
        m_data += value;
    }
    // "id", "retry" and any other field are ignored: the reconnect delays are ours to choose.
    return std::nullopt;
}

std::optional<RealtimeEvent> SseParser::decode(const QString &name, const QString &text) {
    if (name == u"ready")
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // QJsonDocument only reads objects and arrays; a bare scalar is still JSON, just not
        // an object, so it gives an event with empty data like an array does.
        const QJsonDocument wrapped =
            QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
        if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
            return std::nullopt;
        return RealtimeEvent{name, QJsonObject()};
    }
    return RealtimeEvent{name, document.isObject() ? document.object() : QJsonObject()};
}

} // namespace palvio
