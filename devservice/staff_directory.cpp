/*
 * Finds staff members and workspaces in the database and turns the rows into records and the
 * records into JSON. The staff lookups share one column list and one row reader, and differ only
 * in the clause they append. The two workspace lists share a reader too, which takes the role as
 * an optional fourth column. A sign-in identifier is treated as an e-mail address or a phone
 * number, depending on whether it contains "@", and is compared with that one column only. A
 * single lookup without a match gives an empty optional.
 */
#include "staff_directory.h"

#include "database.h"
#include "json_util.h"

#include <algorithm>
#include <cctype>

namespace palvio::devservice {

namespace {

// readStaff reads these columns by position, so the two must change together. The space at the end
// lets a clause be appended directly.
constexpr const char *kStaffColumns =
    "SELECT id, name, email, role, phone, avatar, password_hash FROM staff ";

// The statement must already stand on a row. The values follow the field order of StaffRecord;
// phone and avatar may be null.
StaffRecord readStaff(const Statement &stmt) {
    return StaffRecord{stmt.text(0),         stmt.text(1),         stmt.text(2), stmt.text(3),
                       stmt.optionalText(4), stmt.optionalText(5), stmt.text(6)};
}

std::string digitsOf(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits.push_back(c);
        }
    }
    return digits;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Pass `withRole` only for a query that selects a fourth column; otherwise the role stays empty.
std::vector<WorkspaceRecord> readWorkspaces(Statement &stmt, bool withRole) {
    std::vector<WorkspaceRecord> list;
    while (stmt.step()) {
        list.push_back(WorkspaceRecord{stmt.integer(0), stmt.text(1), stmt.text(2),
                                       withRole ? stmt.text(3) : std::string()});
    }
    return list;
}

} // namespace

QJsonObject WorkspaceRecord::toJson() const {
    return QJsonObject{{"slug", qstr(slug)}, {"name", qstr(name)}, {"role", qstr(role)}};
}

// The password hash is left out and must stay out, since this object goes into replies.
QJsonObject StaffRecord::toJson() const {
    return QJsonObject{
        {"id", qstr(id)},     {"name", qstr(name)},           {"email", qstr(email)},
        {"role", qstr(role)}, {"phone", optionalJson(phone)}, {"avatar", optionalJson(avatar)}};
}

namespace staff_directory {

std::optional<StaffRecord> byIdentifier(Database &db, std::string_view identifier) {
    const std::string text = trimmed(identifier);
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.find('@') != std::string::npos) {
        auto stmt = db.prepare(std::string(kStaffColumns) + "WHERE email = ? COLLATE NOCASE");
        stmt.bind(1, text);
        if (stmt.step()) {
            return readStaff(stmt);
        }
        return std::nullopt;
    }
    // Only a whole international number counts; a local number without the country code
    // is the app's business to complete before it asks.
    const std::string digits = digitsOf(text);
    // "+968 9000 0001" has 11 digits and passes. "9000 001" has only 7 and is refused, and so is
    // any text with a letter in it, however many digits it has.
    if (digits.size() < 8 || text.find_first_not_of("+0123456789 ()-") != std::string::npos) {
        return std::nullopt;
    }
    auto stmt = db.prepare(std::string(kStaffColumns) + "WHERE phone = ?");
    // The plus sign is put back whether or not it was typed, so "968 9000 0001" finds the same
    // row. This needs phones to be stored as a plus sign and digits, without spaces.
    stmt.bind(1, "+" + digits);
    if (stmt.step()) {
        return readStaff(stmt);
    }
    return std::nullopt;
}

std::optional<StaffRecord> byId(Database &db, const std::string &id) {
    auto stmt = db.prepare(std::string(kStaffColumns) + "WHERE id = ?");
    stmt.bind(1, id);
    if (stmt.step()) {
        return readStaff(stmt);
    }
    return std::nullopt;
}

std::vector<StaffRecord> all(Database &db) {
    auto stmt = db.prepare(std::string(kStaffColumns) + "ORDER BY position");
    std::vector<StaffRecord> list;
    while (stmt.step()) {
        list.push_back(readStaff(stmt));
    }
    return list;
}

std::vector<WorkspaceRecord> workspacesOf(Database &db, const std::string &staffId) {
    auto stmt = db.prepare("SELECT w.id, w.slug, w.name, COALESCE(r.role, s.role) "
                           "FROM workspaces w "
                           "JOIN memberships m ON m.workspace_id = w.id "
                           "JOIN staff s ON s.id = m.staff_id "
                           "LEFT JOIN membership_roles r "
                           "  ON r.staff_id = m.staff_id AND r.workspace_id = w.id "
                           "WHERE m.staff_id = ? ORDER BY w.id");
    // The left join keeps workspaces without a row in membership_roles; COALESCE then falls back
    // to the staff member's own role. An inner join would drop those workspaces from the list.
    stmt.bind(1, staffId);
    return readWorkspaces(stmt, true);
}

std::vector<WorkspaceRecord> allWorkspaces(Database &db) {
    auto stmt = db.prepare("SELECT id, slug, name FROM workspaces ORDER BY id");
    return readWorkspaces(stmt, false);
}

} // namespace staff_directory

} // namespace palvio::devservice
