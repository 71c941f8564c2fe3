// The signed-in staff member's own account and the settings of the workspace they act in: their
// record and its changes (details, password, picture address), the workspaces they belong to
// with their role in each, and the workspace's alert switches.
#include "auth.h"
#include "json_util.h"
#include "route_table.h"
#include "service.h"

#include <QJsonArray>

#include <array>
#include <cctype>

namespace palvio::devservice {

namespace {

// One kind of alert. The key is what notification_prefs stores and what setPrefs accepts, so
// renaming one leaves the choices saved under the old key unread.
struct AlertType {
    const char *key;
    const char *label;
    const char *description;
    // Applies as long as the workspace has no stored row for this alert, so changing it also
    // changes workspaces that never switched it.
    bool enabledByDefault;
};

// Every workspace has the same kinds of alert; each workspace switches them for everyone.
constexpr std::array kAlertTypes{
    AlertType{"NEW_MESSAGE", "New messages", "A customer writes in a conversation", true},
    AlertType{"NEW_BOOKING", "New bookings", "A customer books a tour", true},
    AlertType{"PAYMENT_PROOF", "Payment proofs", "A customer uploads a proof of payment", true},
    AlertType{"INCOMING_CALL", "Calls", "A customer calls on WhatsApp", true},
    AlertType{"DAILY_SUMMARY", "Daily summary", "Yesterday's numbers, every morning", false},
};

// Creates the table on first use and does nothing later, so both the reading and the writing path
// can call it freely. The primary key allows one row per workspace and alert, which the INSERT OR
// REPLACE in setPrefs relies on.
void ensurePrefsTable(Database &db) {
    db.exec("CREATE TABLE IF NOT EXISTS notification_prefs("
            " workspace_id INTEGER NOT NULL,"
            " key TEXT NOT NULL,"
            " enabled INTEGER NOT NULL,"
            " PRIMARY KEY(workspace_id, key))");
}

// Lists the alerts in the order of kAlertTypes, each with its stored switch or else its default. A
// workspace with no rows gets the first four on and DAILY_SUMMARY off. The caller must hold the
// database lock.
QJsonArray alertTypes(Database &db, int64_t workspaceId) {
    ensurePrefsTable(db);
    QJsonArray types;
    auto stored =
        db.prepare("SELECT enabled FROM notification_prefs WHERE workspace_id = ? AND key = ?");
    for (const AlertType &type : kAlertTypes) {
        // The statement is reused for each alert, and SQLite refuses new bindings on a statement
        // that has been stepped until it is reset.
        stored.reset();
        stored.bindAll(workspaceId, type.key);
        const bool enabled = stored.step() ? stored.integer(0) != 0 : type.enabledByDefault;
        types.append(QJsonObject{{"key", type.key},
                                 {"label", type.label},
                                 {"description", type.description},
                                 {"enabled", enabled}});
    }
    return types;
}

RouteReply listPrefs(Service &service, const RouteRequest &request) {
    auto lock = service.db.lock();
    return RouteReply::json(
        QJsonObject{{"types", alertTypes(service.db, request.caller->workspace.id)}});
}

// {"<key>": true|false, ...}: every key must be a known alert and every value a boolean;
// nothing changes unless all are.
RouteReply setPrefs(Service &service, const RouteRequest &request) {
    if (request.body.isEmpty()) {
        return RouteReply::error(400, "Name an alert to switch");
    }
    // This first pass only checks. Writing waits for the second loop, so a bad key at the end
    // cannot leave the earlier ones switched.
    for (auto it = request.body.begin(); it != request.body.end(); ++it) {
        const bool known = std::any_of(kAlertTypes.begin(), kAlertTypes.end(), [&](const auto &t) {
            return it.key() == QLatin1String(t.key);
        });
        if (!known) {
            return RouteReply::error(400, "There is no alert called " + utf8(it.key()));
        }
        if (!it.value().isBool()) {
            return RouteReply::error(400, "An alert is switched with true or false");
        }
    }
    auto lock = service.db.lock();
    ensurePrefsTable(service.db);
    Transaction transaction(service.db);
    // Replaces the workspace's row for that alert or adds one. Alerts the body does not name keep
    // their state.
    auto write = service.db.prepare("INSERT OR REPLACE INTO notification_prefs(workspace_id, key,"
                                    " enabled) VALUES (?, ?, ?)");
    for (auto it = request.body.begin(); it != request.body.end(); ++it) {
        write.bindAll(request.caller->workspace.id, utf8(it.key()), it.value().toBool()).run();
    }
    transaction.commit();
    // The lock is still held here, so the list sent back shows the switches just saved, including
    // those the body left out.
    return RouteReply::json(
        QJsonObject{{"types", alertTypes(service.db, request.caller->workspace.id)}});
}

RouteReply listWorkspaces(Service &service, const RouteRequest &request) {
    std::vector<WorkspaceRecord> workspaces;
    {
        // The lock covers only the query; the JSON is built from the copied records afterwards.
        auto lock = service.db.lock();
        workspaces = staff_directory::workspacesOf(service.db, request.caller->staff.id);
    }
    QJsonArray list;
    for (const WorkspaceRecord &workspace : workspaces) {
        list.append(workspace.toJson());
    }
    // The workspace this request acts in: the one its header named, else the first.
    return RouteReply::json(
        QJsonObject{{"workspaces", list}, {"current", request.caller->workspace.toJson()}});
}

// Answers from the record already attached to the request, so it needs neither the database nor
// its lock.
RouteReply staffMe(Service &, const RouteRequest &request) {
    return RouteReply::json(QJsonObject{{"staff", request.caller->staff.toJson()}});
}

// Strips spaces, tabs and line ends from both ends; a text of nothing else comes back empty. For "
// ab " the first kept index is 1 and the last 2, which gives a length of 2.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// What a PATCH of the staff member's own record may change. Each present key must hold text
// ("phone" and "avatar" may be null or empty to remove them).
struct Changes {
    std::optional<std::string> name;
    std::optional<std::string> email;
    // Two levels keep three cases apart: an empty outer value means the key was absent, an empty
    // inner value means remove it, and a text means set it.
    std::optional<std::optional<std::string>> phone;
    std::optional<std::optional<std::string>> avatar;
    // Only serves to confirm a new password. On its own it does not count as a change.
    std::optional<std::string> currentPassword;
    // Kept as a QString so that the length check in updateMe counts UTF-16 units, not UTF-8 bytes:
    // "é" counts once, not twice.
    std::optional<QString> newPassword;
};

// Reads the body; a refusal when a value has the wrong type or does not read as its kind.
std::optional<RouteReply> readChanges(const QJsonObject &body, Changes &changes) {
    // True means the value is acceptable, which includes an absent key; `into` then stays empty.
    const auto text = [&](const char *key, std::optional<std::string> &into) -> bool {
        const QJsonValue value = body.value(QLatin1String(key));
        if (value.isUndefined()) {
            return true;
        }
        if (!value.isString()) {
            return false;
        }
        into = utf8(value.toString());
        return true;
    };
    const auto removable = [&](const char *key,
                               std::optional<std::optional<std::string>> &into) -> bool {
        const QJsonValue value = body.value(QLatin1String(key));
        if (value.isUndefined()) {
            return true;
        }
        if (value.isNull()) {
            // Assigning a bare nullopt would empty the outer level, and the removal would look
            // like an absent key. The typed empty value fills the outer level and leaves the inner
            // one empty.
            into = std::optional<std::string>();
            return true;
        }
        if (!value.isString()) {
            return false;
        }
        const std::string given = trimmed(utf8(value.toString()));
        into = given.empty() ? std::nullopt : std::optional(given);
        return true;
    };
    if (!text("name", changes.name) || !text("email", changes.email) ||
        !removable("phone", changes.phone) || !removable("avatar", changes.avatar) ||
        !text("currentPassword", changes.currentPassword)) {
        return RouteReply::error(400, "Each value must be text");
    }
    // Read apart from the others because it stays a QString. Neither password is trimmed, so
    // spaces in them count.
    const QJsonValue newPassword = body.value(QLatin1String("newPassword"));
    if (!newPassword.isUndefined()) {
        if (!newPassword.isString()) {
            return RouteReply::error(400, "Each value must be text");
        }
        changes.newPassword = newPassword.toString();
    }
    if (!changes.name && !changes.email && !changes.phone && !changes.avatar &&
        !changes.newPassword) {
        return RouteReply::error(400, "Nothing to change");
    }
    if (changes.name) {
        changes.name = trimmed(*changes.name);
        if (changes.name->empty()) {
            return RouteReply::error(422, "Your name cannot be empty");
        }
    }
    if (changes.email) {
        changes.email = trimmed(*changes.email);
        // A light check of form: the first @ needs something on both sides, and no space may
        // remain after trimming. "a@b" passes; "@b" and "a@" do not.
        const auto at = changes.email->find('@');
        if (at == std::string::npos || at == 0 || at + 1 == changes.email->size() ||
            changes.email->find(' ') != std::string::npos) {
            return RouteReply::error(422, "That is not an e-mail address");
        }
    }
    // The outer test asks whether the key was sent, the inner one whether it holds a number; a
    // removal skips the check.
    if (changes.phone && *changes.phone) {
        std::string digits;
        for (const char c : **changes.phone) {
            if (std::isdigit(static_cast<unsigned char>(c))) {
                digits.push_back(c);
            } else if (std::string_view("+ ()-").find(c) == std::string_view::npos) {
                return RouteReply::error(422, "That is not a phone number");
            }
        }
        // A number that passes is stored as a plus sign and its digits, so "12 (34) 567-890"
        // becomes "+1234567890". This single form is what lets updateMe find a taken number by
        // plain equality.
        if (digits.size() < 8) {
            return RouteReply::error(422, "That is not a phone number");
        }
        *changes.phone = "+" + digits;
    }
    if (changes.avatar && *changes.avatar) {
        const std::string &address = **changes.avatar;
        // rfind with position 0 is a prefix test. It accepts a web address or a path starting with
        // a slash, in exactly this lower-case spelling.
        if (address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0 &&
            address.rfind("/", 0) != 0) {
            return RouteReply::error(422, "The picture must be given by its address");
        }
    }
    return std::nullopt;
}

// Reads and checks the body before taking the lock, then makes the checks that need the database,
// and only then writes. Every refusal comes before the transaction, so a refused request changes
// nothing.
RouteReply updateMe(Service &service, const RouteRequest &request) {
    Changes changes;
    if (auto refused = readChanges(request.body, changes)) {
        return *refused;
    }
    const std::string &staffId = request.caller->staff.id;
    auto lock = service.db.lock();
    auto &db = service.db;
    // Reads the record afresh for the password hash to check against, and to notice an account
    // that no longer exists.
    const auto current = staff_directory::byId(db, staffId);
    if (!current) {
        return RouteReply::error(401, "Unauthorized");
    }
    if (changes.newPassword) {
        // A missing current password is answered just like a wrong one. Other changes do not ask
        // for it.
        if (!changes.currentPassword ||
            !password::verify(*changes.currentPassword, current->passwordHash)) {
            return RouteReply::error(422, "Your current password is not right");
        }
        if (changes.newPassword->size() < 8) {
            return RouteReply::error(422, "The new password must be at least eight characters");
        }
    }
    if (changes.email) {
        // Ignores the case of ASCII letters, so two accounts cannot differ by that alone. Leaving
        // out the own id lets staff resend their address or change its case.
        auto taken = db.prepare("SELECT 1 FROM staff WHERE email = ? COLLATE NOCASE AND id <> ?");
        taken.bindAll(*changes.email, staffId);
        if (taken.step()) {
            return RouteReply::error(409, "That e-mail address belongs to another staff member");
        }
    }
    if (changes.phone && *changes.phone) {
        auto taken = db.prepare("SELECT 1 FROM staff WHERE phone = ? AND id <> ?");
        taken.bindAll(**changes.phone, staffId);
        if (taken.step()) {
            return RouteReply::error(409, "That phone number belongs to another staff member");
        }
    }

    // The lock has been held since before the uniqueness checks, so their results still stand for
    // other users of the same lock. All the updates below are committed as one.
    Transaction transaction(db);
    if (changes.name) {
        db.prepare("UPDATE staff SET name = ? WHERE id = ?").bindAll(*changes.name, staffId).run();
    }
    if (changes.email) {
        db.prepare("UPDATE staff SET email = ? WHERE id = ?")
            .bindAll(*changes.email, staffId)
            .run();
    }
    // Tests only the outer level, so a removal comes through here too and passes its empty inner
    // value to the same UPDATE.
    if (changes.phone) {
        db.prepare("UPDATE staff SET phone = ? WHERE id = ?")
            .bindAll(*changes.phone, staffId)
            .run();
    }
    if (changes.avatar) {
        db.prepare("UPDATE staff SET avatar = ? WHERE id = ?")
            .bindAll(*changes.avatar, staffId)
            .run();
    }
    if (changes.newPassword) {
        db.prepare("UPDATE staff SET password_hash = ? WHERE id = ?")
            .bindAll(password::hash(utf8(*changes.newPassword)), staffId)
            .run();
    }
    transaction.commit();

    // Read again so that the reply shows what was stored. Taking the value without a test relies
    // on the lock held since the record was found above.
    StaffRecord updated = *staff_directory::byId(db, staffId);
    // Shown with the role of the workspace the request acts in, as every reply does.
    updated.role = request.caller->staff.role;
    return RouteReply::json(QJsonObject{{"staff", updated.toJson()}});
}

} // namespace

// Each route acts on the caller's own account or workspace, so none of the paths carries an id.
RouteTable profileRoutes() {
    return {
        {"GET", "/api/staff/me", Body::None, staffMe},
        {"PATCH", "/api/staff/me", Body::JsonObject, updateMe},
        {"GET", "/api/workspaces", Body::None, listWorkspaces},
        {"GET", "/api/notification-prefs", Body::None, listPrefs},
        {"PUT", "/api/notification-prefs", Body::JsonObject, setPrefs},
    };
}

} // namespace palvio::devservice
