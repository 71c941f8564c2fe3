#include "core/realtime/network_watch.h"

#include <QLoggingCategory>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcRealtime)

namespace palvio {

namespace {

const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");

bool reachable(QNetworkInformation::Reachability reachability) {
    using R = QNetworkInformation::Reachability;
    return reachability == R::Local || reachability == R::Site || reachability == R::Online;
}

} // namespace

NetworkWatch::NetworkWatch(QObject *parent)
    : NetworkWatch(true, std::nullopt, parent) {
    m_systemSleep = true;
}

NetworkWatch::NetworkWatch(bool networkInformation, std::optional<QDBusConnection> sleepBus,
                           QObject *parent)
    : QObject(parent) {
    // From the event loop: loading a network information backend asks the system bus whether
    // a network manager runs, and an object under construction should not wait for that.
    QTimer::singleShot(0, this, [this, networkInformation, sleepBus] {
        if (networkInformation)
            followNetworkInformation();
        if (sleepBus)
            followSleep(*sleepBus);
        else if (m_systemSleep)
            followSleep(QDBusConnection::systemBus());
    });
}

void NetworkWatch::followNetworkInformation() {
    // Loaded once per process; later calls find it loaded. None may load at all (no network
    // manager running), and then there is nothing to follow.
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCDebug(lcRealtime) << "[Realtime] no network information backend; reconnects follow "
                               "the retry schedule only";
        return;
    }
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info->supports(QNetworkInformation::Feature::Reachability))
        return;
    m_reachability = info->reachability();
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            &NetworkWatch::reachabilityChanged);
}

void NetworkWatch::followSleep(QDBusConnection bus) {
    if (!bus.isConnected())
        return;
    // No service name: naming logind would make Qt look up its owner with a blocking call.
    // The path and interface are logind's own, so nothing else sends this signal.
    bus.connect(QString(), kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
}

void NetworkWatch::onPrepareForSleep(bool sleeping) {
    prepareForSleep(sleeping);
}

void NetworkWatch::reachabilityChanged(QNetworkInformation::Reachability reachability) {
    const bool cameBack = !reachable(m_reachability) && reachable(reachability) &&
                          m_reachability != QNetworkInformation::Reachability::Unknown;
    m_reachability = reachability;
    if (cameBack) {
        qCDebug(lcRealtime) << "[Realtime] the network is back";
        emit resumed();
    }
}

void NetworkWatch::prepareForSleep(bool sleeping) {
    // True just before the machine sleeps, false once it has woken.
    if (sleeping)
        return;
    qCDebug(lcRealtime) << "[Realtime] the machine woke from sleep";
    emit resumed();
}

} // namespace palvio
