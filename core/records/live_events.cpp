/*
 * Turns the JSON objects of live events into plain structs. The builders read their text keys
 * through eventText, so a number or boolean under such a key arrives as its text form with broken
 * surrogates replaced. The conversation id is handed in by the caller and not looked up in the
 * object.
 */
#include "core/records/live_events.h"

#include "core/records/json_readers.h"

namespace palvio {

std::optional<QString> eventText(const QJsonObject &data, QLatin1StringView key) {
    const QJsonValue value = data.value(key);
    // Tested here because json::string alone would turn an absent key into "", and callers could
    // no longer tell it from an empty text.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return json::string(value);
}

MessageEvent MessageEvent::fromJson(const QJsonObject &data,
                                    const std::optional<QString> &conversationId) {
    MessageEvent event;
    event.conversationId = conversationId;
    event.messageId = eventText(data, QLatin1StringView("messageId"));
    // "sender" is consulted only when "direction" is absent; an empty "direction" still wins. With
    // neither, `who` is empty and the message counts as inbound.
    const QString who =
        eventText(data, QLatin1StringView("direction"))
            .value_or(eventText(data, QLatin1StringView("sender")).value_or(QString()))
            .toLower();
    const QJsonValue fromCustomer = data.value(QLatin1String("from_customer"));
    const QJsonValue fromMe = data.value(QLatin1String("from_me"));
    // Only a message marked "outbound", and not marked as the customer's by the other two keys,
    // was written by staff.
    event.inbound = who != QLatin1String("outbound") ||
                    (fromCustomer.isBool() && fromCustomer.toBool()) ||
                    (fromMe.isBool() && !fromMe.toBool());
    for (const char *key : {"preview", "text", "message", "content", "body"}) {
        // The first key present wins, even with empty text; only when all are absent does the
        // default preview remain.
        if (const auto text = eventText(data, QLatin1StringView(key))) {
            event.preview = *text;
            break;
        }
    }
    return event;
}

CallEvent CallEvent::fromJson(const QJsonObject &data,
                              const std::optional<QString> &conversationId) {
    CallEvent event;
    event.conversationId = conversationId;
    event.callId = eventText(data, QLatin1StringView("callId"));
    const QJsonValue ringing = data.value(QLatin1String("ringing"));
    // Only the boolean true counts; 1 or "true" does not ring.
    event.ringing = ringing.isBool() && ringing.toBool();
    event.offer = eventText(data, QLatin1StringView("offer")).value_or(QString());
    // An empty name is present and stays empty.
    event.customerName =
        eventText(data, QLatin1StringView("customerName")).value_or(QStringLiteral("Unknown"));
    event.from = eventText(data, QLatin1StringView("from"));
    return event;
}

NotificationEvent NotificationEvent::fromJson(const QJsonObject &data) {
    NotificationEvent event;
    event.title = eventText(data, QLatin1StringView("title")).value_or(QStringLiteral("PalVio"));
    event.body = eventText(data, QLatin1StringView("message"))
                     .value_or(eventText(data, QLatin1StringView("body")).value_or(QString()));
    return event;
}

} // namespace palvio
