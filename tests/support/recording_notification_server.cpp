/*
 * Plays the desktop's notification server on the session bus and records what applications send to
 * it. start() opens a private connection, registers the object and claims the service name; from
 * then on QtDBus passes incoming calls to handleMessage(), which replies and stores each valid
 * Notify call with the D-Bus types of its hints. invokeAction() goes the other way and sends the
 * signals that a user's click would cause. A separate recorder listens for launcher entry updates
 * on a connection of its own. Both depend on a running event loop to receive messages.
 */
#include "support/recording_notification_server.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QUuid>

namespace palvio::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The hints map as sent, with the signature of each value: QtDBus would turn a byte and an
// integer into the same kind of number if it were left to convert the map by itself.
void readHints(const QDBusArgument &argument, QVariantMap &hints, QMap<QString, QString> &types) {
    // The begin and end calls have to match the wire layout, a map of string to variant. Both maps
    // get the same keys, so a hint's type can be looked up next to its value: a byte is listed as
    // "y", a 32-bit integer as "i".
    argument.beginMap();
    while (!argument.atEnd()) {
        QString key;
        QDBusVariant value;
        argument.beginMapEntry();
        argument >> key >> value;
        argument.endMapEntry();
        hints.insert(key, value.variant());
        types.insert(key, QString::fromLatin1(
                              QDBusMetaType::typeToSignature(QMetaType(value.variant().typeId()))));
    }
    argument.endMap();
}

} // namespace

// QtDBus hands out an existing connection when a name is used again, so the random part keeps two
// servers in one process apart.
RecordingNotificationServer::RecordingNotificationServer(QStringList capabilities)
    : m_capabilities(std::move(capabilities))
    , m_connectionName(QStringLiteral("notification-server-") + QUuid::createUuid().toString()) {}

RecordingNotificationServer::~RecordingNotificationServer() {
    stop();
}

bool RecordingNotificationServer::start() {
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!bus.isConnected()) {
        m_error = QStringLiteral("no session bus: ") + bus.lastError().message();
        return false;
    }
    // The object is in place before the name is claimed, so a client that sees the service appear
    // can call it at once.
    if (!bus.registerVirtualObject(kPath, this)) {
        m_error = QStringLiteral("the object path is taken");
        return false;
    }
    // Fails when the name already has an owner, for example the desktop's own notification server
    // on the same session bus.
    if (!bus.registerService(kService)) {
        m_error = QStringLiteral("another notification server runs: ") + bus.lastError().message();
        // stop() returns early while m_running is false, so the object has to be taken back here.
        bus.unregisterObject(kPath);
        return false;
    }
    m_running = true;
    return true;
}

void RecordingNotificationServer::stop() {
    if (!m_running)
        return;
    // Looks up the connection opened by start() by its name. The service name is released before
    // the object, the reverse of start(), so the name does not point at a missing object.
    QDBusConnection bus(m_connectionName);
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_running = false;
}

// The bus's own name for this connection, of the form ":1.42", as opposed to the service name it
// claims. It is empty when there is no connection.
QString RecordingNotificationServer::uniqueName() const {
    return QDBusConnection(m_connectionName).baseService();
}

// Sends the action first and the closing second, so a client still knows the notification when the
// action arrives. The id is not checked against the recorded ones.
void RecordingNotificationServer::invokeAction(uint id, const QString &key) {
    QDBusConnection bus(m_connectionName);
    QDBusMessage invoked =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    invoked << id << key;
    bus.send(invoked);
    QDBusMessage closed =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
    // The cast makes the reason an unsigned integer on the wire, as the signal's signature asks.
    // Reason 2 is "dismissed by the user" in the desktop notification specification.
    closed << id << uint(2);
    bus.send(closed);
}

