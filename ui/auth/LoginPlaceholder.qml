import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Palvio

// A plain password sign-in until the full sign-in screen arrives.
Rectangle {
    id: root
    required property ThemeTokens theme
    required property InboxAppState appState
    color: theme.background

    PasswordSignIn {
        id: model
        appState: root.appState
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12

        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Sign in to PalVio"
            color: root.theme.ink
            font.pixelSize: 26
            font.bold: true
        }
        TextField {
            id: identifier
            objectName: "identifier"
            Layout.fillWidth: true
            placeholderText: "Email or phone number"
            enabled: !model.busy
            focus: true
            onAccepted: password.forceActiveFocus()
        }
        TextField {
            id: password
            objectName: "password"
            Layout.fillWidth: true
            placeholderText: "Password"
            echoMode: TextInput.Password
            enabled: !model.busy
            onAccepted: model.signIn(identifier.text, password.text)
        }
        Text {
            Layout.fillWidth: true
            visible: model.errorText.length > 0
            text: model.errorText
            color: root.theme.error
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "signIn"
            Layout.fillWidth: true
            text: model.busy ? "Signing in…" : "Sign in"
            enabled: !model.busy
            Accessible.onPressAction: clicked()
            onClicked: model.signIn(identifier.text, password.text)
        }
    }
}
