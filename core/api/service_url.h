#pragma once

#include <QString>
#include <optional>

namespace palvio {

// The service base URL is a deployment setting: PALVIO_SERVICE_URL, else the build's default.
// Plain http is accepted for loopback hosts only.
struct ServiceUrl {
    // The normalised base ("scheme://host[:port]" plus any path, no trailing slash), or nothing
    // with `why` set when the address is refused.
    static std::optional<QString> check(const QString &url, QString *why = nullptr);
    // The configured base URL; logs and gives nothing when it is refused.
    static std::optional<QString> fromEnvironment();
};

} // namespace palvio
