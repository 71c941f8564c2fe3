#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace palvio {

// One business the staff member belongs to. The slug names it in the workspace header; `role` is
// the staff member's role there. Values are the text form of the JSON value, not cleaned.
struct Workspace {
    QString slug;
    QString name;
    QString role;

    static Workspace fromJson(const QJsonObject &json);
    bool operator==(const Workspace &other) const = default;
};

// The staff member's businesses as the service lists them, and the one it takes as current
// when a request names none.
struct Workspaces {
    QList<Workspace> all;
    std::optional<QString> current;
};

// A device registered for alerts ("ALERT") or calls ("VOIP"). An absent or unreadable
// "lastSeenAt" reads as the moment of reading. `token` is the registered token when the service
// tells it ("" otherwise): how the app knows its own registrations in the list.
struct RegisteredDevice {
    QString id;
    QString token;
    QString platform = QStringLiteral("IOS");
    QString kind = QStringLiteral("ALERT");
    QDateTime lastSeenAt;

    static RegisteredDevice fromJson(const QJsonObject &json);
    bool isCalls() const { return kind == QLatin1String("VOIP"); }
};

// One kind of alert of the workspace, switched on unless "enabled" is exactly false.
struct NotificationType {
    QString key;
    QString label = QStringLiteral("Alert");
    QString description;
    bool enabled = true;

    static NotificationType fromJson(const QJsonObject &json);
    NotificationType withEnabled(bool value) const {
        NotificationType copy = *this;
        copy.enabled = value;
        return copy;
    }
    bool operator==(const NotificationType &other) const = default;
};

// What a role may do, as the role sheet lists it: five rows in a fixed order, each granted by
// one of the staff role predicates evaluated on the upper-cased role text.
struct RolePermission {
    QString text;
    bool granted = false;
    bool operator==(const RolePermission &other) const = default;
};

namespace role_permissions {
// The rows for `role`; an unknown role is granted only the two rows every non-viewer has.
QList<RolePermission> forRole(const QString &role);
// Every row not granted: the sheet with no staff member loaded.
QList<RolePermission> noneGranted();
} // namespace role_permissions

} // namespace palvio
