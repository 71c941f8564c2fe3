import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// The signed-in area until the inbox screens arrive: says who is signed in and offers sign-out.
Rectangle {
    id: root
    required property PalvioTheme theme
    required property InboxAppState appState
    color: theme.background

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        Text {
            objectName: "shellTitle"
            Layout.alignment: Qt.AlignHCenter
            text: "Signed in"
            color: root.theme.ink
            font.pixelSize: 26
            font.bold: true
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: root.appState.api.workspace.length > 0
                  ? "Workspace: " + root.appState.api.workspace : "Default workspace"
            color: root.theme.inkSoft
            font.pixelSize: 15
        }
        OutlinedButton {
            objectName: "signOut"
            Layout.alignment: Qt.AlignHCenter
            theme: root.theme
            text: "Sign out"
            onClicked: root.appState.requestSignOut()
        }
    }
}
