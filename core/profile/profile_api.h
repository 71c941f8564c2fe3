#pragma once

#include "core/profile/profile_records.h"
#include "core/records/staff.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace palvio {

class ApiClient;

// The signed-in staff member's own account, businesses, devices and alert switches, over the
// app's one client. Each call takes the client it talks through.
class ProfileApi {
public:
    // GET /api/staff/me by the shared read. The reply's "staff" becomes the client's current
    // staff member and is cached for the next start. A reply without a "staff" object keeps the
    // staff member already held (and gives it): an empty object would otherwise replace them
    // with a nameless AGENT of no id, in memory and in the stored session.
    static QCoro::Task<Staff> profile(ApiClient *api);
    // PATCH /api/staff/me with `changes` as the body ({"name", "email", "phone"},
    // {"currentPassword", "newPassword"} or {"avatar"}). Any status of 400 or more, 401 included,
    // fails with ApiException carrying the service's "error", else "Those changes were not
    // saved". On success as profile(): the reply's "staff" becomes current and is cached, and a
    // reply without one keeps the staff member already held.
    static QCoro::Task<Staff> updateProfile(ApiClient *api, QJsonObject changes);
    // GET /api/workspaces. Any status but 200 gives no workspace and no current one, without
    // failing. A 200 reply that is not a JSON object, a "workspaces" that is not a list, or an
    // entry that is not an object fails with TransportError.
    static QCoro::Task<Workspaces> workspaces(ApiClient *api);
    // GET /api/notifications/devices by the shared read; entries that are not objects are left
    // out.
    static QCoro::Task<QList<RegisteredDevice>> devices(ApiClient *api);
    // DELETE /api/notifications/devices?id=<id, encoded as a query value>. Below 400 is
    // success; anything else fails with ApiException "That device was not removed".
    static QCoro::Task<> revokeDevice(ApiClient *api, QString id);
    // GET /api/notification-prefs by the shared read ("types"; non-objects left out).
    static QCoro::Task<QList<NotificationType>> notificationTypes(ApiClient *api);
    // PUT /api/notification-prefs with {key: enabled}. 401 fails with SessionExpired, any other
    // status of 400 or more with ApiException "That preference was not saved".
    static QCoro::Task<> setNotificationType(ApiClient *api, QString key, bool enabled);
};

} // namespace palvio
