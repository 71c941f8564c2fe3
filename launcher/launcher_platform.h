#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

namespace palvio {

// What the launcher needs from the desktop it runs on: identifying the app to it, permission to
// notify, posting notifications, the launcher badge, and the user opening a notification. One
// implementation per desktop family; createLauncherPlatform() picks the one of this build.
class LauncherPlatform : public QObject {
    Q_OBJECT
public:
    // The name of the app's desktop entry ("palvio" for palvio.desktop); the desktop maps the
    // window, the notifications and the badge to the app through it.
    static inline const QString desktopEntry = QStringLiteral("palvio");

    struct Notification {
        QString title;
        QString body; // plain text, never markup
        // Empty: opening the notification tells the app nothing.
        QString conversationId;
    };

    using QObject::QObject;

    // Before the first window: tells the desktop which entry the app's windows belong to.
    virtual void identifyApplication() = 0;
    // True when the desktop will show the app's notifications. Never fails.
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Hands one notification to the desktop, always as a new one (it never replaces an earlier
    // one). Ends once the desktop has answered or given up; never fails.
    virtual QCoro::Task<> post(Notification notification) = 0;
    // Shows `count` on the launcher icon when it is 1 or more and hides it otherwise. Called on
    // the main thread.
    virtual void setBadge(qint64 count) = 0;

signals:
    // The user opened a notification that carries a conversation id.
    void notificationOpened(const QString &conversationId);
};

// The platform of this build, on the user's session.
std::unique_ptr<LauncherPlatform> createLauncherPlatform();

} // namespace palvio
