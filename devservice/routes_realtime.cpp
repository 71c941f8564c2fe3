// The live event stream: server-sent events to every signed-in staff member of a workspace.
#include "peer_socket.h"
#include "route_table.h"
#include "service.h"

#include <httplib.h>

namespace palvio::devservice {

namespace {

// The stream carries no workspace header in practice; it follows the workspace the staff
// member last worked in, else their first one. A header, when one is sent, wins.
int64_t streamWorkspace(Service &service, const RouteRequest &request) {
    const Caller &caller = *request.caller;
    if (!request.http.has_header("x-palvio-workspace")) {
        if (const auto latest = service.workspaceChoices.latest(caller.staff.id)) {
            return *latest;
        }
    }
    return caller.workspace.id;
}

RouteReply stream(Service &service, const RouteRequest &request) {
    const int64_t workspaceId = streamWorkspace(service, request);
    const std::chrono::milliseconds keepAlive(service.options.streamKeepAliveMs);
    const int localPort = request.http.local_port;
    const int remotePort = request.http.remote_port;

    RouteReply reply;
    reply.writeTo = [&service, workspaceId, keepAlive, localPort,
                     remotePort](httplib::Response &response) {
        auto events = service.events.open(workspaceId);
        const auto peer = peer_socket::find(localPort, remotePort);
        const auto peerGone = [peer] { return peer && peer_socket::closed(*peer); };
        response.status = 200;
        response.set_header("Cache-Control", "no-cache");
        // Each call writes what is waiting, a keep-alive comment after a silent period, or
        // the end of the response; a failed write (the client went away) ends it too.
        response.set_chunked_content_provider(
            "text/event-stream",
            [events, keepAlive, peerGone](size_t, httplib::DataSink &sink) {
                std::string out;
                switch (events->next(out, keepAlive, peerGone)) {
                case EventStream::Next::Data:
                    return sink.write(out.data(), out.size());
                case EventStream::Next::Idle: {
                    static constexpr std::string_view kComment = ": keep-alive\n";
                    return sink.write(kComment.data(), kComment.size());
                }
                case EventStream::Next::End:
                    sink.done();
                    return true;
                }
                return false;
            },
            [&service, events](bool) { service.events.close(events); });
    };
    return reply;
}

} // namespace

RouteTable realtimeRoutes() {
    return {
        {"GET", "/api/realtime/stream", Body::None, stream},
    };
}

} // namespace palvio::devservice
