// Sending an approved WhatsApp template.

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/chat/chat_api.h"

#include <QJsonArray>

namespace palvio {

QJsonObject ChatApi::templateBody(const TemplateSend &send) {
    QJsonObject body;
    body.insert(QStringLiteral("type"), QStringLiteral("TEMPLATE"));
    body.insert(QStringLiteral("templateName"), send.name);
    body.insert(QStringLiteral("templateVariables"), QJsonArray::fromStringList(send.variables));
    body.insert(QStringLiteral("language"), send.language);
    if (send.headerMediaUrl)
        body.insert(QStringLiteral("headerMediaUrl"), *send.headerMediaUrl);
    if (send.headerMediaType)
        body.insert(QStringLiteral("headerMediaType"), *send.headerMediaType);
    if (send.headerDocumentName)
        body.insert(QStringLiteral("headerDocumentName"), *send.headerDocumentName);
    if (!send.cards.isEmpty()) {
        QJsonArray cards;
        for (const TemplateSend::Card &card : send.cards) {
            cards.append(QJsonObject{
                {QStringLiteral("imageUrl"), card.imageUrl},
                {QStringLiteral("variables"), QJsonArray::fromStringList(card.variables)}});
        }
        body.insert(QStringLiteral("cards"), cards);
    }
    body.insert(QStringLiteral("content"), send.content);
    return body;
}

QCoro::Task<> ChatApi::sendTemplate(ApiClient *api, QString conversationId, TemplateSend send) {
    const QJsonObject reply = co_await api->post(
        QStringLiteral("/api/conversations/") + conversationId + QStringLiteral("/messages"),
        templateBody(send), QStringLiteral("The template was not sent"));
    const QJsonValue delivered = reply.value(QLatin1String("delivered"));
    if (delivered.isBool() && !delivered.toBool()) {
        throw ApiException(
            ApiClient::errorText(reply).value_or(QStringLiteral("Meta rejected that template")));
    }
}

} // namespace palvio
