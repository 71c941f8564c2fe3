#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace palvio::test {

// A notification server that speaks the desktop notifications protocol (org.freedesktop),
// for tests: it owns org.freedesktop.Notifications on the session bus through a connection of
// its own, records every Notify call, and lets a test play the user opening a notification.
// It lives in the test's thread, so a client that made a blocking call to it would stall until
// its timeout: the tests then fail on time.
class RecordingNotificationServer : public QDBusVirtualObject {
    Q_OBJECT
public:
    struct Notification {
        uint id = 0;
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        // The D-Bus signature of the hint values, by hint name ("y" for a byte).
        QMap<QString, QString> hintSignatures;
    };

    explicit RecordingNotificationServer(QStringList capabilities = {"actions", "body",
                                                                     "body-markup", "sound"});
    ~RecordingNotificationServer() override;

    // Connects and takes the service name; false with the reason in `error()` when it cannot.
    bool start();
    // Gives up the name and leaves the bus, as a server that crashes or is replaced.
    void stop();
    bool running() const { return m_running; }
    QString error() const { return m_error; }
    QString uniqueName() const;

    const QList<Notification> &notifications() const { return m_notifications; }
    int capabilityRequests() const { return m_capabilityRequests; }

    // The user opens notification `id` through the action `key`: ActionInvoked, and then the
    // notification closes (reason 2, dismissed by the user), as servers do.
    void invokeAction(uint id, const QString &key = QStringLiteral("default"));

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QStringList m_capabilities;
    QString m_connectionName;
    QString m_error;
    bool m_running = false;
    uint m_nextId = 1;
    int m_capabilityRequests = 0;
    QList<Notification> m_notifications;
};

// Records the launcher-badge signals (com.canonical.Unity.LauncherEntry.Update) on the session
// bus, whoever sends them.
class LauncherEntryRecorder : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString appUri;
        QVariantMap properties;
        QString signature; // of the whole signal
    };

    LauncherEntryRecorder();
    ~LauncherEntryRecorder() override;
    bool listening() const { return m_listening; }
    const QList<Update> &updates() const { return m_updates; }
    void clear() { m_updates.clear(); }

private slots:
    void onUpdate(const QString &appUri, const QVariantMap &properties,
                  const QDBusMessage &message);

private:
    QString m_connectionName;
    bool m_listening = false;
    QList<Update> m_updates;
};

} // namespace palvio::test
