// Sending an approved WhatsApp template.

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/chat/chat_api.h"

#include <QJsonArray>

namespace palvio {

// The fields are gathered as a list of pairs because a QJsonObject sorts its keys and would lose
// the order they are added in.
JsonBody ChatApi::templateBody(const TemplateSend &send) {
    QList<std::pair<QString, QJsonValue>> fields{
        {QStringLiteral("type"), QStringLiteral("TEMPLATE")},
        {QStringLiteral("templateName"), send.name},
        {QStringLiteral("templateVariables"), QJsonArray::fromStringList(send.variables)},
        {QStringLiteral("language"), send.language}};
    // An unset optional leaves its key out of the body altogether, while one that holds an empty
    // string still sends the key.
    if (send.headerMediaUrl)
        fields.append({QStringLiteral("headerMediaUrl"), *send.headerMediaUrl});
    if (send.headerMediaType)
        fields.append({QStringLiteral("headerMediaType"), *send.headerMediaType});
    if (send.headerDocumentName)
        fields.append({QStringLiteral("headerDocumentName"), *send.headerDocumentName});
    // A template without cards sends no "cards" key rather than an empty list. Cards keep the
    // order they have in the send.
    if (!send.cards.isEmpty()) {
        QJsonArray cards;
        for (const TemplateSend::Card &card : send.cards) {
            cards.append(QJsonObject{
                {QStringLiteral("imageUrl"), card.imageUrl},
                {QStringLiteral("variables"), QJsonArray::fromStringList(card.variables)}});
        }
        fields.append({QStringLiteral("cards"), cards});
    }
    fields.append({QStringLiteral("content"), send.content});
    return JsonBody::ordered(fields);
}

QCoro::Task<> ChatApi::sendTemplate(ApiClient *api, QString conversationId, TemplateSend send) {
    const QJsonObject reply = co_await api->post(
        QStringLiteral("/api/conversations/") + conversationId + QStringLiteral("/messages"),
        templateBody(send), QStringLiteral("The template was not sent"));
    // Checked after the post has already returned normally, for a reply that carries the refusal
    // in its body. Only an explicit false counts: a reply with no "delivered", or with one that is
    // not a boolean, passes as sent.
    const QJsonValue delivered = reply.value(QLatin1String("delivered"));
    if (delivered.isBool() && !delivered.toBool()) {
        throw ApiException(
            ApiClient::errorText(reply).value_or(QStringLiteral("Meta rejected that template")));
    }
}

} // namespace palvio
