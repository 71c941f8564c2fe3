#include "single_instance.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcLauncher, "palvio.launcher")

namespace palvio {

namespace {

// RequestName's flag and answers, from the D-Bus specification of the bus daemon.
constexpr uint kDoNotQueue = 0x4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;
// A copy that owned the name may end between our claim and our call; then the name is free
// and the claim is tried again, a few times at most.
constexpr int kTries = 3;

} // namespace

SingleInstance::SingleInstance(QDBusConnection bus)
    : SingleInstance(std::move(bus), Options{}) {}

SingleInstance::SingleInstance(QDBusConnection bus, Options options)
    : m_bus(std::move(bus))
    , m_options(options) {}

void SingleInstance::Activate() {
    qCInfo(lcLauncher).noquote() << "[Launcher] another start handed over to this copy";
    emit activated();
}

QCoro::Task<SingleInstance::Outcome> SingleInstance::claim() {
    if (!m_bus.isConnected()) {
        qCInfo(lcLauncher).noquote() << "[Launcher] no session bus: other copies of the app "
                                        "cannot be found, running anyway";
        co_return Outcome::alone;
    }
    // Exported before the name is taken, so a call that follows the name never finds nothing.
    m_bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);

    const QPointer<SingleInstance> self(this);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        QDBusMessage request = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
        request << serviceName << kDoNotQueue;
        const QDBusPendingCall requesting = m_bus.asyncCall(request);
        const QDBusMessage answer = co_await requesting;
        if (!self)
            co_return Outcome::alone;
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
            qCInfo(lcLauncher).noquote() << "[Launcher] could not claim" << serviceName << ":"
                                         << answer.errorMessage() << "- running anyway";
            co_return Outcome::alone;
        }
        const uint result = answer.arguments().constFirst().toUInt();
        if (result == kPrimaryOwner || result == kAlreadyOwner)
            co_return Outcome::first;

        // Taken: ask its owner to come forward.
        const QDBusMessage activate = QDBusMessage::createMethodCall(
            serviceName, objectPath, serviceName, QStringLiteral("Activate"));
        const QDBusPendingCall activating =
            m_bus.asyncCall(activate, int(m_options.callTimeout.count()));
        const QDBusMessage activated = co_await activating;
        if (!self)
            co_return Outcome::alone;
        if (activated.type() == QDBusMessage::ReplyMessage) {
            qCInfo(lcLauncher).noquote()
                << "[Launcher] the app is already running; brought its window forward";
            co_return Outcome::handedOver;
        }
        if (activated.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") &&
            activated.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            qCWarning(lcLauncher).noquote()
                << "[Launcher] the running copy of the app did not answer:"
                << activated.errorMessage();
            co_return Outcome::unanswered;
        }
    }
    qCWarning(lcLauncher).noquote() << "[Launcher] could not settle which copy of the app runs";
    co_return Outcome::unanswered;
}

} // namespace palvio
