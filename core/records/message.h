#pragma once

#include "core/records/message_template.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

namespace palvio {

enum class MessageDirection {
    inbound,  // from the customer
    outbound, // from staff
    bot,      // from the business's automatic assistant
};

// One message of a thread. An immutable value: changes are made by building a copy. Members are
// named after the service's JSON keys.
struct Message {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    // QML sees the direction by name ("inbound", "outbound", "bot") and through the flags.
    Q_PROPERTY(QString directionName READ directionName)
    Q_PROPERTY(bool isInbound READ isInbound)
    Q_PROPERTY(bool isOutbound READ isOutbound)
    Q_PROPERTY(bool isBot READ isBot)
    // Optional members reach QML as empty values when absent.
    Q_PROPERTY(QString mediaUrlText READ mediaUrlText)
    Q_PROPERTY(QString translationText READ translationText)
    Q_PROPERTY(bool hasTranslation READ hasTranslation)
    Q_PROPERTY(QJsonObject rawJson READ rawJson)
    Q_PROPERTY(QString kind READ kind)
    Q_PROPERTY(bool isImage READ isImage)
    Q_PROPERTY(bool isVideo READ isVideo)
    Q_PROPERTY(bool isAudio READ isAudio)
    Q_PROPERTY(bool isTemplate READ isTemplate)

public:
    QString id;
    QString content;
    MessageDirection direction = MessageDirection::inbound;
    QString type = QStringLiteral("TEXT");
    QString status = QStringLiteral("SENT");
    QDateTime createdAt;
    std::optional<QString> mediaUrl;
    std::optional<QString> translation;
    // The object the message was built from; none for messages made on this machine.
    std::optional<QJsonObject> raw;

    // Never fails: absent keys take their defaults, a missing or unreadable "createdAt" the
    // time of parsing.
    static Message fromJson(const QJsonObject &json);
    // Shown while a send without the outbox is in flight.
    static Message pending(const QString &content);
    // The local image of an outbox row; `id` is the row's "queued-..." id.
    static Message queued(const QString &id, const QString &content, const QDateTime &createdAt);

    Message withTranslation(const QString &text) const;

    // `type` upper-cased.
    QString kind() const;
    bool isImage() const;
    bool isVideo() const;
    bool isAudio() const;

    // A WhatsApp template or interactive message: `type`, upper-cased, is "TEMPLATE", "HSM",
    // "INTERACTIVE" or "BUTTON".
    bool isTemplate() const;
    // The object the template parts are read from: `raw` when there is one, else `content` when
    // it is a JSON document holding an object; none otherwise (an array, broken JSON).
    std::optional<QJsonObject> parsedPayload() const;
    // The template's header picture as the payload gives it (not resolved); `mediaUrl` when the
    // payload names none.
    std::optional<QString> templateHeaderImage() const;
    // The carousel's cards, in order; empty when there is no carousel.
    QList<PayloadCard> templateCardsList() const;
    // The buttons, in order; a button without any label is labelled "Action".
    QList<PayloadButton> templateButtonsList() const;

    // The address to load the media from: absolute http(s) addresses with a host as they are,
    // paths (and "file://" leftovers of uploads) on the service below `serviceBaseUrl`; none
    // when there is no media or the value cannot be an address we may load.
    std::optional<QString> resolvedMedia(const QString &serviceBaseUrl) const;
    // For QML: the same, or "" when none.
    Q_INVOKABLE QString resolvedMediaText(const QString &serviceBaseUrl) const {
        return resolvedMedia(serviceBaseUrl).value_or(QString());
    }

    QString directionName() const;
    bool isInbound() const { return direction == MessageDirection::inbound; }
    bool isOutbound() const { return direction == MessageDirection::outbound; }
    bool isBot() const { return direction == MessageDirection::bot; }
    QString mediaUrlText() const { return mediaUrl.value_or(QString()); }
    QString translationText() const { return translation.value_or(QString()); }
    bool hasTranslation() const { return translation.has_value(); }
    QJsonObject rawJson() const { return raw.value_or(QJsonObject()); }

    // Field-wise; dates compare as instants.
    bool operator==(const Message &other) const = default;
    // Whether anything shown or used differs. `raw`, the service's own copy of these values, is
    // compared only for templates, whose parts are read from it: comparing two readings of an
    // ordinary message's JSON key by key costs far more than everything else together.
    bool sameFields(const Message &other) const {
        return id == other.id && content == other.content && direction == other.direction &&
               type == other.type && status == other.status && createdAt == other.createdAt &&
               mediaUrl == other.mediaUrl && translation == other.translation &&
               (!isTemplate() || raw == other.raw);
    }
};

} // namespace palvio

Q_DECLARE_METATYPE(palvio::MessageDirection)
Q_DECLARE_METATYPE(palvio::Message)
