#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace palvio {

// The service's answer about builds. Only minimumBuild, storeUrl and message take part in the
// upgrade gate.
struct AppVersion {
    Q_GADGET
    Q_PROPERTY(int minimumBuild MEMBER minimumBuild)
    Q_PROPERTY(int latestBuild MEMBER latestBuild)
    Q_PROPERTY(QString storeUrl MEMBER storeUrl)
    Q_PROPERTY(QString message MEMBER message)
public:
    int minimumBuild = 0;
    int latestBuild = 0;
    QString storeUrl;
    QString message;

    static AppVersion fromJson(const QJsonObject &json);
    friend bool operator==(const AppVersion &, const AppVersion &) = default;
};

} // namespace palvio
