import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Palvio

// The app frame: chooses what fills the window from the root's state.
ApplicationWindow {
    id: window

    required property InboxAppState appState
    required property AppPlatform platform
    // The local notifier, for the shell's offer to turn notifications on.
    property Notifier notifier
    // The window's place and the columns' widths, kept across runs. The app also sets the
    // window's geometry and minimum size from it before the window is shown.
    property WindowLayout windowLayout

    // The unread count leads the title, where the taskbar shows it.
    title: content.item && content.item.objectName === "shell" ? content.item.frame.windowTitle
                                                               : "PalVio"
    width: 1180
    height: 780
    visible: true
    color: kit.background

    PalvioTheme {
        id: kit
        dark: window.appState.appearance.dark
        stillness: window.platform.reduceMotion
    }

    Loader {
        id: content
        anchors.fill: parent
        focus: true
        sourceComponent: {
            switch (window.appState.screenName) {
            case "splash": return splash
            case "upgrade": return upgrade
            case "login": return login
            default: return shell
            }
        }
    }

    // Over the window's popups too: a notice about a sheet's work shows while the sheet is open.
    NoticeHost {
        theme: kit
        parent: T.Overlay.overlay
    }

    Component {
        id: splash
        Splash { theme: kit }
    }
    Component {
        id: upgrade
        UpgradeScreen {
            theme: kit
            message: window.appState.upgradeMessage
            storeUrl: window.appState.storeUrl
            onUpdateRequested: window.appState.openStore()
        }
    }
    Component {
        id: login
        LoginView {
            objectName: "loginView"
            theme: kit
            api: window.appState.api
            apple: window.platform.apple
            onSignedIn: window.appState.onSignedIn()
        }
    }
    // The call screen over the signed-in app, for the session's calls.
    Component {
        id: callScreen
        CallOverlay {
            objectName: "callOverlay"
            theme: kit
            session: window.appState.session
        }
    }
    Component {
        id: shell
        Shell {
            objectName: "shell"
            focus: true
            theme: kit
            session: window.appState.session
            appearance: window.appState.appearance
            navigation: window.appState.navigation
            notifier: window.notifier
            windowLayout: window.windowLayout
            signOut: function() { window.appState.requestSignOut() }
            callOverlay: callScreen
        }
    }
}
