/*
 * Builds messages from the service's JSON or from local sends, sorts them by type and works out
 * where their media is loaded from. Local messages are outbound, carry their own status and have
 * no `raw`. The type tests ignore case, and the media address is resolved on each call, so the
 * stored values stay as they were received.
 */
#include "core/records/message.h"

#include "core/records/json_readers.h"

#include <QUrl>

#include <chrono>

using namespace Qt::StringLiterals;

namespace palvio {

namespace {

MessageDirection directionFrom(const QString &text) {
    if (upperEquals(text, "INBOUND"_L1))
        return MessageDirection::inbound;
    if (upperEquals(text, "BOT"_L1))
        return MessageDirection::bot;
    // Any unrecognised text, even an empty one, counts as outbound; fromJson supplies "INBOUND"
    // when the key is absent.
    return MessageDirection::outbound;
}

// An address we may fetch: it parses and names a host.
std::optional<QString> ifAddressWithHost(const QString &text) {
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

Message Message::fromJson(const QJsonObject &json) {
    Message message;
    message.id = json::string(json.value("id"_L1));
    message.content = json::string(json.value("content"_L1));
    message.direction = directionFrom(json::string(json.value("direction"_L1), u"INBOUND"_s));
    // The member's initial value serves as the fallback, so the defaults are set only in the
    // struct.
    message.type = json::string(json.value("type"_L1), message.type);
    message.status = json::string(json.value("status"_L1), message.status);
    if (auto createdAt = json::date(json.value("createdAt"_L1)))
        message.createdAt = std::move(*createdAt);
    else
        message.createdAt = QDateTime::currentDateTime();
    message.mediaUrl = json::optionalString(json.value("mediaUrl"_L1));
    // Keeps the whole object, because parsedPayload reads template parts from it in preference to
    // `content`.
    message.raw = json;
    return message;
}

Message Message::pending(const QString &content) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    Message message;
    // The id is the clock in microseconds, so two sends differ unless they read the same tick.
    message.id = u"pending-"_s + QString::number(qint64(micros));
    message.content = content;
    message.direction = MessageDirection::outbound;
    message.status = u"PENDING"_s;
    message.createdAt = QDateTime::currentDateTime();
    return message;
}

Message Message::queued(const QString &id, const QString &content, const QDateTime &createdAt) {
    Message message;
    message.id = id;
    message.content = content;
    message.direction = MessageDirection::outbound;
    message.status = u"QUEUED"_s;
    message.createdAt = createdAt;
    return message;
}

Message Message::withTranslation(const QString &text) const {
    Message copy = *this;
    copy.translation = text;
    return copy;
}

QString Message::kind() const {
    return type.toUpper();
}

bool Message::isImage() const {
    // Stickers count as images here, while `kind` still tells them apart.
    return upperEquals(type, "IMAGE"_L1) || upperEquals(type, "STICKER"_L1);
}

bool Message::isVideo() const {
    return upperEquals(type, "VIDEO"_L1);
}

bool Message::isAudio() const {
    return upperEquals(type, "AUDIO"_L1) || upperEquals(type, "VOICE"_L1) ||
           upperEquals(type, "PTT"_L1);
}

std::optional<QString> Message::resolvedMedia(const QString &serviceBaseUrl) const {
    if (!mediaUrl)
        return std::nullopt;
    QString address = mediaUrl->trimmed();
    if (address.isEmpty())
        return std::nullopt;

    // Uploads made on a device sometimes come back as "file:///uploads/x.jpg"; the path part
    // is still a path on the service.
    if (address.startsWith("file://"_L1)) {
        qsizetype end = 5; // past "file:"
        while (end < address.size() && address[end] == u'/')
            ++end;
        address.replace(0, end, u"/"_s);
    }
    // Anything else pointing into a local file system is never loaded.
    if (address.contains("file:"_L1))
        return std::nullopt;

    if (address.startsWith("http://"_L1, Qt::CaseInsensitive) ||
        address.startsWith("https://"_L1, Qt::CaseInsensitive))
        return ifAddressWithHost(address);

    QStringView base(serviceBaseUrl);
    // All trailing slashes go, and one is added below only if the address lacks it, so
    // "uploads/x.jpg" and "/uploads/x.jpg" resolve alike.
    while (base.endsWith(u'/'))
        base.chop(1);
    QString resolved;
    resolved.reserve(base.size() + address.size() + 1);
    resolved.append(base);
    if (!address.startsWith(u'/'))
        resolved.append(u'/');
    resolved.append(address);
    // With an empty base the result has no host, so it gives none instead of a bare path.
    return ifAddressWithHost(resolved);
}

QString Message::directionName() const {
    switch (direction) {
    case MessageDirection::inbound:
        return u"inbound"_s;
    case MessageDirection::outbound:
        return u"outbound"_s;
    case MessageDirection::bot:
        return u"bot"_s;
    }
    // Reached only if `direction` holds a value outside the enumerators.
    return {};
}

} // namespace palvio
