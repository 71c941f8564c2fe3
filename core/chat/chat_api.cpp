// The chat engine's service operations: list sync, thread fetch and merge, sending, notes, the bot
// switch and translation.

#include "core/chat/chat_api.h"

#include "core/api/api_client.h"
#include "core/api/pool_task.h"

#include "core/records/json_readers.h"
#include "core/store/local_store.h"

#include <QJsonArray>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>

namespace palvio {

namespace {

const QString kCursor = QStringLiteral("conversations_since");

QString component(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QList<Conversation> records(const QList<QJsonObject> &objects) {
    QList<Conversation> list;
    list.reserve(objects.size());
    for (const QJsonObject &object : objects)
        list.append(Conversation::fromJson(object));
    return list;
}

// Past this many rows the records are built on a pool thread: reading each row's dates into local
// time costs microseconds a row, which a sync of hundreds of rows would hold the window for.
constexpr qsizetype kRecordsAside = 32;

QCoro::Task<QList<Conversation>> recordsAside(QList<QJsonObject> objects) {
    if (objects.size() <= kRecordsAside)
        co_return records(objects);
    auto build = [objects = std::move(objects)] { return records(objects); };
    QList<Conversation> rows = co_await onPoolThread(std::move(build));
    co_return rows;
}

// Throws when the client is gone or has moved to another business since `epoch`: what was
// asked for belongs to the business left and must not reach the cache or the caller.
void checkSameWorkspace(const QPointer<ApiClient> &client, quint64 epoch, const char *what) {
    if (!client)
        throw TransportError(std::string("the client closed while ") + what);
    if (client->workspaceEpoch() != epoch)
        throw TransportError(std::string("the workspace changed while ") + what);
}

} // namespace

QCoro::Task<ConversationSync> ChatApi::sync(ApiClient *api) {
    const std::shared_ptr<LocalStore> store = api->storeHandle();
    // The store is kept alive by its handle; the client is not, and the app may have closed
    // while the cursor was read.
    const QPointer<ApiClient> client(api);
    const quint64 epoch = api->workspaceEpoch();
    std::optional<QString> cursor;
    if (store)
        cursor = co_await store->cursor(kCursor);
    checkSameWorkspace(client, epoch, "the list was asked for");
    const QString path = cursor ? QStringLiteral("/api/conversations?since=") + component(*cursor)
                                : QStringLiteral("/api/conversations");
    const QJsonObject reply = co_await api->get(path);
    // Checked right before the writes are handed to the store: a switch after this point
    // empties the cache after them.
    checkSameWorkspace(client, epoch, "the list was loading");

    SyncReply read = readSyncReply(reply);
    QList<QJsonObject> list = std::move(read.list);
    const bool incremental = read.incremental;

    ConversationSync result;
    if (store) {
        // The worker persists while this thread builds the records: two cores, half the wait.
        QCoro::Task<> saving = store->saveConversations(list, !incremental);
        QList<Conversation> rows = co_await recordsAside(list);
        result.rows = std::move(rows);
        result.incremental = incremental;
        co_await saving;
        checkSameWorkspace(client, epoch, "the list was saved");
        if (read.cursor)
            co_await store->setCursor(kCursor, *read.cursor);
        checkSameWorkspace(client, epoch, "the list was saved");
        co_return result;
    }
    QList<Conversation> rows = co_await recordsAside(std::move(list));
    checkSameWorkspace(client, epoch, "the list was read");
    result.rows = std::move(rows);
    co_return result;
}

QCoro::Task<QList<Conversation>> ChatApi::conversations(ApiClient *api) {
    ConversationSync synced = co_await sync(api);
    if (!synced.incremental)
        co_return synced.rows;
    // Only the changed rows came: the whole list is the cache, which now holds them.
    const QList<Conversation> all = co_await cachedConversations(api);
    co_return all;
}

QCoro::Task<QList<Conversation>> ChatApi::cachedConversations(ApiClient *api) {
    const std::shared_ptr<LocalStore> store = api->storeHandle();
    if (!store)
        co_return QList<Conversation>();
    const QList<QJsonObject> cached = co_await store->conversations();
    co_return records(cached);
}

QCoro::Task<ConversationDetail> ChatApi::conversationDetail(ApiClient *api, QString id) {
    const std::shared_ptr<LocalStore> store = api->storeHandle();
    const QPointer<ApiClient> client(api);
    const quint64 epoch = api->workspaceEpoch();
    std::optional<QJsonObject> cached;
    if (store)
        cached = co_await store->thread(id);
    // Reading, merging and turning thousands of messages into records is done on a pool thread:
    // it costs tens of milliseconds, more than a frame, every time a message arrives in a long
    // thread.
    std::optional<QString> after;
    if (cached) {
        auto newest = [cached] { return newestMessageAt(*cached); };
        after = co_await onPoolThread(std::move(newest));
    }
    QString path = QStringLiteral("/api/conversations/") + id + QStringLiteral("/messages");
    if (after)
        path += QStringLiteral("?after=") + component(*after);

    const QJsonObject reply = co_await api->get(path);
    const QJsonValue tail = reply.value(QLatin1String("tail"));
    const bool merge = store && cached && tail.isBool() && tail.toBool();
    auto build = [reply, cached, merge] {
        QJsonObject thread = merge ? mergeThread(*cached, reply) : reply;
        ConversationDetail detail = detailFrom(thread);
        return std::pair{std::move(thread), std::move(detail)};
    };
    std::pair<QJsonObject, ConversationDetail> built = co_await onPoolThread(std::move(build));
    checkSameWorkspace(client, epoch, "the thread was loading");
    if (store) {
        // Written without waiting; a write lost at quit only costs a full fetch next time.
        QCoro::connect(store->saveThread(id, built.first), store.get(), [] {});
    }
    co_return std::move(built.second);
}

QCoro::Task<std::optional<ConversationDetail>> ChatApi::cachedConversationDetail(ApiClient *api,
                                                                                 QString id) {
    const std::shared_ptr<LocalStore> store = api->storeHandle();
    if (!store)
        co_return std::nullopt;
    const std::optional<QJsonObject> thread = co_await store->thread(id);
    if (!thread)
        co_return std::nullopt;
    auto build = [thread] { return detailFrom(*thread); };
    ConversationDetail detail = co_await onPoolThread(std::move(build));
    co_return detail;
}

QCoro::Task<std::optional<Message>> ChatApi::send(ApiClient *api, QString conversationId,
                                                  QString content,
                                                  std::optional<std::chrono::milliseconds> limit,
                                                  std::optional<QString> forWorkspace) {
    QJsonObject body;
    body.insert(QStringLiteral("content"), content);
    body.insert(QStringLiteral("type"), QStringLiteral("TEXT"));
    const QJsonObject reply = co_await api->post(
        QStringLiteral("/api/conversations/") + conversationId + QStringLiteral("/messages"), body,
        QStringLiteral("The message was not sent"), ApiClient::On401::fail, limit,
        std::move(forWorkspace));
    std::optional<Message> sent;
    const QJsonValue message = reply.value(QLatin1String("message"));
    if (message.isObject() && message.toObject().value(QLatin1String("id")).isString())
        sent = Message::fromJson(message.toObject());
    co_return sent;
}

QCoro::Task<QString> ChatApi::translate(ApiClient *api, QString text) {
    QJsonObject body;
    body.insert(QStringLiteral("text"), text);
    body.insert(QStringLiteral("to"), QStringLiteral("en"));
    const QJsonObject reply = co_await api->post(QStringLiteral("/api/translate"), body,
                                                 QStringLiteral("Could not translate that"));
    const QJsonValue translation = reply.value(QLatin1String("translation"));
    const QString text2 = translation.isUndefined() || translation.isNull()
                              ? QString()
                              : json::rawString(translation);
    co_return text2;
}

QCoro::Task<> ChatApi::addNote(ApiClient *api, QString conversationId, QString content) {
    QJsonObject body;
    body.insert(QStringLiteral("content"), content);
    const ApiClient::Reply reply = co_await api->exchange(
        QByteArrayLiteral("POST"),
        QStringLiteral("/api/conversations/") + conversationId + QStringLiteral("/notes"), body,
        ApiClient::Headers::common);
    if (reply.status >= 400)
        throw ApiException(QStringLiteral("The note was not saved"));
}

QCoro::Task<> ChatApi::setBotActive(ApiClient *api, QString conversationId, bool botActive) {
    QJsonObject body;
    body.insert(QStringLiteral("botActive"), botActive);
    co_await api->patch(QStringLiteral("/api/conversations/") + conversationId, body);
}

} // namespace palvio
