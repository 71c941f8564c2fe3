#include "core/platform/keychain_secret_store.h"
#include "core/platform/settings_preferences.h"
#include "core/platform/url_opener.h"
#include "ui/inbox_app.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("palvio"));
    QGuiApplication::setOrganizationName(QStringLiteral("Palvio"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("PalVio"));
    // A text family first, then colour emoji, so emoji never fall back to boxes.
    QFont font(QStringList{QStringLiteral("Noto Sans"), QStringLiteral("Noto Color Emoji")});
    QGuiApplication::setFont(font);

    palvio::SettingsPreferences preferences;
    palvio::KeychainSecretStore secrets;
    palvio::DesktopUrlOpener urls;

    palvio::InboxApp inbox({&preferences, &secrets, &urls, nullptr});
    QQmlApplicationEngine engine;
    if (!inbox.show(engine))
        return 1;
    return QGuiApplication::exec();
}
