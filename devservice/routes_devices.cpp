// The devices a staff member registered for push: the app registers each token it is given
// and removes it at sign-out; the profile lists and revokes them. A registration belongs to the
// staff member, whatever workspace they act in.
#include "json_util.h"
#include "route_table.h"
#include "service.h"

#include <QJsonArray>

namespace palvio::devservice {

namespace {

// The table is this resource's own; it is made on first use, so the schema of the seeded data
// does not have to know about it.
void ensureTable(Database &db) {
    db.exec("CREATE TABLE IF NOT EXISTS devices("
            " id TEXT PRIMARY KEY,"
            " staff_id TEXT NOT NULL,"
            " token TEXT NOT NULL,"
            " platform TEXT NOT NULL,"
            " kind TEXT NOT NULL,"
            " created_at TEXT NOT NULL,"
            " last_seen_at TEXT NOT NULL,"
            " UNIQUE(staff_id, token, kind))");
    // The demo owner has used the app on two other phones: one that checked in lately and one
    // (a call registration) that the service never heard from again, so it has no date ('').
    // Seeded once per database, so a revoked one stays revoked.
    if (db.meta("devices_seeded")) {
        return;
    }
    auto owner = db.prepare("SELECT id FROM staff WHERE email = 'owner@palvio.test'");
    if (owner.step()) {
        const std::string staffId = owner.text(0);
        const std::string seen = isoUtc(nowMs() - 3 * 3600 * 1000);
        auto insert = db.prepare("INSERT OR IGNORE INTO devices(id, staff_id, token, platform,"
                                 " kind, created_at, last_seen_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
        insert
            .bindAll("dev_seed_android", staffId, "seed-android-token", "ANDROID", "ALERT", seen,
                     seen)
            .run();
        insert
            .bindAll("dev_seed_iphone_calls", staffId, "seed-iphone-voip", "IOS", "VOIP", seen, "")
            .run();
    }
    db.setMeta("devices_seeded", "1");
}

// A registration never seen since it was made has no "lastSeenAt".
QJsonObject deviceJson(Statement &row) {
    QJsonObject device{{"id", qstr(row.text(0))},
                       {"token", qstr(row.text(1))},
                       {"platform", qstr(row.text(2))},
                       {"kind", qstr(row.text(3))},
                       {"createdAt", qstr(row.text(4))}};
    if (!row.text(5).empty()) {
        device.insert("lastSeenAt", qstr(row.text(5)));
    }
    return device;
}

constexpr std::string_view kColumns = "id, token, platform, kind, created_at, last_seen_at";

RouteReply listDevices(Service &service, const RouteRequest &request) {
    QJsonArray devices;
    {
        auto lock = service.db.lock();
        ensureTable(service.db);
        Statement rows = service.db.prepare(std::string("SELECT ") + std::string(kColumns) +
                                            " FROM devices WHERE staff_id = ?"
                                            " ORDER BY last_seen_at DESC, id");
        rows.bind(1, request.caller->staff.id);
        while (rows.step()) {
            devices.append(deviceJson(rows));
        }
    }
    return RouteReply::json(QJsonObject{{"devices", devices}});
}

// Registering a token again refreshes the registration instead of adding a second one.
RouteReply registerDevice(Service &service, const RouteRequest &request) {
    const auto token = textField(request.body, "token");
    if (!token || token->empty()) {
        return RouteReply::error(400, "\"token\" must be a non-empty text");
    }
    const auto kind = textField(request.body, "kind");
    if (!kind || (*kind != "ALERT" && *kind != "VOIP")) {
        return RouteReply::error(400, "\"kind\" must be ALERT or VOIP");
    }
    const std::string platform = textField(request.body, "platform").value_or("IOS");
    const std::string &staffId = request.caller->staff.id;
    const std::string now = isoUtc(nowMs());

    QJsonObject device;
    bool created = false;
    {
        auto lock = service.db.lock();
        ensureTable(service.db);
        Statement update = service.db.prepare("UPDATE devices SET last_seen_at = ?, platform = ?"
                                              " WHERE staff_id = ? AND token = ? AND kind = ?");
        update.bindAll(now, platform, staffId, *token, *kind).run();
        if (service.db.changes() == 0) {
            created = true;
            const std::string id =
                "dev_" + std::to_string(nowMs()) + "_" + std::to_string(service.db.nextChangeSeq());
            service.db
                .prepare("INSERT INTO devices(id, staff_id, token, platform, kind,"
                         " created_at, last_seen_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
                .bindAll(id, staffId, *token, platform, *kind, now, now)
                .run();
        }
        Statement row = service.db.prepare(std::string("SELECT ") + std::string(kColumns) +
                                           " FROM devices WHERE staff_id = ? AND token = ?"
                                           " AND kind = ?");
        row.bindAll(staffId, *token, *kind);
        if (row.step()) {
            device = deviceJson(row);
        }
    }
    return RouteReply::json(QJsonObject{{"device", device}}, created ? 201 : 200);
}

// "?token=" removes every registration of that token (the app's sign-out); "?id=" removes one
// registration (the profile's revoke).
RouteReply removeDevice(Service &service, const RouteRequest &request) {
    const auto token = request.query("token");
    const auto id = request.query("id");
    if (!token && !id) {
        return RouteReply::error(400, "Name the device by \"token\" or \"id\"");
    }
    int removed = 0;
    {
        auto lock = service.db.lock();
        ensureTable(service.db);
        if (token) {
            service.db.prepare("DELETE FROM devices WHERE staff_id = ? AND token = ?")
                .bindAll(request.caller->staff.id, *token)
                .run();
        } else {
            service.db.prepare("DELETE FROM devices WHERE staff_id = ? AND id = ?")
                .bindAll(request.caller->staff.id, *id)
                .run();
        }
        removed = service.db.changes();
    }
    if (id && !token && removed == 0) {
        return RouteReply::error(404, "That device was not found");
    }
    return RouteReply::json(QJsonObject{{"removed", removed}});
}

} // namespace

RouteTable deviceRoutes() {
    return {
        {"GET", "/api/notifications/devices", Body::None, listDevices},
        {"POST", "/api/notifications/devices", Body::JsonObject, registerDevice},
        {"DELETE", "/api/notifications/devices", Body::None, removeDevice},
    };
}

} // namespace palvio::devservice
