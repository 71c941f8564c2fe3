#pragma once

#include "core/notify/method_channel.h"

#include <QObject>
#include <QPointer>

namespace palvio {

class LauncherPlatform;

// The launcher's end of the "app.palvio.inbox/push" channel: answers the app's calls through the
// desktop platform and tells the app when the user opens one of its notifications. Malformed
// arguments never fail a call: they are answered as documented at answer().
class NativeBridge : public QObject {
    Q_OBJECT
public:
    // Installs the handler on `channel`; both must outlive the bridge's use of them.
    NativeBridge(MethodChannel &channel, LauncherPlatform &platform, QObject *parent = nullptr);
    ~NativeBridge() override;

    //  "register"         -> "granted" when the desktop shows notifications, else absent
    //  "showNotification" -> true once the desktop had the notification; absent when the
    //                        argument is not a map
    //  "badge"            -> true; a missing or non-integer "count" changes nothing
    //  "registerVoip"     -> absent: no VoIP push here
    //  anything else      -> not implemented
    QCoro::Task<ChannelReply> answer(QString method, QVariant argument);

private:
    void openConversation(const QString &conversationId);

    QPointer<MethodChannel> m_channel;
    QPointer<LauncherPlatform> m_platform;
};

} // namespace palvio
