/*
 * Turns the service's JSON into workspace, device and alert records, and builds the permission
 * rows shown for a role. The fromJson functions do not reject incomplete objects; absent fields
 * fall back to defaults. The permission rows come from one fixed table, which pairs each text with
 * a Staff predicate.
 */
#include "core/profile/profile_records.h"

#include "core/records/json_readers.h"
#include "core/records/staff.h"

using namespace Qt::StringLiterals;

namespace palvio {

namespace {

// The text form of a value without cleaning; "" when absent.
QString plainText(const QJsonValue &value) {
    return json::rawString(value);
}

} // namespace

Workspace Workspace::fromJson(const QJsonObject &json) {
    Workspace workspace;
    workspace.slug = plainText(json.value("slug"_L1));
    workspace.name = plainText(json.value("name"_L1));
    workspace.role = plainText(json.value("role"_L1));
    return workspace;
}

RegisteredDevice RegisteredDevice::fromJson(const QJsonObject &json) {
    RegisteredDevice device;
    device.id = json::string(json.value("id"_L1));
    device.token = json::string(json.value("token"_L1));
    // Passes the field's own initial value as the fallback, so the defaults are stated once, in
    // the struct.
    device.platform = json::string(json.value("platform"_L1), device.platform);
    device.kind = json::string(json.value("kind"_L1), device.kind);
    // With the current time as fallback, reading the same JSON twice can give two different times.
    device.lastSeenAt =
        json::date(json.value("lastSeenAt"_L1)).value_or(QDateTime::currentDateTime());
    return device;
}

NotificationType NotificationType::fromJson(const QJsonObject &json) {
    NotificationType type;
    type.key = plainText(json.value("key"_L1));
    type.label = json::string(json.value("label"_L1), type.label);
    type.description = json::string(json.value("description"_L1));
    type.enabled = json::trueUnlessFalse(json.value("enabled"_L1));
    return type;
}

namespace role_permissions {

namespace {

// Holds a pointer to a Staff member function, so a permission follows the same rule as the rest of
// the app that calls it.
struct Row {
    const char *text;
    bool (Staff::*predicate)() const;
};

const Row kRows[] = {
    {"Chat Messages & Voice Notes", &Staff::canSendMessages},
    {"Generate AmwalPay Payment Links", &Staff::canGeneratePayments},
    {"Manage Customer CRM Tags", &Staff::canEditCustomerTags},
    {"Add Internal Staff Notes", &Staff::canAddPrivateNotes},
    {"Toggle AI Bot & Automations", &Staff::isAdmin},
};

} // namespace

QList<RolePermission> forRole(const QString &role) {
    // A temporary Staff with only its role filled in; the predicates see defaults for everything
    // else. Upper-casing makes "admin" and "ADMIN" give the same rows.
    Staff staff;
    staff.role = role.toUpper();
    QList<RolePermission> rows;
    for (const Row &row : kRows)
        rows.append({QString::fromUtf8(row.text), (staff.*row.predicate)()});
    return rows;
}

QList<RolePermission> noneGranted() {
    QList<RolePermission> rows;
    // Walks the same table as forRole(), so texts and order match and only the grants differ.
    for (const Row &row : kRows)
        rows.append({QString::fromUtf8(row.text), false});
    return rows;
}

} // namespace role_permissions

} // namespace palvio
