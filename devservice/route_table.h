#pragma once

#include "staff_directory.h"

#include <QJsonObject>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace palvio::devservice {

struct Service;

// The signed-in staff member behind a request and the workspace it acts in.
struct Caller {
    StaffRecord staff;
    WorkspaceRecord workspace;
};

struct RouteRequest {
    const httplib::Request &http;
    // Values of the ":name" segments of the route's pattern.
    std::map<std::string, std::string> params;
    // The body, for routes that take a JSON object (already checked to be one).
    QJsonObject body;
    // Set for every "/api/..." route that needs a bearer token.
    std::optional<Caller> caller;

    std::string param(const std::string &name) const;
    std::optional<std::string> query(const std::string &name) const;
};

struct RouteReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // Sent as the Location header when not empty.
    std::string location;
    // A reply that is not one body (the event stream) writes itself onto the response
    // instead; status, body and content type are then unused.
    std::function<void(httplib::Response &)> writeTo;

    static RouteReply json(const QJsonObject &object, int status = 200);
    // Every refusal is {"error": "<one sentence>"}.
    static RouteReply error(int status, std::string_view sentence);
    static RouteReply noContent();
};

enum class Body {
    None,       // the body is ignored
    JsonObject, // anything but a JSON object is refused with 400
};

using RouteHandler = std::function<RouteReply(Service &, const RouteRequest &)>;

// One entry of a resource's table. Patterns are literal segments and ":name" segments,
// e.g. "/api/conversations/:id/messages". Who may call a route follows from its path:
// "/control/..." needs the control token, "/api/app-version" and "/api/auth/..." are open,
// every other "/api/..." needs a bearer token.
struct Route {
    std::string method;
    std::string pattern;
    Body body;
    RouteHandler handler;
};

using RouteTable = std::vector<Route>;

// One table per resource, each in its routes_<resource>.cpp.
RouteTable appRoutes();
RouteTable authRoutes();
// Bookings, their payment proofs and the actions on them.
RouteTable bookingRoutes();
RouteTable callRoutes();
RouteTable conversationRoutes();
RouteTable deviceRoutes();
RouteTable controlRoutes();
// The control side of the live parts: simulated customers and callers, stream steering.
RouteTable controlLiveRoutes();
RouteTable mediaRoutes();
RouteTable peopleRoutes();
RouteTable profileRoutes();
RouteTable realtimeRoutes();
// Saved replies, WhatsApp templates and smart replies.
RouteTable replyRoutes();
RouteTable searchRoutes();
RouteTable translateRoutes();

// Every table the service serves.
RouteTable allRoutes();

} // namespace palvio::devservice
