/*
 * Takes an HTTP request, decides from its path who may call it, finds the matching route and
 * writes the handler's reply. handle() counts the running request and turns exceptions into a 500,
 * while dispatch() does the work and returns a RouteReply that write() copies into the response.
 * Paths classed as control go through the control check and skip recording and faults; other paths
 * are recorded, may meet an injected fault, and if classed as staff must yield a Caller. Routes
 * are split into segments once, in the constructor, and not changed afterwards, so requests read
 * them without a lock.
 */
#include "dispatcher.h"

#include "auth.h"
#include "json_util.h"
#include "service.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <iostream>

namespace palvio::devservice {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string queryOf(const httplib::Request &request) {
    const auto mark = request.target.find('?');
    return mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
}

bool isLoopback(const std::string &address) {
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

// "Bearer <token>"; the scheme's letter case does not matter.
std::string bearerToken(const httplib::Request &request) {
    const std::string header = request.get_header_value("Authorization");
    static constexpr std::string_view kScheme = "bearer ";
    // The scheme is 7 characters including its space, so a header that short carries no token and
    // gives an empty result. "Bearer abc" passes and leaves "abc".
    if (header.size() <= kScheme.size() || lowerCase(header.substr(0, kScheme.size())) != kScheme) {
        return {};
    }
    std::string token = header.substr(kScheme.size());
    const auto first = token.find_first_not_of(' ');
    const auto last = token.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : token.substr(first, last - first + 1);
}

void write(const RouteReply &reply, httplib::Response &response) {
    // A reply with writeTo fills in the response itself, so its status, location and body fields
    // are not applied.
    if (reply.writeTo) {
        reply.writeTo(response);
        return;
    }
    response.status = reply.status;
    if (!reply.location.empty()) {
        response.set_header("Location", reply.location);
    }
    // HTTP allows no body with these two statuses, so no content or content type is set. The
    // Location header above is still sent.
    if (reply.status == 204 || reply.status == 304) {
        response.body.clear();
        return;
    }
    response.set_content(reply.body, reply.contentType.c_str());
}

} // namespace

Access accessFor(const std::string &path) {
    // Matching the bare name or the name plus a slash keeps neighbours apart: "/control/x" is
    // Control, but "/controls" falls through to the end.
    if (path == "/control" || startsWith(path, "/control/")) {
        return Access::Control;
    }
    // Has to come before the general "/api/" test, which would otherwise claim the sign-in paths
    // and demand a token from callers who have none yet.
    if (path == "/api/app-version" || startsWith(path, "/api/auth/")) {
        return Access::Open;
    }
    if (path == "/api" || startsWith(path, "/api/")) {
        return Access::Staff;
    }
    return Access::Open;
}

Dispatcher::Dispatcher(Service &service, RouteTable routes)
    : m_service(service) {
    for (auto &route : routes) {
        // The split has to happen before the route is moved into the table, since it reads the
        // route's pattern. Table order is kept, because dispatch() takes the first match.
        auto segments = split(route.pattern);
        m_routes.push_back(CompiledRoute{std::move(route), std::move(segments)});
    }
}

void Dispatcher::handle(const httplib::Request &request, httplib::Response &response) {
    ++m_active;
    // The destructor lowers the count on each way out, including an exception that the catch below
    // does not cover. Without it one such exception would leave the count above zero for good.
    struct Leave {
        std::atomic<int> &active;
        ~Leave() { --active; }
    } leave{m_active};
    try {
        write(dispatch(request), response);
    } catch (const std::exception &e) {
        // The exception's text goes only to the log; the client gets a fixed sentence.
        std::cerr << "[devservice] " << request.method << " " << request.path
                  << " failed: " << e.what() << std::endl;
        write(RouteReply::error(500, "The service could not handle that request"), response);
    }
}

RouteReply Dispatcher::dispatch(const httplib::Request &request) {
    const Access access = accessFor(request.path);
    // HEAD is answered like GET; the server drops the body.
    const std::string method = request.method == "HEAD" ? std::string("GET") : request.method;

    if (access == Access::Control) {
        if (!controlAllowed(request)) {
            return RouteReply::error(403, "Control access refused");
        }
    } else {
        // Recorded before the fault is taken, so a request answered by a fault still shows up in
        // the record, under its original method: a HEAD stays HEAD there although it matches
        // faults and routes as GET.
        record(request);
        if (auto fault = m_service.faults.take(method, request.path)) {
            m_service.faults.delay(fault->delayMs);
            // With status 0 the request has only been delayed and goes on to the sign-in check and
            // routing.
            if (fault->status != 0) {
                RouteReply reply;
                reply.status = fault->status;
                reply.body = fault->body;
                reply.contentType = fault->contentType;
                reply.location = fault->location;
                return reply;
            }
        }
    }

    std::optional<Caller> caller;
    // Runs before routing, so an unknown path under "/api/" gives 401 without a valid session and
    // 404 with one.
    if (access == Access::Staff) {
        if (auto refusal = authenticate(request, caller)) {
            return *refusal;
        }
    }

    const auto segments = split(request.path);
    bool pathKnown = false;
    for (const auto &compiled : m_routes) {
        // A fresh map for each route, because matches() may store a parameter before a later
        // segment fails to match.
        std::map<std::string, std::string> params;
        if (!matches(compiled, segments, params)) {
            continue;
        }
        pathKnown = true;
        // The search goes on after a wrong method, since another route may serve the same path. If
        // none does, pathKnown turns the final 404 into a 405.
        if (compiled.route.method != method) {
            continue;
        }
        // Moving the caller out inside the loop is fine only because each path from here on
        // returns.
        RouteRequest routeRequest{request, std::move(params), {}, std::move(caller)};
        if (compiled.route.body == Body::JsonObject) {
            auto body = parseJsonObject(request.body);
            if (!body) {
                return RouteReply::error(400, "Malformed request body");
            }
            routeRequest.body = std::move(*body);
        }
        return compiled.route.handler(m_service, routeRequest);
    }
    if (pathKnown) {
        return RouteReply::error(405, "That method is not allowed here");
    }
    return RouteReply::error(404, "Not found");
}

void Dispatcher::record(const httplib::Request &request) {
    RecordedRequest recorded{request.method, request.path, queryOf(request), {}, request.body};
    for (const auto &[name, value] : request.headers) {
        // httplib adds these for its own bookkeeping; they never came over the wire.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT") {
            continue;
        }
        // Names are stored in lower case and repeated headers joined: two X-Tag headers with "a"
        // and "b" become "x-tag" with "a, b".
        auto &slot = recorded.headers[lowerCase(name)];
        slot = slot.empty() ? value : slot + ", " + value;
    }
    m_service.requests.record(std::move(recorded));
}

