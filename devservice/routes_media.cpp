// Media that the demo messages, avatars and payment proofs point at: pictures, portraits and
// voice notes, drawn by media_art. Served with a validator and a cache lifetime so clients
// keep them, and with byte ranges, which media players need to seek and to change the rate.
#include "media_art.h"
#include "route_table.h"

#include <httplib.h>

#include <functional>

namespace palvio::devservice {

namespace {

// The media never change for a given name, so clients may keep them for a day.
constexpr const char *kCacheControl = "public, max-age=86400";

std::string etagOf(const std::string &body) {
    return "\"" + std::to_string(std::hash<std::string>{}(body)) + "\"";
}

RouteReply serve(const RouteRequest &request, std::string body, std::string contentType) {
    const std::string etag = etagOf(body);
    const bool fresh = request.http.get_header_value("If-None-Match") == etag;
    const bool ranged = !request.http.ranges.empty();
    RouteReply reply;
    reply.writeTo = [body = std::move(body), contentType = std::move(contentType), etag, fresh,
                     ranged](httplib::Response &response) {
        response.set_header("Accept-Ranges", "bytes");
        response.set_header("Cache-Control", kCacheControl);
        response.set_header("ETag", etag);
        if (fresh) {
            response.status = 304;
            return;
        }
        // The server cuts the body to the requested range (and answers 416 for a range past
        // the end); it only has to be told that the answer is partial.
        response.status = ranged ? 206 : 200;
        response.set_content(body, contentType.c_str());
    };
    return reply;
}

RouteReply demoMedia(Service &, const RouteRequest &request) {
    const std::string name = request.param("name");
    if (auto picture = media_art::picture(name)) {
        return serve(request, std::move(*picture), "image/bmp");
    }
    if (auto voice = media_art::voiceNote(name)) {
        return serve(request, std::move(*voice), "audio/wav");
    }
    return RouteReply::error(404, "Not found");
}

RouteReply avatar(Service &, const RouteRequest &request) {
    if (auto portrait = media_art::avatar(request.param("name"))) {
        return serve(request, std::move(*portrait), "image/bmp");
    }
    return RouteReply::error(404, "Not found");
}

} // namespace

RouteTable mediaRoutes() {
    return {
        {"GET", "/media/demo/:name", Body::None, demoMedia},
        {"GET", "/media/avatars/:name", Body::None, avatar},
    };
}

} // namespace palvio::devservice
