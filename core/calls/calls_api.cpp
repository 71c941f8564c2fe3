// Call signalling: answering, rejecting and ending a call on the service.

#include "core/calls/calls_api.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/records/json_readers.h"

namespace palvio {

namespace {
// Used by all three actions below when the service gives no reason of its own.
const QString kCallRefused = QStringLiteral("That call could not be answered");
}

// The three actions share one address per call and differ in "action"; only this one carries an
// SDP. The strings are taken by value because a coroutine keeps its parameters across co_await,
// while a reference could outlive the caller's temporary.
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

QCoro::Task<CallHistory> CallsApi::calls(ApiClient *api) {
    const QJsonObject reply = co_await api->get(QStringLiteral("/api/calls"));
    const QJsonValue calls = reply.value(QLatin1String("calls"));
    // Absent and null pass as an empty log, but a text or a number is an error, so a malformed
    // reply is not mistaken for "no calls".
    if (!calls.isUndefined() && !calls.isNull() && !calls.isArray())
        throw TransportError("the reply's \"calls\" is not a list");
    const QJsonValue calling = reply.value(QLatin1String("calling"));
    if (!calling.isUndefined() && !calling.isNull() && !calling.isObject())
        throw TransportError("the reply's \"calling\" is not an object");
    CallHistory log;
    for (const QJsonObject &entry : json::objectsOf(calls))
        log.calls.append(CallRecord::fromJson(entry));
    // An absent or null "calling" becomes an empty object here, which leaves calling disabled with
    // no reason. A "reason" that is not text fails the whole reply, log included.
    log.status = CallingStatus::fromJson(calling.toObject());
    co_return log;
}

} // namespace palvio
