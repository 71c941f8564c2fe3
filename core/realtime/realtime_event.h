#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

namespace palvio {

// One event pushed by the service over the event stream: its name ("message", "typing",
// "call", "conversation", "notification", ...) and its JSON object.
struct RealtimeEvent {
    QString type;
    QJsonObject data;

    // The data's "conversationId" as text: a string as it is, a number or boolean in its text
    // form; none when absent, null, or an object or list.
    std::optional<QString> conversationId() const;

    friend bool operator==(const RealtimeEvent &, const RealtimeEvent &) = default;
};

} // namespace palvio

Q_DECLARE_METATYPE(palvio::RealtimeEvent)
