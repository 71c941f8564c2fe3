#include "core/notify/method_channel.h"
#include "core/notify/notifier.h"
#include "core/platform/apple_sign_in.h"
#include "core/platform/keychain_secret_store.h"
#include "core/platform/reduce_motion.h"
#include "core/platform/settings_preferences.h"
#include "core/platform/url_opener.h"
#include "launcher_platform.h"
#include "native_bridge.h"
#include "single_instance.h"
#include "ui/inbox_app.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QSettings>

#include <optional>

namespace {

// Everything that makes up the running app, made once this copy knows it is the one to run.
int runApp(palvio::SingleInstance &single) {
    const std::unique_ptr<palvio::LauncherPlatform> desktop = palvio::createLauncherPlatform();
    desktop->identifyApplication();
    // The launcher's end of the channel lives as long as the program; the app joins it.
    palvio::MethodChannel launcherEnd(palvio::Notifier::channelName);
    QSettings launcherSettings;
    palvio::NativeBridge bridge(launcherEnd, *desktop,
                                palvio::NativeBridge::deviceTokenFrom(launcherSettings));

    palvio::SettingsPreferences preferences;
    palvio::KeychainSecretStore secrets;
    palvio::DesktopUrlOpener urls;
    // Linux offers no Sign in with Apple: the sign-in screen says that it did not work.
    palvio::UnavailableAppleSignIn apple;
    palvio::DesktopReduceMotion reduceMotion(palvio::DesktopReduceMotion::fromEnvironment());
    reduceMotion.start();

    palvio::InboxApp::Services services;
    services.preferences = &preferences;
    services.secrets = &secrets;
    services.urls = &urls;
    services.apple = &apple;
    services.reduceMotion = &reduceMotion;
    services.launcherChannel = &launcherEnd;
    palvio::InboxApp inbox(services);
    QQmlApplicationEngine engine;
    if (!inbox.show(engine))
        return 1;
    // A later start hands over here: the window comes forward as when a notification is
    // opened, without opening any conversation.
    QObject::connect(&single, &palvio::SingleInstance::activated, &inbox,
                     [&inbox] { inbox.openConversation(QString()); });
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("palvio"));
    QGuiApplication::setOrganizationName(QStringLiteral("Palvio"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("PalVio"));
    // The one window is the app: closing it ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(true);

    // One copy per session: two would share one database and send its queued messages twice.
    // The claim is awaited in the event loop; the app itself is made only once it says so.
    palvio::SingleInstance single;
    using Outcome = palvio::SingleInstance::Outcome;
    std::optional<Outcome> outcome;
    QCoro::connect(single.claim(), &app, [&outcome](Outcome settled) {
        outcome = settled;
        QCoreApplication::exit(0);
    });
    if (!outcome)
        QGuiApplication::exec();
    if (!outcome)
        return 1; // the loop ended by something else (a signal) before the claim settled
    switch (*outcome) {
    case Outcome::handedOver:
        return 0;
    case Outcome::unanswered:
        return 1;
    case Outcome::first:
    case Outcome::alone:
        break;
    }
    return runApp(single);
}
