#pragma once

#include "core/records/reply_records.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace palvio {

class ApiClient;

// The reply library's service reads. Each follows the common read rules (401 ends the session,
// another refusal raises ApiException); a list that is not a list fails the call.
class RepliesApi {
public:
    // GET /api/conversations/<id>/smart-replies: the "replies", each as text.
    static QCoro::Task<QStringList> smartReplies(ApiClient *api, QString conversationId);
    // GET /api/canned-responses: the "responses" objects, in order.
    static QCoro::Task<QList<CannedResponse>> cannedResponses(ApiClient *api);
    // GET /api/templates?channel=WHATSAPP: the approved templates only, in order.
    static QCoro::Task<QList<MessageTemplate>> templates(ApiClient *api);
};

} // namespace palvio
