#pragma once

#include "launcher_platform.h"

#include <QDBusConnection>
#include <QHash>
#include <QPair>
#include <QQueue>
#include <chrono>

class QDBusMessage;

namespace palvio {

// The launcher on a freedesktop desktop: notifications through the org.freedesktop.Notifications
// service and the launcher badge through the com.canonical.Unity.LauncherEntry signal, both on
// the session bus.
//
// Every D-Bus call is asynchronous. The notification server may live anywhere, even in this
// thread; a blocking call would then wait out its whole timeout with the window frozen.
class LinuxDesktop final : public LauncherPlatform {
    Q_OBJECT
public:
    struct Options {
        // How long a call to the notification server may take before it counts as unanswered.
        std::chrono::milliseconds callTimeout{5000};
    };

    explicit LinuxDesktop(QDBusConnection bus = QDBusConnection::sessionBus());
    LinuxDesktop(QDBusConnection bus, Options options);
    ~LinuxDesktop() override;

    void identifyApplication() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<> post(Notification notification) override;
    void setBadge(qint64 count) override;

    // The body as the server will show it: servers that render markup get customer text with
    // its markup characters escaped, so that "<b>" is shown as typed and never interpreted.
    static QString bodyFor(const QString &text, bool serverRendersMarkup);

private slots:
    void onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage &message);

private:
    // Asks the server for its capabilities; false when no server answers.
    QCoro::Task<bool> probeServer();

    // Notifications are numbered by the server that showed them; a server that went away and
    // came back may reuse numbers, so its unique bus name is part of the key.
    using Shown = QPair<QString, uint>;
    void remember(const Shown &shown, const QString &conversationId);

    QDBusConnection m_bus;
    Options m_options;
    bool m_markup = false;
    // Conversation ids of the notifications that can still be opened, oldest first.
    QHash<Shown, QString> m_openable;
    QQueue<Shown> m_order;
};

} // namespace palvio
