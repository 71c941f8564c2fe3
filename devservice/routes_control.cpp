// The control interface that tests and the demo script use to steer the service: version
// gate, AI key, injected faults, one-time codes, recorded requests and a reset between tests.
#include "json_util.h"
#include "route_table.h"
#include "service.h"

#include <QJsonArray>

namespace palvio::devservice {

namespace {

// The reply of the control routes that change something and have nothing to report.
RouteReply ok() {
    return RouteReply::json(QJsonObject{{"ok", true}});
}

RouteReply setAppVersion(Service &service, const RouteRequest &request) {
    // Edits a copy and stores it only at the end, so a bad field leaves the current version
    // untouched even if earlier fields were fine. Fields that are not sent keep their value.
    AppVersion version = service.appVersion.get();
    const auto &body = request.body;
    // Each key is paired with a pointer into the local copy, so one loop checks and assigns both
    // numbers. The cast to int drops any fraction: 12.9 becomes 12.
    for (const auto &[key, target] : {std::pair{"minimumBuild", &version.minimumBuild},
                                      std::pair{"latestBuild", &version.latestBuild}}) {
        const auto value = body.value(QLatin1String(key));
        if (value.isUndefined()) {
            continue;
        }
        // An explicit null is not undefined, so it is refused here rather than skipped like a
        // missing key.
        if (!value.isDouble()) {
            return RouteReply::error(400, std::string("\"") + key + "\" must be a number");
        }
        *target = static_cast<int>(value.toDouble());
    }
    for (const auto &[key, target] :
         {std::pair{"storeUrl", &version.storeUrl}, std::pair{"message", &version.message}}) {
        const auto value = body.value(QLatin1String(key));
        if (value.isUndefined()) {
            continue;
        }
        if (!value.isString()) {
            return RouteReply::error(400, std::string("\"") + key + "\" must be a text");
        }
        *target = utf8(value.toString());
    }
    // Reached only when all the fields sent had the right type; appVersion in the app's routes
    // reads this value back for the next start.
    service.appVersion.set(version);
    return ok();
}

RouteReply addFault(Service &service, const RouteRequest &request) {
    std::string error;
    // On failure fromJson returns nothing and its text in `error` becomes the sentence of the 400
    // reply.
    auto rule = FaultRule::fromJson(request.body, error);
    if (!rule) {
        return RouteReply::error(400, error);
    }
    service.faults.add(std::move(*rule));
    return ok();
}

// {"configured": false} plays a workspace without an AI key: smart replies come back empty.
RouteReply setAiKey(Service &service, const RouteRequest &request) {
    // A missing key is undefined, not a boolean, so an empty object is refused and the flag stays
    // as it was.
    const auto value = request.body.value("configured");
    if (!value.isBool()) {
        return RouteReply::error(400, "\"configured\" must be true or false");
    }
    service.aiKeyConfigured = value.toBool();
    return ok();
}

RouteReply otpCode(Service &service, const RouteRequest &request) {
    const auto identifier = request.query("identifier");
    if (!identifier) {
        return RouteReply::error(400, "Give the identifier to look up");
    }
    // Codes belong to the staff id, so one requested by email is also found through any other
    // identifier that byIdentifier resolves to the same person.
    std::optional<StaffRecord> staff;
    {
        auto lock = service.db.lock();
        staff = staff_directory::byIdentifier(service.db, *identifier);
    }
    // Looks at the code with peek, where staffVerifyOtp uses consume. An unknown identifier and a
    // person without a waiting code both give the 404 below.
    const auto code = staff ? service.otps.peek(staff->id, nowMs()) : std::nullopt;
    if (!code) {
        return RouteReply::error(404, "No code is waiting for that identifier");
    }
    return RouteReply::json(QJsonObject{{"code", qstr(*code)}});
}

RouteReply recordedRequests(Service &service, const RouteRequest &request) {
    // "path" is optional and handed on as it came, present or not; toJson decides which requests
    // to list.
    return RouteReply::json(
        QJsonObject{{"requests", service.requests.toJson(request.query("path"))}});
}

RouteReply staffList(Service &service, const RouteRequest &) {
    std::vector<StaffRecord> staff;
    std::vector<WorkspaceRecord> workspaces;
    {
        // Both lists are copied out under one lock so they belong together; the JSON is built
        // after it is released.
        auto lock = service.db.lock();
        staff = staff_directory::all(service.db);
        workspaces = staff_directory::allWorkspaces(service.db);
    }
    QJsonArray staffJson;
    for (const auto &person : staff) {
        staffJson.append(QJsonObject{{"id", qstr(person.id)},
                                     {"email", qstr(person.email)},
                                     {"phone", optionalJson(person.phone)},
                                     {"role", qstr(person.role)},
                                     {"name", qstr(person.name)}});
    }
    QJsonArray workspaceJson;
    for (const auto &workspace : workspaces) {
        workspaceJson.append(
            QJsonObject{{"slug", qstr(workspace.slug)}, {"name", qstr(workspace.name)}});
    }
    return RouteReply::json(QJsonObject{{"staff", staffJson}, {"workspaces", workspaceJson}});
}

// Everything a test may have changed, except the data itself. Open event streams stay
// open: a client connected across tests keeps its connection.
RouteReply reset(Service &service, const RouteRequest &) {
    service.faults.clear();
    service.requests.clear();
    service.otps.clear();
    // A default-constructed AppVersion replaces whatever setAppVersion stored.
    service.appVersion.set(AppVersion{});
    service.calls.clear();
    service.callPeers.clear();
    service.callHistory.clear();
    service.workspaceChoices.clear();
    // Goes back to how the service was started, not simply to true: with noAiKey set in the
    // options, the flag becomes false again.
    service.aiKeyConfigured = !service.options.noAiKey;
    return ok();
}

} // namespace

// These paths need the control token instead of a bearer token, so request.caller is not set and
// no handler here may read it. The reset ignores its body and can be posted without one.
RouteTable controlRoutes() {
    return {
        {"POST", "/control/ai-key", Body::JsonObject, setAiKey},
        {"POST", "/control/app-version", Body::JsonObject, setAppVersion},
        {"POST", "/control/faults", Body::JsonObject, addFault},
        {"GET", "/control/otp", Body::None, otpCode},
        {"GET", "/control/requests", Body::None, recordedRequests},
        {"GET", "/control/staff", Body::None, staffList},
        {"POST", "/control/reset", Body::None, reset},
    };
}

} // namespace palvio::devservice
