/*
 * Assembles the app's object graph and puts its window on screen. The constructor builds each
 * service before the ones that take a reference to it and fills in optional services the launcher
 * left out; show() then hands the finished objects to QML as initial properties, loads the window
 * and starts the state last. openConversation() works through the window that show() found and
 * through the state's navigation, and also serves as a callback of the app's own session parts.
 */
#include "ui/inbox_app.h"

#include "core/api/api_client.h"
#include "core/api/service_url.h"
#include "core/notify/method_channel.h"
#include "core/notify/notifier.h"
#include "core/platform/apple_sign_in.h"
#include "core/platform/colour_scheme.h"
#include "core/platform/package_info.h"
#include "core/platform/reduce_motion.h"
#include "core/session/app_session_parts.h"
#include "core/session/appearance.h"
#include "core/session/inbox_app_state.h"
#include "core/session/navigation.h"
#include "ui/kit/app_fonts.h"
#include "ui/media/media_network.h"
#include "ui/root/app_platform.h"
#include "ui/root/window_layout.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QWindow>

namespace palvio {

QUrl mainQmlUrl() {
    return QUrl(QStringLiteral("qrc:/qt/qml/Palvio/Main.qml"));
}

// preferences, secrets and urls are dereferenced without a test, so the launcher must supply them;
// the other pointers may be null.
InboxApp::InboxApp(Services services, QObject *parent)
    : QObject(parent) {
    m_channel = std::make_unique<MethodChannel>(Notifier::channelName);
    if (services.launcherChannel)
        MethodChannel::join(*m_channel, *services.launcherChannel);
    m_notifier = std::make_unique<Notifier>(*m_channel);
    SessionParts *parts = services.sessionParts;
    // m_ownParts is filled only here and stays empty when the launcher brings its own parts. The
    // callbacks read m_window when they are called, so until show() has loaded a window the app
    // counts as not in front.
    if (!parts) {
        auto own = std::make_unique<AppSessionParts>(*m_notifier, *m_channel);
        own->setConversationOpener([this](const QString &id) { openConversation(id); });
        own->setWindowInFront([this] { return m_window && m_window->isActive(); });
        m_ownParts = std::move(own);
        parts = m_ownParts.get();
    }
    m_api = std::make_unique<ApiClient>(ServiceUrl::fromEnvironment(), *services.preferences,
                                        *services.secrets);
    m_appearance = std::make_unique<Appearance>(*services.preferences);
    m_state = std::make_unique<InboxAppState>(*m_api, *m_appearance, *parts, *services.urls,
                                              PackageInfo::current(), InboxAppState::Timings{});

    // "Automatic" follows the desktop's colour scheme, also when it changes while the app runs.
    m_colourScheme = std::make_unique<DesktopColourScheme>(DesktopColourScheme::Sources{
        .askPortal = true, .toolkitDark = &DesktopColourScheme::paletteIsDark});
    // The current value is set by hand and the signal connected before start(), so a change
    // reported from start() onwards is not lost.
    m_appearance->setSystemPrefersDark(m_colourScheme->prefersDark());
    connect(m_colourScheme.get(), &DesktopColourScheme::changed, m_appearance.get(),
            [this] { m_appearance->setSystemPrefersDark(m_colourScheme->prefersDark()); });
    m_colourScheme->start();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_state.get(),
            &InboxAppState::onApplicationStateChanged);

    AppleSignIn *apple = services.apple;
    if (!apple) {
        m_ownApple = std::make_unique<UnavailableAppleSignIn>();
        apple = m_ownApple.get();
    }
    ReduceMotion *motion = services.reduceMotion;
    if (!motion) {
        auto desktop =
            std::make_unique<DesktopReduceMotion>(DesktopReduceMotion::fromEnvironment());
        desktop->start();
        m_ownMotion = std::move(desktop);
        motion = m_ownMotion.get();
    }
    // Both pointers are set by now, to the launcher's object or to the one in m_ownApple or
    // m_ownMotion; those members are declared before m_platform and so are destroyed after it.
    m_platform = std::make_unique<AppPlatform>(motion, apple);
    m_windowLayout = std::make_unique<WindowLayout>(services.preferences);
}

InboxApp::~InboxApp() {
    // The state refers to the client and the setting: it goes first.
    m_state.reset();
    m_windowLayout->save();
}

bool InboxApp::show(QQmlApplicationEngine &engine) {
    // Qt 6.4 does not look for modules in the resources by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    installAppFonts();
    m_media = installMediaCache(engine, m_api.get());
    // The window opens where it was left, already maximised if it was, never to jump after.
    const WindowLayout::Placement place = m_windowLayout->placement();
    // The object entries are plain pointers to what this class keeps owning, so it has to outlive
    // the engine's use of them.
    QVariantMap properties{
        {QStringLiteral("appState"), QVariant::fromValue(m_state.get())},
        {QStringLiteral("platform"), QVariant::fromValue(m_platform.get())},
        {QStringLiteral("notifier"), QVariant::fromValue(m_notifier.get())},
        {QStringLiteral("windowLayout"), QVariant::fromValue(m_windowLayout.get())},
        {QStringLiteral("x"), place.geometry.x()},
        {QStringLiteral("y"), place.geometry.y()},
        {QStringLiteral("width"), place.geometry.width()},
        {QStringLiteral("height"), place.geometry.height()},
        {QStringLiteral("minimumWidth"), WindowLayout::minimumSize.width()},
        {QStringLiteral("minimumHeight"), WindowLayout::minimumSize.height()}};
    if (place.maximized)
        properties.insert(QStringLiteral("visibility"), int(QWindow::Maximized));
    // Has to come before load(), which applies the properties while it creates the root object.
    engine.setInitialProperties(properties);
    engine.load(mainQmlUrl());
    // load() returns nothing, so an empty root list is the sign of failure. The list also holds
    // roots of earlier loads, so the engine should arrive with none.
    if (engine.rootObjects().isEmpty())
        return false;
    m_window = qobject_cast<QWindow *>(engine.rootObjects().constFirst());
    if (m_window)
        m_windowLayout->attach(m_window);
    m_state->start();
    return true;
}

void InboxApp::openConversation(const QString &id) {
    if (m_window) {
        // Clears the minimised bit alone: a window both minimised and maximised (1 | 2 = 3)
        // becomes 2 and comes back maximised.
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
        m_window->show();
        m_window->raise();
        m_window->requestActivate();
    }
    // The shell follows the navigation to Chats and, where the thread cannot sit beside the
    // list, into the thread; ids that name no listed conversation only brought the window here.
    m_state->navigation()->openConversation(id);
}

} // namespace palvio
