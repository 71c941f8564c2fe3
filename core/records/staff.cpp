/*
 * Reads a staff member from JSON and answers role questions by comparing the role text, with
 * higher roles folded into lower ones through calls between the predicates.
 */
#include "core/records/staff.h"

#include "core/records/json_readers.h"

using namespace Qt::StringLiterals;

namespace palvio {

Staff Staff::fromJson(const QJsonObject &json) {
    Staff staff;
    staff.id = json::string(json.value("id"_L1));
    staff.name = json::string(json.value("name"_L1), staff.name);
    staff.email = json::string(json.value("email"_L1));
    staff.role = json::string(json.value("role"_L1), staff.role);
    staff.phone = json::optionalString(json.value("phone"_L1));
    staff.avatar = json::optionalString(json.value("avatar"_L1));
    return staff;
}

bool Staff::isOwner() const {
    return upperEquals(role, "OWNER"_L1);
}
bool Staff::isAdmin() const {
    return upperEquals(role, "ADMIN"_L1) || isOwner();
}
bool Staff::isAgent() const {
    return upperEquals(role, "AGENT"_L1) || isAdmin();
}
bool Staff::isFinance() const {
    return upperEquals(role, "FINANCE"_L1) || isAdmin();
}
// Matches the one role alone: sending messages and adding notes are allowed by negating this, so a
// wider match would take those rights from other roles.
bool Staff::isViewer() const {
    return upperEquals(role, "VIEWER"_L1);
}

} // namespace palvio
