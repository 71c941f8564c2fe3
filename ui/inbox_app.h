#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

class QQmlApplicationEngine;
class QWindow;

// The app library shows only this entry to the program that loads it; everything else in it is
// hidden.
#define PALVIO_APP_EXPORT __attribute__((visibility("default")))

namespace palvio {

class ApiClient;
class AppPlatform;
class Appearance;
class AppleSignIn;
class DesktopColourScheme;
class InboxAppState;
class MediaNetworkFactory;
class MethodChannel;
class Notifier;
class Preferences;
class ReduceMotion;
class SecretStore;
class SessionParts;
class UrlOpener;
class WindowLayout;
struct PackageInfo;

// The URL of the app window's QML file. Referencing it also guarantees that the app library, and
// with it the "Palvio" QML module, is loaded.
PALVIO_APP_EXPORT QUrl mainQmlUrl();

// The app's entry: builds the root with the platform services the launcher hands in and loads
// the window. Lives for the whole run of the app.
class PALVIO_APP_EXPORT InboxApp : public QObject {
    Q_OBJECT
public:
    struct Services {
        Preferences *preferences = nullptr;
        SecretStore *secrets = nullptr;
        UrlOpener *urls = nullptr;
        SessionParts *sessionParts = nullptr; // null: the app's own session parts
        // The launcher's end of the "app.palvio.inbox/push" channel, when it has one.
        MethodChannel *launcherChannel = nullptr;
        // Sign in with Apple; null: the platform offers none.
        AppleSignIn *apple = nullptr;
        // Whether the desktop asks for reduced motion; null: read from the desktop here.
        ReduceMotion *reduceMotion = nullptr;
    };

    explicit InboxApp(Services services, QObject *parent = nullptr);
    ~InboxApp() override;

    // Loads the window into the engine and starts the root. False when the window failed to load.
    bool show(QQmlApplicationEngine &engine);

    InboxAppState &state() const { return *m_state; }
    WindowLayout &windowLayout() const { return *m_windowLayout; }
    // The app's end of the launcher channel.
    MethodChannel &channel() const { return *m_channel; }
    // The user opened a notification: brings the window forward and, when `id` names a
    // conversation of the list, opens it. The placeholders of notifications without a
    // conversation ("msg", "notification", "call") only bring the window forward.
    void openConversation(const QString &id);

private:
    std::unique_ptr<MethodChannel> m_channel;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<SessionParts> m_ownParts;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<Appearance> m_appearance;
    std::unique_ptr<DesktopColourScheme> m_colourScheme;
    std::unique_ptr<InboxAppState> m_state;
    std::unique_ptr<AppleSignIn> m_ownApple;
    std::unique_ptr<ReduceMotion> m_ownMotion;
    std::unique_ptr<AppPlatform> m_platform;
    std::unique_ptr<WindowLayout> m_windowLayout;
    // The pictures' disk cache; outlives the engine it is installed on.
    std::unique_ptr<MediaNetworkFactory> m_media;
    QPointer<QWindow> m_window;
};

} // namespace palvio
