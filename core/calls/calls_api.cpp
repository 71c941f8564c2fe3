// Call signalling: answering, rejecting and ending a call on the service.

#include "core/calls/calls_api.h"

#include "core/api/api_client.h"

namespace palvio {

namespace {
const QString kCallRefused = QStringLiteral("That call could not be answered");
}

QCoro::Task<> CallsApi::answerCall(ApiClient *api, QString callId, QString sdp) {
    QJsonObject body;
    body.insert(QStringLiteral("action"), QStringLiteral("answer"));
    body.insert(QStringLiteral("sdp"), sdp);
    co_await api->post(QStringLiteral("/api/calls/") + callId, body, kCallRefused,
                       ApiClient::On401::expire);
}

QCoro::Task<> CallsApi::rejectCall(ApiClient *api, QString callId) {
    QJsonObject body;
    body.insert(QStringLiteral("action"), QStringLiteral("reject"));
    co_await api->post(QStringLiteral("/api/calls/") + callId, body, kCallRefused,
                       ApiClient::On401::expire);
}

QCoro::Task<> CallsApi::terminateCall(ApiClient *api, QString callId) {
    QJsonObject body;
    body.insert(QStringLiteral("action"), QStringLiteral("terminate"));
    co_await api->post(QStringLiteral("/api/calls/") + callId, body, kCallRefused,
                       ApiClient::On401::expire);
}

} // namespace palvio
