#pragma once

#include "route_table.h"

#include <atomic>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace palvio::devservice {

struct Service;

// Who may call a path.
enum class Access { Open, Staff, Control };
Access accessFor(const std::string &path);

// The single entry point of every HTTP request. In order: record it, play an injected
// fault, check the control token or the bearer token and workspace, find the route, check
// the body, run the handler. Faults come before routing and auth on purpose: a test can
// make a path answer that no route serves yet.
class Dispatcher {
public:
    Dispatcher(Service &service, RouteTable routes);

    void handle(const httplib::Request &request, httplib::Response &response);

    // Requests whose handler is running right now; shutdown waits for these, not for idle
    // keep-alive connections.
    int activeRequests() const { return m_active.load(); }

private:
    struct CompiledRoute {
        Route route;
        std::vector<std::string> segments;
    };

    RouteReply dispatch(const httplib::Request &request);
    void record(const httplib::Request &request);
    bool controlAllowed(const httplib::Request &request) const;
    // Fills `caller` or gives the refusal.
    std::optional<RouteReply> authenticate(const httplib::Request &request,
                                           std::optional<Caller> &caller);

    static std::vector<std::string> split(const std::string &path);
    static bool matches(const CompiledRoute &route, const std::vector<std::string> &segments,
                        std::map<std::string, std::string> &params);

    Service &m_service;
    std::vector<CompiledRoute> m_routes;
    std::atomic<int> m_active = 0;
};

} // namespace palvio::devservice
