// Sign-in: password, one-time code, and Apple. These routes need no bearer token.
#include "auth.h"
#include "json_util.h"
#include "route_table.h"
#include "service.h"

#include <iostream>

namespace palvio::devservice {

namespace {

// The reply of every successful sign-in: a new session for the staff member.
RouteReply signedIn(Service &service, const StaffRecord &staff) {
    // Takes the lock itself, so the handlers call this only after the block holding their own
    // lookup lock has closed.
    auto lock = service.db.lock();
    const std::string token = sessions::create(service.db, staff.id);
    return RouteReply::json(QJsonObject{{"token", qstr(token)}, {"staff", staff.toJson()}});
}

RouteReply adminLogin(Service &service, const RouteRequest &request) {
    // The field is named "email", but its value goes through byIdentifier, the same lookup the
    // one-time code routes use for an email or phone number.
    const auto identifier = textField(request.body, "email");
    const auto password = textField(request.body, "password");
    if (!identifier || !password) {
        return RouteReply::error(400, "Enter your email and password");
    }
    std::optional<StaffRecord> staff;
    {
        auto lock = service.db.lock();
        staff = staff_directory::byIdentifier(service.db, *identifier);
    }
    // The hash is checked outside the lock: it is the slow part, on purpose.
    if (!staff || !password::verify(*password, staff->passwordHash)) {
        return RouteReply::error(401, "Wrong email or password");
    }
    return signedIn(service, *staff);
}

RouteReply staffOtp(Service &service, const RouteRequest &request) {
    const auto identifier = textField(request.body, "identifier");
    const auto channel = textField(request.body, "channel");
    // The channel only has to be one of the two words; after that it appears in the log line and
    // nowhere else. Issuing the code depends on the staff id and the time alone.
    if (!channel || (*channel != "whatsapp" && *channel != "email")) {
        return RouteReply::error(400, "Choose whatsapp or email for the code");
    }
    if (!identifier || identifier->empty()) {
        return RouteReply::error(400, "Enter your email or phone number");
    }
    std::optional<StaffRecord> staff;
    {
        auto lock = service.db.lock();
        staff = staff_directory::byIdentifier(service.db, *identifier);
    }
    // The reply is the same whether or not the account exists, so nobody can probe
    // which addresses belong to staff.
    if (staff) {
        service.otps.issue(staff->id, nowMs());
        std::cerr << "[devservice] one-time code issued for " << staff->email << " over "
                  << *channel << std::endl;
    }
    return RouteReply::json(QJsonObject{{"ok", true}});
}

RouteReply staffVerifyOtp(Service &service, const RouteRequest &request) {
    static constexpr std::string_view kRefusal = "That code is not valid or has expired";
    const auto identifier = textField(request.body, "identifier");
    const auto code = textField(request.body, "otp");
    // A missing field gets the same 401 and sentence as a wrong or expired code, unlike the 400
    // the other sign-in routes give for incomplete input.
    if (!identifier || !code) {
        return RouteReply::error(401, kRefusal);
    }
    std::optional<StaffRecord> staff;
    {
        auto lock = service.db.lock();
        staff = staff_directory::byIdentifier(service.db, *identifier);
    }
    // Codes are kept by staff id, as staffOtp issued them, so the account must be found before one
    // can be consumed.
    if (!staff || !service.otps.consume(staff->id, *code, nowMs())) {
        return RouteReply::error(401, kRefusal);
    }
    return signedIn(service, *staff);
}

RouteReply providerLogin(Service &service, const RouteRequest &request) {
    static constexpr std::string_view kRefusal = "Apple sign-in was refused";
    const auto provider = textField(request.body, "provider");
    if (!provider || *provider != "apple") {
        return RouteReply::error(400, "That sign-in provider is not supported");
    }
    const auto idToken = textField(request.body, "idToken");
    const auto &expected = service.options.appleTestToken;
    // The expected token is optional in the service's options. When it is not set, every Apple
    // sign-in ends here with 401, whatever the app sent.
    if (!idToken || !expected || !constantTimeEquals(*idToken, *expected)) {
        return RouteReply::error(401, kRefusal);
    }
    std::optional<StaffRecord> staff;
    {
        auto lock = service.db.lock();
        // The account comes from the options, not from the token, so every accepted Apple sign-in
        // is for the same staff member.
        staff = staff_directory::byIdentifier(service.db, service.options.appleTestEmail);
    }
    if (!staff) {
        return RouteReply::error(401, kRefusal);
    }
    return signedIn(service, *staff);
}

} // namespace

// All four ask for a JSON object, so the handlers check single fields but never the body's shape.
// Paths under "/api/auth/" are open, which means request.caller is not set and must not be read
// here.
RouteTable authRoutes() {
    return {
        {"POST", "/api/auth/admin-login", Body::JsonObject, adminLogin},
        {"POST", "/api/auth/staff-otp", Body::JsonObject, staffOtp},
        {"POST", "/api/auth/staff-verify-otp", Body::JsonObject, staffVerifyOtp},
        {"POST", "/api/auth/provider-login", Body::JsonObject, providerLogin},
    };
}

} // namespace palvio::devservice
