#pragma once

#include <QString>

namespace palvio {

// What the installed app knows about itself.
struct PackageInfo {
    QString version;
    QString buildNumber; // as the platform reports it; may not be a number

    // The values this build was made with.
    static PackageInfo current() {
        return {QStringLiteral(PALVIO_VERSION), QStringLiteral(PALVIO_BUILD_NUMBER)};
    }

    // The build number as an integer; 0 when unknown or not a number.
    int build() const {
        bool ok = false;
        const int n = buildNumber.trimmed().toInt(&ok);
        return ok && n > 0 ? n : 0;
    }
};

} // namespace palvio
