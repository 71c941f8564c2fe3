import QtQuick
import QtQuick.Controls
import Palvio

// The app frame: chooses what fills the window from the root's state.
ApplicationWindow {
    id: window

    required property InboxAppState appState

    title: "PalVio"
    width: 1180
    height: 780
    minimumWidth: 720
    minimumHeight: 520
    visible: true
    color: tokens.background
    font.family: tokens.fontFamily

    ThemeTokens {
        id: tokens
        dark: window.appState.appearance.dark
        Behavior on dark { enabled: false }
    }

    Behavior on color { ColorAnimation { duration: 200 } }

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

    Component {
        id: splash
        SplashPlaceholder { theme: tokens }
    }
    Component {
        id: upgrade
        UpgradeScreen {
            theme: tokens
            message: window.appState.upgradeMessage
            storeUrl: window.appState.storeUrl
            onUpdateRequested: window.appState.openStore()
        }
    }
    Component {
        id: login
        LoginPlaceholder { theme: tokens; appState: window.appState }
    }
    Component {
        id: shell
        ShellPlaceholder { theme: tokens; appState: window.appState }
    }
}