bool Dispatcher::controlAllowed(const httplib::Request &request) const {
    const auto &expected = m_service.options.controlToken;
    // Both conditions have to hold, and with no control token configured the answer is always no.
    if (!expected || !isLoopback(request.remote_addr)) {
        return false;
    }
    return constantTimeEquals(request.get_header_value("X-Control-Token"), *expected);
}

std::optional<RouteReply> Dispatcher::authenticate(const httplib::Request &request,
                                                   std::optional<Caller> &caller) {
    const std::string token = bearerToken(request);
    auto &db = m_service.db;
    // One lock spans the session, staff and workspace lookups, so a change made under the same
    // lock cannot fall between them.
    auto lock = db.lock();
    const auto staffId = sessions::staffFor(db, token);
    const auto staff = staffId ? staff_directory::byId(db, *staffId) : std::nullopt;
    if (!staff) {
        return RouteReply::error(401, "Unauthorized");
    }
    const auto workspaces = staff_directory::workspacesOf(db, staff->id);
    // A header that is present but empty still counts as a choice and is looked up as a slug; only
    // a missing header leads to the default below.
    if (request.has_header("x-palvio-workspace")) {
        const std::string slug = request.get_header_value("x-palvio-workspace");
        const auto it = std::find_if(workspaces.begin(), workspaces.end(),
                                     [&](const WorkspaceRecord &w) { return w.slug == slug; });
        if (it == workspaces.end()) {
            return RouteReply::error(403, "You are not a member of that workspace");
        }
        caller = Caller{*staff, *it};
        // Staff act in a workspace with their role there.
        caller->staff.role = it->role;
        m_service.workspaceChoices.remember(staff->id, it->id);
        return std::nullopt;
    }
    if (workspaces.empty()) {
        return RouteReply::error(403, "You are not a member of any workspace");
    }
    // The default is the first workspace in the list. Unlike an explicit choice, it is not passed
    // to workspaceChoices.
    caller = Caller{*staff, workspaces.front()};
    caller->staff.role = workspaces.front().role;
    return std::nullopt;
}

// Cuts at slashes and drops empty pieces, such as the one before the leading slash: "/api/x" gives
// "api" and "x".
std::vector<std::string> Dispatcher::split(const std::string &path) {
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find('/', start);
        const std::string segment =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!segment.empty()) {
            segments.push_back(segment);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return segments;
}

bool Dispatcher::matches(const CompiledRoute &route, const std::vector<std::string> &segments,
                         std::map<std::string, std::string> &params) {
    if (route.segments.size() != segments.size()) {
        return false;
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto &expected = route.segments[i];
        // A pattern segment with a leading colon accepts whatever stands in its place: "/a/:id"
        // against "/a/7" stores "7" under "id". Other segments must be equal, including letter
        // case.
        if (!expected.empty() && expected.front() == ':') {
            params[expected.substr(1)] = segments[i];
        } else if (expected != segments[i]) {
            return false;
        }
    }
    return true;
}

std::string RouteRequest::param(const std::string &name) const {
    // split() yields no empty segments, so an empty result means the pattern has no parameter of
    // that name.
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

std::optional<std::string> RouteRequest::query(const std::string &name) const {
    // Keeps a missing parameter apart from an empty one: "?q=" gives an empty text, no q at all
    // gives none.
    if (!http.has_param(name.c_str())) {
        return std::nullopt;
    }
    return http.get_param_value(name.c_str());
}

RouteReply RouteReply::json(const QJsonObject &object, int status) {
    RouteReply reply;
    reply.status = status;
    reply.body = toJsonText(object);
    return reply;
}

RouteReply RouteReply::error(int status, std::string_view sentence) {
    return json(QJsonObject{{"error", qstr(sentence)}}, status);
}

RouteReply RouteReply::noContent() {
    RouteReply reply;
    reply.status = 204;
    return reply;
}

RouteTable allRoutes() {
    RouteTable all;
    // The loop takes each table by value because elements of an initializer list are const and
    // could not be moved from. The order matters: if two tables serve the same path and method,
    // the earlier one answers.
    for (auto table :
         {appRoutes(), authRoutes(), callRoutes(), conversationRoutes(), controlRoutes(),
          deviceRoutes(), bookingRoutes(), controlLiveRoutes(), mediaRoutes(), peopleRoutes(),
          profileRoutes(), realtimeRoutes(), replyRoutes(), searchRoutes(), translateRoutes()}) {
        std::move(table.begin(), table.end(), std::back_inserter(all));
    }
    return all;
}

} // namespace palvio::devservice
