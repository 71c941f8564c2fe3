// Push registrations: the service alerts the devices registered here.

#include "core/notify/devices_api.h"

#include "core/api/api_client.h"

namespace palvio {

namespace {

const QString kDevices = QStringLiteral("/api/notifications/devices");
// Every registration goes to the service's one push gateway, whatever desktop it came from.
const QString kPlatform = QStringLiteral("IOS");

} // namespace

QCoro::Task<> DevicesApi::registerDevice(ApiClient *api, QString kind, QString token) {
    QJsonObject body;
    body.insert(QStringLiteral("token"), token);
    body.insert(QStringLiteral("platform"), kPlatform);
    body.insert(QStringLiteral("kind"), kind);
    // Only the status matters; the reply body is not read.
    const ApiClient::Reply reply =
        co_await api->exchange(QByteArrayLiteral("POST"), kDevices, body,
                               ApiClient::Headers::common, std::nullopt, /*statusOnly=*/true);
    if (reply.status == 401)
        throw SessionExpired();
    if (reply.status >= 400)
        throw ApiException(QStringLiteral("This device could not be registered for notifications"));
}

QCoro::Task<> DevicesApi::unregisterDevice(ApiClient *api, QString token) {
    // Tokens are hexadecimal text: nothing in them needs escaping. Whatever the service answers,
    // the device is done with this registration.
    const ApiClient::Reply reply = co_await api->exchange(
        QByteArrayLiteral("DELETE"), kDevices + QStringLiteral("?token=") + token, std::nullopt,
        ApiClient::Headers::common, std::nullopt, /*statusOnly=*/true);
    Q_UNUSED(reply);
}

} // namespace palvio
