// The profile's service operations: the staff member's own record, businesses, devices and
// alert switches.

#include "core/profile/profile_api.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/records/json_readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace palvio {

namespace {

const QString kStaffMe = QStringLiteral("/api/staff/me");
const QString kDevices = QStringLiteral("/api/notifications/devices");
const QString kPrefs = QStringLiteral("/api/notification-prefs");

// The reply's staff member made current and cached; a reply without one keeps whom the client
// holds.
Staff adoptStaffOf(ApiClient *api, const QJsonObject &reply) {
    // An absent "staff" reads as undefined, so one isObject() test covers missing, null and
    // wrongly typed values.
    const QJsonValue staff = reply.value("staff"_L1);
    if (staff.isObject()) {
        api->adoptStaff(staff.toObject());
    }
    // Read back from the client, so the caller gets what the client now holds. The blank Staff
    // appears only when the client holds nobody.
    return api->staff().value_or(Staff{});
}

} // namespace

QCoro::Task<Staff> ProfileApi::profile(ApiClient *api) {
    const QJsonObject reply = co_await api->get(kStaffMe);
    co_return adoptStaffOf(api, reply);
}

QCoro::Task<Staff> ProfileApi::updateProfile(ApiClient *api, QJsonObject changes) {
    // exchange() hands back status and body, which lets this call choose its own error text.
    const ApiClient::Reply reply = co_await api->exchange(QByteArrayLiteral("PATCH"), kStaffMe,
                                                          changes, ApiClient::Headers::common);
    // Decoded before the status check because both outcomes need it: a refusal for its error text,
    // a success for its staff member.
    const QJsonObject decoded = ApiClient::decode(reply.body);
    if (reply.status >= 400) {
        throw ApiException(
            ApiClient::errorText(decoded).value_or(QStringLiteral("Those changes were not saved")),
            reply.status);
    }
    co_return adoptStaffOf(api, decoded);
}

QCoro::Task<Workspaces> ProfileApi::workspaces(ApiClient *api) {
    const ApiClient::Reply reply =
        co_await api->exchange(QByteArrayLiteral("GET"), QStringLiteral("/api/workspaces"),
                               std::nullopt, ApiClient::Headers::common);
    Workspaces result;
    // Leaves before the body is parsed, so an error page never reaches the JSON checks below and
    // cannot raise TransportError.
    if (reply.status != 200)
        co_return result;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    // Malformed JSON yields a null document, so this test catches it as well as a valid reply of
    // another shape, such as a bare array.
    if (!document.isObject())
        throw TransportError("the workspace list is not a JSON object");
    const QJsonObject object = document.object();
    const QJsonValue list = object.value("workspaces"_L1);
    // Absent and null are let through: toArray() then gives an empty array and the result simply
    // has no workspaces.
    if (!list.isUndefined() && !list.isNull() && !list.isArray())
        throw TransportError("the reply's \"workspaces\" is not a list");
    for (const QJsonValue &entry : list.toArray()) {
        // One bad entry fails the whole call and drops those already read, unlike the device and
        // alert lists, which skip such entries.
        if (!entry.isObject())
            throw TransportError("a workspace of the list is not an object");
        result.all.append(Workspace::fromJson(entry.toObject()));
    }
    const QJsonValue current = object.value("current"_L1);
    // `current` stays empty when the object or its slug is absent or null, so callers must handle
    // a list without a current workspace.
    if (current.isObject()) {
        const QJsonValue slug = current.toObject().value("slug"_L1);
        if (!slug.isUndefined() && !slug.isNull())
            result.current = json::rawString(slug);
    }
    co_return result;
}

QCoro::Task<QList<RegisteredDevice>> ProfileApi::devices(ApiClient *api) {
    const QJsonObject reply = co_await api->get(kDevices);
    QList<RegisteredDevice> devices;
    // A reply whose "devices" holds no objects gives an empty list, not an error.
    for (const QJsonObject &entry : json::objectsOf(reply.value("devices"_L1)))
        devices.append(RegisteredDevice::fromJson(entry));
    co_return devices;
}

QCoro::Task<> ProfileApi::revokeDevice(ApiClient *api, QString id) {
    // The id is the service's text: it goes into the query encoded, so "&", "#" or "=" in it
    // cannot name another parameter or cut the address short.
    const QString path =
        kDevices + QStringLiteral("?id=") + QString::fromLatin1(QUrl::toPercentEncoding(id));
    const ApiClient::Reply reply = co_await api->exchange(QByteArrayLiteral("DELETE"), path,
                                                          std::nullopt, ApiClient::Headers::common);
    // The body is not read, so the message is the same whatever reason the service gives.
    if (reply.status >= 400)
        throw ApiException(QStringLiteral("That device was not removed"), reply.status);
}

QCoro::Task<QList<NotificationType>> ProfileApi::notificationTypes(ApiClient *api) {
    const QJsonObject reply = co_await api->get(kPrefs);
    QList<NotificationType> types;
    for (const QJsonObject &entry : json::objectsOf(reply.value("types"_L1)))
        types.append(NotificationType::fromJson(entry));
    co_return types;
}

QCoro::Task<> ProfileApi::setNotificationType(ApiClient *api, QString key, bool enabled) {
    // The alert's key becomes the property name, so the body holds just the one switch being
    // changed, for example {"someKey": false}.
    QJsonObject body;
    body.insert(key, enabled);
    const ApiClient::Reply reply =
        co_await api->exchange(QByteArrayLiteral("PUT"), kPrefs, body, ApiClient::Headers::common);
    // Must come before the general check, which also matches 401 and would report an expired
    // session as an unsaved preference.
    if (reply.status == 401)
        throw SessionExpired();
    if (reply.status >= 400)
        throw ApiException(QStringLiteral("That preference was not saved"), reply.status);
}

} // namespace palvio
