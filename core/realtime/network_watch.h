#pragma once

#include <QDBusConnection>
#include <QNetworkInformation>
#include <QObject>
#include <optional>

namespace palvio {

// Tells when a stream that is down, or waiting out its back-off, is worth opening again at
// once: the network came back, or the machine woke from sleep (a stream held across sleep is
// most likely dead, whatever the socket says).
//
// Its sources are Qt's network information (reachability), when a backend that reports it
// loads, and logind's PrepareForSleep signal. Either may be missing (no network manager, no
// system bus); the watch then simply stays quiet and the retry schedule does the work alone.
// Nothing here waits on another process: the bus subscription is asynchronous and the setup
// runs from the event loop, never inside a constructor.
class NetworkWatch : public QObject {
    Q_OBJECT

public:
    // Follows the system: network information and logind on the system bus.
    explicit NetworkWatch(QObject *parent = nullptr);
    // Follows network information only if `networkInformation`, and PrepareForSleep on
    // `sleepBus` when one is given (tests hand in a private session bus).
    NetworkWatch(bool networkInformation, std::optional<QDBusConnection> sleepBus,
                 QObject *parent = nullptr);

    // Where the sources land; public so a stand-in source can drive them.
    void reachabilityChanged(QNetworkInformation::Reachability reachability);
    void prepareForSleep(bool sleeping);

signals:
    // The network is reachable again after being lost, or the machine has just woken.
    void resumed();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    void followNetworkInformation();
    void followSleep(QDBusConnection bus);

    bool m_systemSleep = false; // set up on the system bus from the event loop
    QNetworkInformation::Reachability m_reachability = QNetworkInformation::Reachability::Unknown;
};

} // namespace palvio
