#pragma once

#include "core/notify/method_channel.h"

#include <QObject>
#include <QPointer>

class QSettings;

namespace palvio {

class LauncherPlatform;

// The launcher's end of the "app.palvio.inbox/push" channel: answers the app's calls through the
// desktop platform and tells the app when the user opens one of its notifications. Malformed
// arguments never fail a call: they are answered as documented at answer().
class NativeBridge : public QObject {
    Q_OBJECT
public:
    // Installs the handler on `channel`; both must outlive the bridge's use of them.
    // `deviceToken` names this installation to the service's device list in place of a remote
    // push token, which this desktop has none of (see deviceTokenFrom()); empty registers
    // nothing.
    NativeBridge(MethodChannel &channel, LauncherPlatform &platform, QString deviceToken = {},
                 QObject *parent = nullptr);
    ~NativeBridge() override;

    //  "register"         -> the device token when the desktop shows notifications ("granted"
    //                        when the bridge has none), else absent
    //  "showNotification" -> true once the desktop had the notification; absent when the
    //                        argument is not a map
    //  "badge"            -> true; a missing or non-integer "count" changes nothing
    //  "registerVoip"     -> absent: no VoIP push here
    //  anything else      -> not implemented
    QCoro::Task<ChannelReply> answer(QString method, QVariant argument);

    // The installation's device token kept in `settings` under "push/deviceToken", made on
    // first use: 64 lower-case hex digits from the system's random source, the shape of a
    // remote push token. It stays the same across starts, so the service lists this computer
    // once, and sign-out removes it as any other registration.
    static QString deviceTokenFrom(QSettings &settings);

private:
    void openConversation(const QString &conversationId);

    QPointer<MethodChannel> m_channel;
    QPointer<LauncherPlatform> m_platform;
    QString m_deviceToken;
};

} // namespace palvio
