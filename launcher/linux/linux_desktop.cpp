#include "linux/linux_desktop.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcDesktop, "palvio.launcher.desktop")

namespace palvio {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

const QString kBadgeInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kBadgePath = QStringLiteral("/app/palvio/Inbox");

// Notifications a user may still open; older ones are forgotten (their clicks do nothing).
constexpr qsizetype kOpenableLimit = 200;

QString appUri() {
    return QStringLiteral("application://") + LauncherPlatform::desktopEntry +
           QStringLiteral(".desktop");
}

} // namespace

LinuxDesktop::LinuxDesktop(QDBusConnection bus)
    : LinuxDesktop(std::move(bus), Options{}) {}

LinuxDesktop::LinuxDesktop(QDBusConnection bus, Options options)
    : m_bus(std::move(bus))
    , m_options(options) {
    // No sender is named: naming the well-known service would make QtDBus look up its owner
    // with a blocking call. Clicks are matched to the sender of the notification instead.
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

LinuxDesktop::~LinuxDesktop() {
    m_bus.disconnect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_bus.disconnect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

void LinuxDesktop::identifyApplication() {
    // Wayland takes the app id, and X11 desktops the window class, from these names; the
    // desktop entry installed by the run script declares the same.
    QGuiApplication::setDesktopFileName(desktopEntry);
}

QString LinuxDesktop::bodyFor(const QString &text, bool serverRendersMarkup) {
    if (!serverRendersMarkup)
        return text;
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            escaped += QLatin1String("&amp;");
            break;
        case '<':
            escaped += QLatin1String("&lt;");
            break;
        case '>':
            escaped += QLatin1String("&gt;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QCoro::Task<bool> LinuxDesktop::probeServer() {
    QPointer<LinuxDesktop> self(this);
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    const QDBusPendingCall pending = m_bus.asyncCall(call, int(m_options.callTimeout.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCDebug(lcDesktop) << "no notification server:" << reply.errorName();
        co_return false;
    }
    if (self) {
        const QStringList capabilities = reply.arguments().value(0).toStringList();
        m_markup = capabilities.contains(QStringLiteral("body-markup"));
    }
    co_return true;
}

QCoro::Task<bool> LinuxDesktop::requestPermission() {
    // The desktop has no per-app consent: a running notification server is the permission.
    const bool answered = co_await probeServer();
    co_return answered;
}

QCoro::Task<> LinuxDesktop::post(Notification notification) {
    QPointer<LinuxDesktop> self(this);
    // The server may have changed since the last look (or nobody looked yet): its markup
    // support decides how the body is written.
    const bool answered = co_await probeServer();
    if (!self || !answered)
        co_return;

    const bool openable = !notification.conversationId.isEmpty();
    QStringList actions;
    if (openable)
        actions << kDefaultAction << QStringLiteral("Open");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1))); // normal

    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("PalVio") // app name
         << uint(0)                  // replaces nothing: every message is its own notification
         << desktopEntry             // icon, by the name the desktop entry installs
         << notification.title << bodyFor(notification.body, m_markup) << actions << hints
         << int(-1); // the server's own display time
    const QDBusPendingCall pending = m_bus.asyncCall(call, int(m_options.callTimeout.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCDebug(lcDesktop) << "notification not shown:" << reply.errorName()
                           << reply.errorMessage();
        co_return;
    }
    if (self && openable)
        remember({reply.service(), reply.arguments().value(0).toUInt()},
                 notification.conversationId);
}

void LinuxDesktop::remember(const Shown &shown, const QString &conversationId) {
    if (!m_openable.contains(shown))
        m_order.enqueue(shown);
    m_openable.insert(shown, conversationId);
    while (m_order.size() > kOpenableLimit)
        m_openable.remove(m_order.dequeue());
}

void LinuxDesktop::onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message) {
    if (actionKey != kDefaultAction)
        return;
    const auto found = m_openable.constFind({message.service(), id});
    if (found == m_openable.constEnd())
        return; // another app's notification, or one of ours without a conversation
    emit notificationOpened(found.value());
}

void LinuxDesktop::onNotificationClosed(uint id, uint, const QDBusMessage &message) {
    const Shown shown{message.service(), id};
    if (m_openable.remove(shown) > 0)
        m_order.removeOne(shown);
}

void LinuxDesktop::setBadge(qint64 count) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kBadgePath, kBadgeInterface, QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue(qMax<qint64>(count, 0)));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    signal << appUri() << properties;
    // Signals are sent, never waited for.
    if (!m_bus.send(signal))
        qCDebug(lcDesktop) << "badge not sent:" << m_bus.lastError().message();
}

std::unique_ptr<LauncherPlatform> createLauncherPlatform() {
    return std::make_unique<LinuxDesktop>();
}

} // namespace palvio
