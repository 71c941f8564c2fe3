#pragma once

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvio::devservice {

class Database;

struct StaffRecord {
    std::string id;
    std::string name;
    std::string email;
    std::string role;
    std::optional<std::string> phone;
    std::optional<std::string> avatar;
    std::string passwordHash;

    // The "staff" object of the sign-in replies.
    QJsonObject toJson() const;
};

struct WorkspaceRecord {
    int64_t id = 0;
    std::string slug;
    std::string name;
    // The staff member's role there (workspacesOf only): their own role unless the workspace
    // gives them another.
    std::string role;

    // {"slug", "name", "role"}.
    QJsonObject toJson() const;
};

// Read side of staff and workspaces. Callers hold the database lock.
namespace staff_directory {

// An identifier is an e-mail address (any letter case) or a phone number; a phone matches
// when its digits equal the stored number's digits, so "+968 9000 0001" finds +96890000001.
std::optional<StaffRecord> byIdentifier(Database &db, std::string_view identifier);
std::optional<StaffRecord> byId(Database &db, const std::string &id);
std::vector<StaffRecord> all(Database &db);

// The staff member's workspaces, first workspace first, each with the member's role there.
std::vector<WorkspaceRecord> workspacesOf(Database &db, const std::string &staffId);
std::vector<WorkspaceRecord> allWorkspaces(Database &db);

} // namespace staff_directory

} // namespace palvio::devservice
