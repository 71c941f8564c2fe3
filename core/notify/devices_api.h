#pragma once

#include <QCoroTask>
#include <QString>

namespace palvio {

class ApiClient;

// Push registrations of this device. `kind` is "ALERT" or "VOIP". Registering raises
// SessionExpired on 401 and ApiException on any other refusal; unregistering only fails when the
// service cannot be reached.
class DevicesApi {
public:
    static QCoro::Task<> registerDevice(ApiClient *api, QString kind, QString token);
    static QCoro::Task<> unregisterDevice(ApiClient *api, QString token);
};

} // namespace palvio
