#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace palvio {

// What the chat engine reads from the service's live events, each read from the event's JSON
// object. Never fails: an absent key takes its default.

// A new message in a conversation ("message").
struct MessageEvent {
    std::optional<QString> conversationId;
    // The message's id, when the service names it (the echo of a sent message does).
    std::optional<QString> messageId;
    // Written by the customer (or anyone but staff): counts as unread and is notified.
    bool inbound = true;
    // The text for the list and the notification; "New message" when the event carries none.
    QString preview = QStringLiteral("New message");
    bool hasPreview() const { return preview != QLatin1String("New message"); }

    static MessageEvent fromJson(const QJsonObject &data,
                                 const std::optional<QString> &conversationId);
};

// A call offered or ended ("call").
struct CallEvent {
    std::optional<QString> callId;
    std::optional<QString> conversationId;
    bool ringing = false;
    QString offer;
    QString customerName = QStringLiteral("Unknown");
    std::optional<QString> from;
    // A ringing call with an offer can be answered; anything else ends the call.
    bool isOffer() const { return ringing && !offer.isEmpty(); }

    static CallEvent fromJson(const QJsonObject &data,
                              const std::optional<QString> &conversationId);
};

// A notice from the service for the staff member ("notification").
struct NotificationEvent {
    QString title = QStringLiteral("PalVio");
    QString body;

    static NotificationEvent fromJson(const QJsonObject &data);
};

// The text form of a key, when the key is there at all (null counts as absent).
std::optional<QString> eventText(const QJsonObject &data, QLatin1StringView key);

} // namespace palvio
