// Reading the service's list and thread replies, and merging a thread's tail into its cached copy.
// Pure functions of the JSON, kept apart from the requests so they can be exercised without a
// service (the fuzz targets in tests/fuzz drive them with arbitrary replies).

#include "core/api/api_errors.h"
#include "core/chat/chat_api.h"
#include "core/records/json_readers.h"

#include <QHash>
#include <QJsonArray>
#include <algorithm>

namespace palvio {

namespace {

// Milliseconds of a message's "createdAt", when readable.
std::optional<qint64> createdAtOf(const QJsonObject &message) {
    const QJsonValue value = message.value(QLatin1String("createdAt"));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (const auto date = json::date(value))
        return date->toMSecsSinceEpoch();
    return std::nullopt;
}

} // namespace

SyncReply ChatApi::readSyncReply(const QJsonObject &reply) {
    const QJsonValue listValue = reply.value(QLatin1String("conversations"));
    if (!listValue.isUndefined() && !listValue.isNull() && !listValue.isArray())
        throw TransportError("the conversation list is not a list");
    SyncReply read;
    const QJsonArray array = listValue.toArray();
    read.list.reserve(array.size());
    for (const QJsonValue &item : array) {
        if (item.isObject())
            read.list.append(item.toObject());
    }
    const QJsonValue incrementalValue = reply.value(QLatin1String("incremental"));
    read.incremental = incrementalValue.isBool() && incrementalValue.toBool();
    const QJsonValue syncedAt = reply.value(QLatin1String("syncedAt"));
    if (!syncedAt.isUndefined() && !syncedAt.isNull()) {
        QString next = json::rawString(syncedAt);
        if (!next.isEmpty())
            read.cursor = std::move(next);
    }
    return read;
}

std::optional<QString> ChatApi::newestMessageAt(const QJsonObject &cached) {
    const QJsonValue conversation = cached.value(QLatin1String("conversation"));
    if (!conversation.isObject())
        return std::nullopt;
    const QJsonValue messages = conversation.toObject().value(QLatin1String("messages"));
    if (!messages.isArray())
        return std::nullopt;
    std::optional<qint64> newest;
    for (const QJsonValue &item : messages.toArray()) {
        if (!item.isObject())
            continue;
        const std::optional<qint64> at = createdAtOf(item.toObject());
        if (at && (!newest || *at > *newest))
            newest = at;
    }
    if (!newest)
        return std::nullopt;
    // Dates are held to the millisecond, so the microsecond digits are always zero here.
    return QDateTime::fromMSecsSinceEpoch(*newest, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
}

QJsonObject ChatApi::mergeThread(const QJsonObject &cached, const QJsonObject &fresh) {
    const QJsonValue cachedConversation = cached.value(QLatin1String("conversation"));
    const QJsonValue freshConversation = fresh.value(QLatin1String("conversation"));
    if (!cachedConversation.isObject() || !freshConversation.isObject())
        return fresh;

    // Ordered by first appearance; a later copy of the same id replaces the message in place.
    QList<QJsonObject> ordered;
    QHash<QString, qsizetype> position;
    const auto take = [&](const QJsonValue &conversation) {
        const QJsonValue messages = conversation.toObject().value(QLatin1String("messages"));
        if (!messages.isArray())
            return;
        for (const QJsonValue &item : messages.toArray()) {
            if (!item.isObject())
                continue;
            const QJsonObject message = item.toObject();
            const QJsonValue idValue = message.value(QLatin1String("id"));
            if (idValue.isUndefined() || idValue.isNull())
                continue;
            const QString id = json::rawString(idValue);
            if (id.isEmpty())
                continue;
            const auto found = position.constFind(id);
            if (found != position.constEnd()) {
                ordered[*found] = message;
            } else {
                position.insert(id, ordered.size());
                ordered.append(message);
            }
        }
    };
    take(cachedConversation);
    take(freshConversation);

    // Messages without a readable date compare as equal to every other, which is no strict weak
    // order to sort by: they keep their places and the dated ones are sorted among the rest.
    QList<qsizetype> datedSlots;
    QList<std::pair<qint64, QJsonObject>> dated;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        if (const auto at = createdAtOf(ordered[i])) {
            datedSlots.append(i);
            dated.append({*at, ordered[i]});
        }
    }
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype k = 0; k < datedSlots.size(); ++k)
        ordered[datedSlots[k]] = dated[k].second;

    QJsonArray sorted;
    for (const QJsonObject &message : ordered)
        sorted.append(message);
    QJsonObject conversation = freshConversation.toObject();
    conversation.insert(QStringLiteral("messages"), sorted);
    QJsonObject merged = fresh;
    merged.insert(QStringLiteral("conversation"), conversation);
    return merged;
}

ConversationDetail ChatApi::detailFrom(const QJsonObject &reply) {
    ConversationDetail detail;
    const QJsonObject conversation = reply.value(QLatin1String("conversation")).toObject();
    const QJsonArray messages = conversation.value(QLatin1String("messages")).toArray();
    detail.messages.reserve(messages.size());
    for (const QJsonValue &item : messages) {
        if (item.isObject())
            detail.messages.append(Message::fromJson(item.toObject()));
    }
    std::stable_sort(detail.messages.begin(), detail.messages.end(),
                     [](const Message &a, const Message &b) { return a.createdAt < b.createdAt; });
    for (const QJsonValue &item : conversation.value(QLatin1String("notes")).toArray()) {
        if (item.isObject())
            detail.notes.append(Note::fromJson(item.toObject()));
    }
    const QJsonObject session = reply.value(QLatin1String("session")).toObject();
    detail.sessionOpen = json::trueUnlessFalse(session.value(QLatin1String("open")));
    detail.hoursLeft = json::truncatedInt(session.value(QLatin1String("hoursLeft")));
    return detail;
}

} // namespace palvio
