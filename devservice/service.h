#pragma once

#include "auth.h"
#include "database.h"
#include "faults.h"
#include "options.h"
#include "request_log.h"

#include <mutex>
#include <string>

namespace palvio::devservice {

// What GET /api/app-version answers; the control interface changes it.
struct AppVersion {
    int minimumBuild = 0;
    int latestBuild = 0;
    std::string storeUrl;
    std::string message;
};

class AppVersionSetting {
public:
    AppVersion get() {
        std::lock_guard guard(m_mutex);
        return m_value;
    }
    void set(const AppVersion &value) {
        std::lock_guard guard(m_mutex);
        m_value = value;
    }

private:
    std::mutex m_mutex;
    AppVersion m_value;
};

// Everything a route handler may use. One instance lives for the whole run; each member
// guards itself, and the database is used under its lock.
struct Service {
    explicit Service(Options opts)
        : options(std::move(opts)) {}

    const Options options;
    Database db;
    OtpBook otps;
    FaultQueue faults;
    RequestLog requests;
    AppVersionSetting appVersion;
};

} // namespace palvio::devservice
