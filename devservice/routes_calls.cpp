// What staff do with a WhatsApp call: answer it (with the app's SDP answer), reject it or end
// it. The service only records each action, so tests can read back what the app posted. Also
// the call log with the calling status, and the control that switches calling off.
#include "json_util.h"
#include "route_table.h"
#include "service.h"

namespace palvio::devservice {

namespace {

RouteReply callAction(Service &service, const RouteRequest &request) {
    const auto action = textField(request.body, "action");
    if (!action || (*action != "answer" && *action != "reject" && *action != "terminate")) {
        return RouteReply::error(400, "\"action\" must be answer, reject or terminate");
    }
    const auto sdp = textField(request.body, "sdp");
    if (*action == "answer" && (!sdp || sdp->empty())) {
        return RouteReply::error(400, "An answer needs the call's SDP");
    }
    // A call rung with a simulated caller: the caller takes the answer, or leaves.
    if (const auto peer = service.callPeers.find(request.param("callId"))) {
        if (*action == "answer") {
            std::string error;
            if (!peer->acceptAnswer(*sdp, error)) {
                return RouteReply::error(400, "The caller could not use the answer: " + error);
            }
        } else {
            peer->stop();
        }
    }
    const Caller &caller = *request.caller;
    service.calls.record(QJsonObject{{"callId", qstr(request.param("callId"))},
                                     {"action", qstr(*action)},
                                     {"sdp", optionalJson(sdp)},
                                     {"staffId", qstr(caller.staff.id)},
                                     {"workspace", qstr(caller.workspace.slug)},
                                     {"at", qstr(isoUtc(nowMs()))}});
    service.callHistory.acted(request.param("callId"), *action, nowMs());
    return RouteReply::json(QJsonObject{{"ok", true}});
}

RouteReply callList(Service &service, const RouteRequest &request) {
    QJsonObject reply{
        {"calls", service.callHistory.entries(request.caller->workspace.id, nowMs())}};
    const CallHistory::Calling calling = service.callHistory.calling();
    if (!calling.omitted) {
        QJsonObject status{
            {"enabled", calling.enabled}, {"known", true}, {"fallbackNumber", QJsonValue::Null}};
        if (calling.reason)
            status.insert("reason", qstr(*calling.reason));
        reply.insert("calling", status);
    }
    return RouteReply::json(reply);
}

// {"enabled": bool, "reason": text (optional), "omit": bool (optional: no "calling" at all)}.
RouteReply setCalling(Service &service, const RouteRequest &request) {
    const QJsonValue enabled = request.body.value("enabled");
    if (!enabled.isBool()) {
        return RouteReply::error(400, "Give \"enabled\" as true or false");
    }
    CallHistory::Calling calling;
    calling.enabled = enabled.toBool();
    calling.reason = textField(request.body, "reason");
    calling.omitted = request.body.value("omit").toBool(false);
    service.callHistory.setCalling(std::move(calling));
    return RouteReply::json(QJsonObject{{"ok", true}});
}

} // namespace

RouteTable callRoutes() {
    return {
        {"POST", "/api/calls/:callId", Body::JsonObject, callAction},
        {"GET", "/api/calls", Body::None, callList},
        {"POST", "/control/calling", Body::JsonObject, setCalling},
    };
}

} // namespace palvio::devservice