// Only describes the interface to callers that introspect it. The argument types of Notify here
// have to agree with the signature that handleMessage() checks.
QString RecordingNotificationServer::introspect(const QString &path) const {
    if (path != kPath)
        return {};
    return QStringLiteral(
        "<interface name=\"org.freedesktop.Notifications\">"
        "<method name=\"GetCapabilities\"><arg direction=\"out\" type=\"as\"/></method>"
        "<method name=\"Notify\"><arg direction=\"in\" type=\"s\"/>"
        "<arg direction=\"in\" type=\"u\"/><arg direction=\"in\" type=\"s\"/>"
        "<arg direction=\"in\" type=\"s\"/><arg direction=\"in\" type=\"s\"/>"
        "<arg direction=\"in\" type=\"as\"/><arg direction=\"in\" type=\"a{sv}\"/>"
        "<arg direction=\"in\" type=\"i\"/><arg direction=\"out\" type=\"u\"/></method>"
        "<method name=\"CloseNotification\"><arg direction=\"in\" type=\"u\"/></method>"
        "<method name=\"GetServerInformation\"><arg direction=\"out\" type=\"s\"/>"
        "<arg direction=\"out\" type=\"s\"/><arg direction=\"out\" type=\"s\"/>"
        "<arg direction=\"out\" type=\"s\"/></method>"
        "<signal name=\"NotificationClosed\"><arg type=\"u\"/><arg type=\"u\"/></signal>"
        "<signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>"
        "</interface>");
}

bool RecordingNotificationServer::handleMessage(const QDBusMessage &message,
                                                const QDBusConnection &connection) {
    // False gives the message back to QtDBus, which handles standard interfaces such as
    // introspection itself. True means that the reply has been sent here.
    if (message.interface() != kInterface)
        return false;
    const QString member = message.member();
    if (member == QStringLiteral("GetCapabilities")) {
        ++m_capabilityRequests;
        // The QVariant wrapper makes the list one argument of type "as". The QVariantList in the
        // next reply is instead spread into four separate strings.
        connection.send(message.createReply(QVariant(m_capabilities)));
        return true;
    }
    if (member == QStringLiteral("GetServerInformation")) {
        connection.send(message.createReply(
            QVariantList{QStringLiteral("recording"), QStringLiteral("palvio tests"),
                         QStringLiteral("1"), QStringLiteral("1.2")}));
        return true;
    }
    // Only acknowledged; the recorded notifications stay in the list.
    if (member == QStringLiteral("CloseNotification")) {
        connection.send(message.createReply());
        return true;
    }
    if (member != QStringLiteral("Notify"))
        return false;
    const QList<QVariant> args = message.arguments();
    // Checked before args[0] to args[7] are read. The signature holds eight arguments (s, u, s, s,
    // s, as, a{sv}, i), and a client that sends a signed id in second place is refused. The error
    // text carries the signature that was received.
    if (message.signature() != QStringLiteral("susssasa{sv}i") || args.size() != 8) {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error."
                                                                "InvalidArgs"),
                                                 message.signature()));
        return true;
    }
    Notification n;
    n.appName = args[0].toString();
    n.replacesId = args[1].toUInt();
    n.appIcon = args[2].toString();
    n.summary = args[3].toString();
    n.body = args[4].toString();
    n.actions = args[5].toStringList();
    // QtDBus leaves a map of variants undecoded as a QDBusArgument, which is what lets readHints()
    // see the original types.
    readHints(args[6].value<QDBusArgument>(), n.hints, n.hintSignatures);
    n.expireTimeout = args[7].toInt();
    // A replacement keeps the id it names and uses up no new one. If m_nextId is 5, a new
    // notification gets 5, one that replaces 5 gets 5 again, and the next new one gets 6. The
    // replacement is added as a further record, so the earlier one stays visible to the test.
    n.id = n.replacesId != 0 ? n.replacesId : m_nextId++;
    m_notifications.append(n);
    connection.send(message.createReply(QVariant(n.id)));
    return true;
}

LauncherEntryRecorder::LauncherEntryRecorder()
    : m_connectionName(QStringLiteral("launcher-entry-") + QUuid::createUuid().toString()) {
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    // The empty service and path match any sender and any object path. m_listening stays false
    // without a session bus or when the subscription fails.
    m_listening =
        bus.isConnected() && bus.connect(QString(), QString(),
                                         QStringLiteral("com.canonical.Unity."
                                                        "LauncherEntry"),
                                         QStringLiteral("Update"), this,
                                         SLOT(onUpdate(QString, QVariantMap, QDBusMessage)));
}

LauncherEntryRecorder::~LauncherEntryRecorder() {
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void LauncherEntryRecorder::onUpdate(const QString &appUri, const QVariantMap &properties,
                                     const QDBusMessage &message) {
    // The signature is kept from the raw message because the converted map no longer shows how the
    // values were typed as a whole on the wire.
    m_updates.append({appUri, properties, message.signature()});
}

} // namespace palvio::test
