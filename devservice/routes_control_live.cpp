// The control side of the live parts: a simulated customer writes, types and calls; tests
// push any event (or broken bytes) onto the open streams, end them, refuse new ones, and
// read back what the app posted to the call operations. Publishing routes answer how many
// open streams the event was queued for, so a test knows its client was there to get it.
#include "chat_data.h"
#include "json_util.h"
#include "json_writer.h"
#include "route_table.h"
#include "service.h"

#include "call_peer.h"

#include <QByteArray>
#include <QJsonDocument>

#include <variant>

namespace palvio::devservice {

namespace {

constexpr const char *kStreamPath = "/api/realtime/stream";

struct Target {
    std::optional<int64_t> workspaceId; // none: every open stream
    std::optional<ConversationRow> conversation;
};

// Where an event goes: the workspace of the conversation named by "conversationId" (which
// must be given when `conversationRequired`), else the workspace named by "workspace" (a
// slug), else every stream. A named conversation must exist and, when a workspace is named
// too, belong to it.
std::variant<Target, RouteReply> target(Service &service, const QJsonObject &body,
                                        bool conversationRequired) {
    Target found;
    auto lock = service.db.lock();
    if (const auto slug = textField(body, "workspace")) {
        for (const auto &workspace : staff_directory::allWorkspaces(service.db)) {
            if (workspace.slug == *slug) {
                found.workspaceId = workspace.id;
            }
        }
        if (!found.workspaceId) {
            return RouteReply::error(404, "No such workspace");
        }
    }
    const auto conversationId = textField(body, "conversationId");
    if (!conversationId) {
        if (conversationRequired) {
            return RouteReply::error(400, "Give the \"conversationId\"");
        }
        return found;
    }
    found.conversation = chat_data::conversation(service.db, *conversationId);
    if (!found.conversation ||
        (found.workspaceId && *found.workspaceId != found.conversation->workspaceId)) {
        return RouteReply::error(404, "No such conversation");
    }
    found.workspaceId = found.conversation->workspaceId;
    return found;
}

RouteReply queued(int streams) {
    return RouteReply::json(QJsonObject{{"streams", streams}});
}

// A customer message arrives: stored like any inbound message, then announced.
RouteReply inbound(Service &service, const RouteRequest &request) {
    const auto text = textField(request.body, "text");
    if (!text || text->empty()) {
        return RouteReply::error(400, "Give the customer's \"text\"");
    }
    auto where = target(service, request.body, true);
    if (auto *refusal = std::get_if<RouteReply>(&where)) {
        return *refusal;
    }
    const Target &to = std::get<Target>(where);
    MessageRow stored;
    {
        auto lock = service.db.lock();
        stored = chat_data::addMessage(service.db, to.conversation->id,
                                       NewMessage{"INBOUND", "TEXT", "RECEIVED", *text, {}, {}});
    }
    const int streams =
        service.events.publish(to.workspaceId, "message",
                               QJsonObject{{"conversationId", qstr(stored.conversationId)},
                                           {"direction", "inbound"},
                                           {"preview", qstr(stored.content)},
                                           {"messageId", qstr(stored.id)}});
    JsonWriter out;
    out.beginObject().key("message");
    stored.write(out);
    out.field("streams", streams).endObject();
    RouteReply reply;
    reply.body = out.take();
    return reply;
}

RouteReply typing(Service &service, const RouteRequest &request) {
    auto where = target(service, request.body, true);
    if (auto *refusal = std::get_if<RouteReply>(&where)) {
        return *refusal;
    }
    const Target &to = std::get<Target>(where);
    return queued(service.events.publish(
        to.workspaceId, "typing", QJsonObject{{"conversationId", qstr(to.conversation->id)}}));
}

RouteReply ringCall(Service &service, const RouteRequest &request) {
    const auto callId = textField(request.body, "callId");
    if (!callId || callId->empty()) {
        return RouteReply::error(400, "Give the \"callId\"");
    }
    auto where = target(service, request.body, true);
    if (auto *refusal = std::get_if<RouteReply>(&where)) {
        return *refusal;
    }
    const Target &to = std::get<Target>(where);
    // "peer" (true or {"frequency", "loopback"}): a simulated caller makes the offer and
    // sends a tone once answered.
    std::unique_ptr<CallPeer> peer;
    if (const auto peerValue = request.body.value("peer");
        peerValue.isObject() || peerValue.toBool()) {
        const QJsonObject settings = peerValue.toObject();
        CallPeer::Options options;
        options.frequency = settings.value("frequency").toDouble(options.frequency);
        options.loopback = settings.value("loopback").toBool(options.loopback);
        std::string error;
        peer = CallPeer::start(options, error);
        if (!peer) {
            return RouteReply::error(500, "The simulated caller could not start: " + error);
        }
    }
    // The service knows who calls: the conversation's customer, unless the request says
    // otherwise (or leaves a field out on purpose with null).
    QJsonObject caller;
    if (to.conversation->name) {
        caller.insert("customerName", qstr(*to.conversation->name));
    }
    if (!to.conversation->phone.empty()) {
        caller.insert("from", qstr(to.conversation->phone));
    }
    for (const char *key : {"customerName", "from"}) {
        if (const auto value = request.body.value(QLatin1String(key)); !value.isUndefined()) {
            caller.insert(QLatin1String(key), value);
        }
        if (caller.value(QLatin1String(key)).isNull()) {
            caller.remove(QLatin1String(key));
        }
    }
    service.calls.ring(*callId, {*to.workspaceId, to.conversation->id});
    service.callHistory.rang(*callId, *to.workspaceId, to.conversation->id,
                             textField(caller, "customerName"), textField(caller, "from"), nowMs());
    QJsonObject data{{"callId", qstr(*callId)},
                     {"conversationId", qstr(to.conversation->id)},
                     {"ringing", true}};
    for (auto it = caller.begin(); it != caller.end(); ++it) {
        data.insert(it.key(), it.value());
    }
    if (const auto offer = request.body.value("offer"); !offer.isUndefined()) {
        data.insert("offer", offer);
    }
    if (!peer) {
        return queued(service.events.publish(to.workspaceId, "call", data));
    }
    // The offer comes back too, for a test that hands it to the app itself.
    const QString offer = qstr(peer->offer());
    data.insert("offer", offer);
    service.callPeers.add(*callId, std::move(peer));
    const int streams = service.events.publish(to.workspaceId, "call", data);
    return RouteReply::json(QJsonObject{{"streams", streams}, {"offer", offer}});
}

// The caller hung up (or someone else took the call): a call event without "ringing", to
// the workspace the call rang in (every stream for a call that never rang here).
RouteReply endCall(Service &service, const RouteRequest &request) {
    const auto callId = textField(request.body, "callId");
    if (!callId || callId->empty()) {
        return RouteReply::error(400, "Give the \"callId\"");
    }
    if (const auto peer = service.callPeers.find(*callId)) {
        peer->stop();
    }
    QJsonObject data{{"callId", qstr(*callId)}};
    std::optional<int64_t> workspaceId;
    service.callHistory.ended(*callId, nowMs());
    if (const auto rung = service.calls.end(*callId)) {
        workspaceId = rung->workspaceId;
        data.insert("conversationId", qstr(rung->conversationId));
    }
    return queued(service.events.publish(workspaceId, "call", data));
}

RouteReply conversationChanged(Service &service, const RouteRequest &request) {
    auto where = target(service, request.body, true);
    if (auto *refusal = std::get_if<RouteReply>(&where)) {
        return *refusal;
    }
    const Target &to = std::get<Target>(where);
    {
        auto lock = service.db.lock();
        chat_data::touch(service.db, to.conversation->id);
    }
    return queued(
        service.events.publish(to.workspaceId, "conversation",
                               QJsonObject{{"conversationId", qstr(to.conversation->id)}}));
}

RouteReply notification(Service &service, const RouteRequest &request) {
    auto where = target(service, request.body, false);
    if (auto *refusal = std::get_if<RouteReply>(&where)) {
        return *refusal;
    }
    QJsonObject data;
    for (const char *key : {"title", "message", "body"}) {
        if (const auto value = request.body.value(QLatin1String(key)); !value.isUndefined()) {
            data.insert(QLatin1String(key), value);
        }
    }
    return queued(
        service.events.publish(std::get<Target>(where).workspaceId, "notification", data));
}

// Any event: {"type", "data": any JSON value}, or bytes written as they are: "raw" (a text,
// sent as UTF-8) or "rawBase64" (any bytes, such as malformed UTF-8).
RouteReply anyEvent(Service &service, const RouteRequest &request) {
    const auto &body = request.body;
    auto where = target(service, body, false);
    if (auto *refusal = std::get_if<RouteReply>(&where)) {
        return *refusal;
    }
    const auto workspaceId = std::get<Target>(where).workspaceId;
    if (const auto raw = textField(body, "raw")) {
        return queued(service.events.publishRaw(workspaceId, *raw));
    }
    if (const auto encoded = textField(body, "rawBase64")) {
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromStdString(*encoded), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            return RouteReply::error(400, "\"rawBase64\" is not base64");
        }
        return queued(service.events.publishRaw(workspaceId, (*decoded).toStdString()));
    }
    const auto type = textField(body, "type");
    if (!type || type->empty() || type->find_first_of("\r\n") != std::string::npos) {
        return RouteReply::error(400, "Give the event's \"type\" (one line), or \"raw\" bytes");
    }
    const auto data = body.value("data");
    return queued(service.events.publish(workspaceId, *type,
                                         data.isUndefined() ? QJsonValue(QJsonObject()) : data));
}

RouteReply dropStreams(Service &service, const RouteRequest &) {
    return RouteReply::json(QJsonObject{{"dropped", service.events.dropAll()}});
}

// The next `count` stream requests answer `status`, whoever asks.
RouteReply refuseStreams(Service &service, const RouteRequest &request) {
    const auto status = request.body.value("status").toInt(401);
    QJsonObject rule{{"path", kStreamPath},
                     {"method", "GET"},
                     {"status", status},
                     {"count", request.body.value("count").toInt(1)},
                     {"body", status == 401 ? R"({"error":"Unauthorized"})"
                                            : R"({"error":"The event stream is not available"})"}};
    std::string error;
    auto fault = FaultRule::fromJson(rule, error);
    if (!fault || fault->status < 100) {
        return RouteReply::error(400, fault ? "\"status\" must be an HTTP status code" : error);
    }
    service.faults.add(std::move(*fault));
    return RouteReply::json(QJsonObject{{"ok", true}});
}

RouteReply openStreams(Service &service, const RouteRequest &) {
    return RouteReply::json(QJsonObject{{"open", service.events.openCount()}});
}

RouteReply postedCalls(Service &service, const RouteRequest &) {
    return RouteReply::json(QJsonObject{{"calls", service.calls.entries()}});
}

// What the simulated caller of a call has received so far.
RouteReply callPeerStats(Service &service, const RouteRequest &request) {
    const auto peer = service.callPeers.find(request.query("callId").value_or(""));
    if (!peer) {
        return RouteReply::error(404, "No simulated caller for that call");
    }
    return RouteReply::json(peer->stats());
}

// The simulated caller goes silent without hanging up: no RTP, no end event.
RouteReply callPeerVanish(Service &service, const RouteRequest &request) {
    const auto peer = service.callPeers.find(textField(request.body, "callId").value_or(""));
    if (!peer) {
        return RouteReply::error(404, "No simulated caller for that call");
    }
    peer->vanish();
    return RouteReply::json(QJsonObject{{"ok", true}});
}

} // namespace

RouteTable controlLiveRoutes() {
    return {
        {"POST", "/control/inbound", Body::JsonObject, inbound},
        {"POST", "/control/typing", Body::JsonObject, typing},
        {"POST", "/control/call", Body::JsonObject, ringCall},
        {"POST", "/control/call-end", Body::JsonObject, endCall},
        {"POST", "/control/conversation-changed", Body::JsonObject, conversationChanged},
        {"POST", "/control/notification", Body::JsonObject, notification},
        {"POST", "/control/event", Body::JsonObject, anyEvent},
        {"GET", "/control/streams", Body::None, openStreams},
        {"POST", "/control/streams/drop", Body::None, dropStreams},
        {"POST", "/control/streams/refuse", Body::JsonObject, refuseStreams},
        {"GET", "/control/calls", Body::None, postedCalls},
        {"GET", "/control/call-peer", Body::None, callPeerStats},
        {"POST", "/control/call-peer/vanish", Body::JsonObject, callPeerVanish},
    };
}

} // namespace palvio::devservice
