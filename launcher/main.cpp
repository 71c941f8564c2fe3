#include "core/notify/method_channel.h"
#include "core/notify/notifier.h"
#include "core/platform/apple_sign_in.h"
#include "core/platform/keychain_secret_store.h"
#include "core/platform/reduce_motion.h"
#include "core/platform/settings_preferences.h"
#include "core/platform/url_opener.h"
#include "launcher_platform.h"
#include "native_bridge.h"
#include "ui/inbox_app.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("palvio"));
    QGuiApplication::setOrganizationName(QStringLiteral("Palvio"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("PalVio"));
    // The one window is the app: closing it ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(true);

    const std::unique_ptr<palvio::LauncherPlatform> desktop = palvio::createLauncherPlatform();
    desktop->identifyApplication();
    // The launcher's end of the channel lives as long as the program; the app joins it.
    palvio::MethodChannel launcherEnd(palvio::Notifier::channelName);
    palvio::NativeBridge bridge(launcherEnd, *desktop);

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
    return QGuiApplication::exec();
}
