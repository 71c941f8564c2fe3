#pragma once

#include "core/records/conversation.h"
#include "core/records/conversation_detail.h"
#include "core/records/search_hit.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QStringList>
#include <chrono>
#include <optional>

namespace palvio {

class ApiClient;
class JsonBody;

// One answer of the list sync: the whole list, or with `incremental` only the conversations
// that changed since the last sync (the cache already holds them).
struct ConversationSync {
    QList<Conversation> rows;
    bool incremental = false;
};

// A list sync reply as read, before any record is built: the conversation objects (elements
// that are not objects left out), whether only changed rows came, and the cursor to ask from
// next time (none when the reply names none).
struct SyncReply {
    QList<QJsonObject> list;
    bool incremental = false;
    std::optional<QString> cursor;
};

// The chat engine's service operations, over the app's one client. Each takes the client it
// talks through; none keeps state of its own.
// What the template composer hands over for one send.
struct TemplateSend {
    struct Card {
        QString imageUrl;
        QStringList variables;
    };
    QString name;
    QStringList variables;
    QString language;
    std::optional<QString> headerMediaUrl;
    std::optional<QString> headerMediaType;
    std::optional<QString> headerDocumentName;
    QList<Card> cards;
    // The body with the values filled in, as the thread shows it.
    QString content;
};

class ChatApi {
public:
    // Conversations and threads: the list synchronised through the local cache, threads fetched
    // from their newest cached message on. A reply that arrives after the client moved to
    // another business is of the business left: nothing of it is cached, and the call fails
    // with TransportError instead of giving it.
    static QCoro::Task<ConversationSync> sync(ApiClient *api);
    // The whole list after a sync (read back from the cache after an incremental one).
    static QCoro::Task<QList<Conversation>> conversations(ApiClient *api);
    static QCoro::Task<QList<Conversation>> cachedConversations(ApiClient *api);
    static QCoro::Task<ConversationDetail> conversationDetail(ApiClient *api, QString id);
    static QCoro::Task<std::optional<ConversationDetail>> cachedConversationDetail(ApiClient *api,
                                                                                   QString id);
    // Reads a list sync reply; a "conversations" that is present but not a list fails with
    // TransportError.
    static SyncReply readSyncReply(const QJsonObject &reply);
    static QJsonObject mergeThread(const QJsonObject &cached, const QJsonObject &fresh);
    static std::optional<QString> newestMessageAt(const QJsonObject &cached);
    static ConversationDetail detailFrom(const QJsonObject &reply);

    // Sending gives the service's copy of the message when its reply carries one; past `limit`
    // it fails as a transport failure.
    // it fails as a transport failure. `forWorkspace` names the business it goes to when that is
    // not the one in use ("" for none): a queued message goes where it was written.
    static QCoro::Task<std::optional<Message>>
    send(ApiClient *api, QString conversationId, QString content,
         std::optional<std::chrono::milliseconds> limit = std::nullopt,
         std::optional<QString> forWorkspace = std::nullopt);
    static QCoro::Task<QString> translate(ApiClient *api, QString text);
    static QCoro::Task<> addNote(ApiClient *api, QString conversationId, QString content);
    static QCoro::Task<> setBotActive(ApiClient *api, QString conversationId, bool botActive);

    // Media and locations.
    static QCoro::Task<QString> uploadImage(ApiClient *api, QString filename, QByteArray bytes,
                                            QString mimeType);
    static QCoro::Task<> sendMedia(ApiClient *api, QByteArray bytes, QString mimeType,
                                   QString conversationId, QString filename, QString type);
    static QCoro::Task<> sendLocation(ApiClient *api, QString conversationId, double latitude,
                                      double longitude);
    // The text of a shared location: a map link for the coordinates.
    static QString locationText(double latitude, double longitude);

    // An approved template, sent as chosen in the template composer. The service's refusal and
    // Meta's ("delivered": false) both fail with ApiException.
    static QCoro::Task<> sendTemplate(ApiClient *api, QString conversationId, TemplateSend send);
    // The body of that request, its keys in the order the service reads them.
    static JsonBody templateBody(const TemplateSend &send);

    // Search over customers and message text; a query under 2 characters (trimmed) gives no
    // hits without asking the service.
    static QCoro::Task<QList<SearchHit>> search(ApiClient *api, QString q);
};

} // namespace palvio
