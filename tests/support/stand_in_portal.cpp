/*
 * Answers settings reads from a map over a private, named bus connection, which start() opens and
 * stop() closes. A test fills the map directly or through change(), which also signals the new
 * value.
 */
#include "support/stand_in_portal.h"

#include <QDBusConnection>

namespace palvio::test {

namespace {

const QString kConnection = QStringLiteral("stand-in-portal");

} // namespace

StandInPortal::~StandInPortal() {
    stop();
}

bool StandInPortal::start() {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
    // Set before the outcome is known, so that stop() still drops the connection when registering
    // the object or the name fails.
    m_started = true;
    return bus.isConnected() &&
           bus.registerObject(
               path, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           bus.registerService(service);
}

void StandInPortal::stop() {
    if (!m_started)
        return;
    m_started = false;
    QDBusConnection bus(kConnection);
    bus.unregisterService(service);
    bus.unregisterObject(path);
    QDBusConnection::disconnectFromBus(kConnection);
}

void StandInPortal::change(uint scheme) {
    // Stored before the signal goes out, so a client that reads the setting in response gets the
    // new value.
    values.insert(appearance + QStringLiteral(" color-scheme"), scheme);
    emit SettingChanged(appearance, QStringLiteral("color-scheme"), QDBusVariant(scheme));
}

QDBusVariant StandInPortal::Read(const QString &ns, const QString &key) {
    const QString name = ns + QLatin1Char(' ') + key;
    if (!values.contains(name)) {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        return {};
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(values.value(name))));
}

} // namespace palvio::test
