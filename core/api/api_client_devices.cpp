// Push registrations: the service alerts the devices registered here.

#include "core/api/api_client.h"

namespace palvio {

namespace {

const QString kDevices = QStringLiteral("/api/notifications/devices");
// Every registration goes to the service's one push gateway, whatever desktop it came from.
const QString kPlatform = QStringLiteral("IOS");

} // namespace

QCoro::Task<> ApiClient::registerDevice(QString kind, QString token) {
    QJsonObject body;
    body.insert(QStringLiteral("token"), token);
    body.insert(QStringLiteral("platform"), kPlatform);
    body.insert(QStringLiteral("kind"), kind);
    // Only the status matters; the reply body is not read.
    const Reply reply = co_await exchange(QByteArrayLiteral("POST"), kDevices, body,
                                          Headers::common, std::nullopt, /*statusOnly=*/true);
    if (reply.status == 401)
        throw SessionExpired();
    if (reply.status >= 400)
        throw ApiException(QStringLiteral("This device could not be registered for notifications"));
}

QCoro::Task<> ApiClient::unregisterDevice(QString token) {
    // Tokens are hexadecimal text: nothing in them needs escaping. Whatever the service answers,
    // the device is done with this registration.
    const Reply reply =
        co_await exchange(QByteArrayLiteral("DELETE"), kDevices + QStringLiteral("?token=") + token,
                          std::nullopt, Headers::common, std::nullopt, /*statusOnly=*/true);
    Q_UNUSED(reply);
}

} // namespace palvio
