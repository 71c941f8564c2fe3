// Media that the demo messages, avatars and payment proofs point at: pictures, portraits and
// voice notes, drawn by media_art; and the files staff upload. Served with a validator and a
// cache lifetime so clients keep them, and with byte ranges, which media players need to seek
// and to change the rate.
#include "auth.h"
#include "json_util.h"
#include "media_art.h"
#include "route_table.h"
#include "service.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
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
    if (auto document = media_art::document(name)) {
        return serve(request, std::move(*document), "application/pdf");
    }
    return RouteReply::error(404, "Not found");
}

RouteReply avatar(Service &, const RouteRequest &request) {
    if (auto portrait = media_art::avatar(request.param("name"))) {
        return serve(request, std::move(*portrait), "image/bmp");
    }
    return RouteReply::error(404, "Not found");
}

// The largest file the service takes, as the app's limit.
constexpr size_t kMaxUploadBytes = 16 * 1024 * 1024;
constexpr size_t kMaxNameLength = 80;

bool nameCharacter(unsigned char c) {
    return std::isalnum(c) != 0 || c == '.' || c == '-' || c == '_';
}

// The name that goes into the file's address. The client's name is only a label: it never
// becomes a path on disk, and in the address it is cut to its last segment, made of letters,
// digits, dot, dash and underscore only, with no leading dots.
std::string safeName(const std::string &given) {
    const auto slash = given.find_last_of("/\\");
    std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return nameCharacter(c) ? char(c) : '_'; });
    name.erase(0, name.find_first_not_of('.'));
    if (name.size() > kMaxNameLength) {
        const auto dot = name.find_last_of('.');
        const std::string extension =
            dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
        name = name.substr(0, kMaxNameLength - extension.size()) + extension;
    }
    return name.empty() ? std::string("file") : name;
}

// "type/subtype" as sent, lower-cased and without parameters, when it is a plain media type;
// anything else is served as bytes.
std::string safeContentType(std::string type) {
    type = type.substr(0, type.find(';'));
    const auto first = type.find_first_not_of(' ');
    const auto last = type.find_last_not_of(' ');
    type = first == std::string::npos ? std::string() : type.substr(first, last - first + 1);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto token = [](unsigned char c) {
        return std::isalnum(c) != 0 ||
               std::string_view("!#$&^_.+-").find(char(c)) != std::string_view::npos;
    };
    const auto slash = type.find('/');
    const bool plain = type.size() <= 100 && slash != std::string::npos && slash > 0 &&
                       slash + 1 < type.size() &&
                       std::all_of(type.begin(), type.begin() + long(slash), token) &&
                       std::all_of(type.begin() + long(slash) + 1, type.end(), token);
    return plain ? type : std::string("application/octet-stream");
}

// One file as the multipart field "file". The bearer token is all it needs: the dispatcher
// has checked it, and without a workspace header the staff member's first workspace owns the
// file.
RouteReply upload(Service &service, const RouteRequest &request) {
    const auto &http = request.http;
    if (!http.is_multipart_form_data() || !http.has_file("file")) {
        return RouteReply::error(400, "Send the file as the form field \"file\"");
    }
    const auto file = http.get_file_value("file");
    if (file.content.empty()) {
        return RouteReply::error(400, "The file is empty");
    }
    if (file.content.size() > kMaxUploadBytes) {
        return RouteReply::error(413, "The file is larger than 16 MB");
    }
    const std::string id = randomHex(16);
    const std::string name = safeName(file.filename);
    const std::string contentType = safeContentType(file.content_type);
    {
        auto lock = service.db.lock();
        service.db
            .prepare("INSERT INTO uploads(id, workspace_id, staff_id, name, original_name, "
                     "content_type, bytes, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)")
            .bindAll(id, request.caller->workspace.id, request.caller->staff.id, name,
                     file.filename, contentType)
            .bindBlob(7, file.content)
            .bind(8, isoUtc(nowMs()))
            .run();
    }
    return RouteReply::json(QJsonObject{{"url", qstr("/media/uploads/" + id + "/" + name)},
                                        {"name", qstr(file.filename)},
                                        {"contentType", qstr(contentType)},
                                        {"size", double(file.content.size())}});
}

RouteReply uploaded(Service &service, const RouteRequest &request) {
    std::string bytes;
    std::string contentType;
    {
        auto lock = service.db.lock();
        auto row =
            service.db.prepare("SELECT content_type, bytes FROM uploads WHERE id = ? AND name = ?");
        row.bindAll(request.param("id"), request.param("name"));
        if (!row.step()) {
            return RouteReply::error(404, "Not found");
        }
        contentType = row.text(0);
        bytes = row.blob(1);
    }
    RouteReply reply = serve(request, std::move(bytes), std::move(contentType));
    // Whatever staff uploaded is served as what it says it is and never runs as a page of
    // this origin.
    reply.writeTo = [write = std::move(reply.writeTo)](httplib::Response &response) {
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Content-Security-Policy", "sandbox");
        write(response);
    };
    return reply;
}

} // namespace

RouteTable mediaRoutes() {
    return {
        {"GET", "/media/demo/:name", Body::None, demoMedia},
        {"GET", "/media/avatars/:name", Body::None, avatar},
        {"POST", "/api/media/upload", Body::None, upload},
        {"GET", "/media/uploads/:id/:name", Body::None, uploaded},
    };
}

} // namespace palvio::devservice
