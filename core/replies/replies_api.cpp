/*
 * Fetches suggested replies, saved replies and templates from the service and turns each JSON
 * answer into a list. Each call awaits one GET and passes the named list through one shared check,
 * then converts its items in the order received. A list of the wrong type throws inside the
 * coroutine, so the error reaches whoever awaits the task.
 */
#include "core/replies/replies_api.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/records/json_readers.h"

#include <QJsonArray>
#include <QUrl>

namespace palvio {

namespace {

// The list under `key`; absent or null is an empty list, anything else that is not a list fails.
QJsonArray listUnder(const QJsonObject &reply, QLatin1StringView key) {
    const QJsonValue value = reply.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw TransportError(
            QStringLiteral("the reply's \"%1\" is not a list").arg(key).toStdString());
    return value.toArray();
}

} // namespace

QCoro::Task<QStringList> RepliesApi::smartReplies(ApiClient *api, QString conversationId) {
    // Percent-encoding keeps the id one path segment: "a/b" is sent as "a%2Fb".
    const QJsonObject reply =
        co_await api->get(QStringLiteral("/api/conversations/") +
                          QString::fromLatin1(QUrl::toPercentEncoding(conversationId)) +
                          QStringLiteral("/smart-replies"));
    QStringList texts;
    for (const QJsonValue &item : listUnder(reply, QLatin1StringView("replies")))
        texts.append(json::string(item));
    co_return texts;
}

QCoro::Task<QList<CannedResponse>> RepliesApi::cannedResponses(ApiClient *api) {
    const QJsonObject reply = co_await api->get(QStringLiteral("/api/canned-responses"));
    QList<CannedResponse> list;
    for (const QJsonValue &item : listUnder(reply, QLatin1StringView("responses"))) {
        // An entry that is not an object is skipped rather than failing the whole list.
        if (item.isObject())
            list.append(CannedResponse::fromJson(item.toObject()));
    }
    co_return list;
}

QCoro::Task<QList<MessageTemplate>> RepliesApi::templates(ApiClient *api) {
    const QJsonObject reply = co_await api->get(QStringLiteral("/api/templates?channel=WHATSAPP"));
    QList<MessageTemplate> list;
    for (const QJsonValue &item : listUnder(reply, QLatin1StringView("templates"))) {
        if (!item.isObject())
            continue;
        MessageTemplate t = MessageTemplate::fromJson(item.toObject());
        // Templates in another state, including those without a status, which default to "DRAFT",
        // never reach the caller.
        if (t.approved())
            list.append(std::move(t));
    }
    co_return list;
}

} // namespace palvio
