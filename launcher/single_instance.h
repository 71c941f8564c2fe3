#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <chrono>

namespace palvio {

// One copy of the app per user session. Two copies would share one local database and both
// send its queued messages; a second start instead brings the running copy's window forward
// and ends.
//
// The first copy owns the name `serviceName` on the session bus and answers `Activate` on
// `objectPath`. A later start finds the name taken, calls Activate on its owner and ends.
// Without a session bus there is no way to find another copy, and the app simply runs.
//
// Every call here is asynchronous and bounded: the running copy may be busy or frozen, and this
// start must not hang on it; and the name's owner may be in this very process (tests run both
// ends in one), where a blocking call would wait out its whole timeout.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.palvio.Inbox")

public:
    static inline const QString serviceName = QStringLiteral("app.palvio.Inbox");
    static inline const QString objectPath = QStringLiteral("/app/palvio/Inbox");

    struct Options {
        // How long the running copy may take to answer Activate.
        std::chrono::milliseconds callTimeout{5000};
    };

    enum class Outcome {
        first,      // this copy owns the name: run
        handedOver, // another copy was asked to come forward: end with success
        alone,      // no session bus: run
        unanswered, // another copy holds the name but did not answer: end with failure
    };

    explicit SingleInstance(QDBusConnection bus = QDBusConnection::sessionBus());
    SingleInstance(QDBusConnection bus, Options options);

    // Claims the name, or hands over to the copy that holds it.
    QCoro::Task<Outcome> claim();

public slots:
    // Called over the bus by a later start of the app.
    Q_SCRIPTABLE void Activate();

signals:
    // Another start asked this copy to come forward.
    void activated();

private:
    QDBusConnection m_bus;
    Options m_options;
};

} // namespace palvio
