import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// The sign-in screen. Its state, rules and texts live in the LoginScreen model; this view lays
// them out and forwards input.
Item {
    id: view
    required property PalvioTheme theme
    required property ApiClient api
    property AppleSignIn apple: null
    readonly property LoginScreen model: screen

    // The client holds the new credentials.
    signal signedIn()

    // Typing starts in the first field, as soon as the screen shows.
    Component.onCompleted: identifierField.input.forceActiveFocus()

    LoginScreen {
        id: screen
        api: view.api
        appleSignIn: view.apple
        onSignedIn: view.signedIn()
        onFocusReleased: view.forceActiveFocus()
        onCodeSentChanged: if (codeSent) codeField.input.forceActiveFocus()
    }

    AuthBackdrop {
        anchors.fill: parent
        theme: view.theme
    }
    // A press anywhere outside a field takes the focus away.
    MouseArea {
        anchors.fill: parent
        onPressed: (mouse) => { view.forceActiveFocus(); mouse.accepted = false }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, form.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        MouseArea {
            width: scroller.contentWidth
            height: scroller.contentHeight
            onPressed: (mouse) => { view.forceActiveFocus(); mouse.accepted = false }
        }

        ColumnLayout {
            id: form
            objectName: "signInForm"
            width: Math.min(420, scroller.width - 48)
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.contentHeight - implicitHeight) / 2)
            spacing: 0

            BrandOrbits {
                Layout.alignment: Qt.AlignHCenter
                theme: view.theme
            }
            Item { Layout.preferredHeight: 6 }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "PalVio"
                color: view.theme.primary
                font.pointSize: view.theme.points(15)
                font.weight: Font.ExtraBold
                font.letterSpacing: 0.4
                Accessible.ignored: true
            }
            Item { Layout.preferredHeight: 6 }
            TypeText {
                theme: view.theme
                objectName: "welcome"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                textStyle: view.theme.pageTitle
                font.pointSize: view.theme.points(28)
                text: "Welcome back"
                Accessible.role: Accessible.Heading
            }
            Item { Layout.preferredHeight: 8 }
            TypeText {
                theme: view.theme
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                textStyle: view.theme.secondary
                font.pointSize: view.theme.points(14)
                text: "Sign in to your inbox and manage your business\nconversations, bookings and more."
            }
            Item { Layout.preferredHeight: 22 }

            AuthSegmented {
                objectName: "methodSwitch"
                Layout.fillWidth: true
                theme: view.theme
                selected: screen.method
                onChosen: (method) => screen.chooseMethod(method)
            }
            Item { Layout.preferredHeight: 18 }

            AuthField {
                id: identifierField
                objectName: "identifierField"
                Layout.fillWidth: true
                theme: view.theme
                label: "Email or phone number"
                iconName: screen.identifierIcon
                errorText: screen.identifierError
                editable: screen.identifierEditable
                text: screen.identifier
                inputMethodHints: screen.looksLikePhone
                                  ? Qt.ImhDialableCharactersOnly | Qt.ImhNoPredictiveText
                                  : Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                onEdited: (text) => screen.identifier = text
                onAccepted: screen.submitIdentifier()
            }
            Item { Layout.preferredHeight: 14 }

            // Password mode.
            ColumnLayout {
                Layout.fillWidth: true
                visible: screen.method === "password"
                spacing: 4
                AuthField {
                    id: passwordField
                    objectName: "passwordField"
                    Layout.fillWidth: true
                    theme: view.theme
                    label: "Password"
                    iconName: "lock"
                    text: screen.password
                    echoMode: screen.obscure ? TextInput.Password : TextInput.Normal
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    onEdited: (text) => screen.password = text
                    onAccepted: screen.signInWithPassword()
                    IconAction {
                        objectName: "togglePassword"
                        theme: view.theme
                        iconName: screen.obscure ? "visibility" : "visibility_off"
                        tooltip: screen.obscureTooltip
                        onClicked: screen.toggleObscure()
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Remember {
                        objectName: "remember"
                        theme: view.theme
                        on: screen.remember
                        onClicked: screen.toggleRemember()
                    }
                    Item { Layout.fillWidth: true }
                    TextLinkButton {
                        objectName: "forgotPassword"
                        theme: view.theme
                        text: "Forgot password?"
                        fontSize: 14
                        onClicked: screen.forgotPassword()
                    }
                }
            }

            // Code mode, before the code is sent: where it will arrive.
            RowLayout {
                objectName: "codeHint"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.bottomMargin: 4
                visible: screen.method === "code" && !screen.codeSent
                spacing: 10
                KitIcon {
                    name: screen.codeHintIcon
                    size: 18
                    color: view.theme.inkSoft
                }
                Text {
                    Layout.fillWidth: true
                    text: screen.codeHint
                    color: view.theme.inkSoft
                    font.pointSize: view.theme.points(13.5)
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            // Code mode, after the code is sent.
            ColumnLayout {
                Layout.fillWidth: true
                visible: screen.method === "code" && screen.codeSent
                spacing: 2
                AuthField {
                    id: codeField
                    objectName: "codeField"
                    Layout.fillWidth: true
                    theme: view.theme
                    label: "Six-digit code"
                    iconName: "dialpad"
                    text: screen.code
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                    onEdited: (text) => screen.code = text
                    onAccepted: screen.signInWithCode()
                }
                TextLinkButton {
                    objectName: "differentAddress"
                    Layout.alignment: Qt.AlignRight
                    theme: view.theme
                    text: "Use a different address"
                    fontSize: 14
                    enabled: !screen.busy
                    onClicked: screen.useDifferentAddress()
                }
            }

            // Information and error strips.
            Rectangle {
                objectName: "infoStrip"
                Layout.fillWidth: true
                Layout.topMargin: 6
                visible: screen.infoText.length > 0
                implicitHeight: infoRow.implicitHeight + 20
                radius: 10
                color: view.theme.alpha(view.theme.primary, 0.08)
                border.width: 1
                border.color: view.theme.alpha(view.theme.primary, 0.22)
                Accessible.role: Accessible.StaticText
                Accessible.name: screen.infoText
                RowLayout {
                    id: infoRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 10
                    KitIcon { name: "info"; size: 18; color: view.theme.primary }
                    Text {
                        objectName: "infoText"
                        Layout.fillWidth: true
                        text: screen.infoText
                        color: view.theme.primary
                        font.pointSize: view.theme.points(13.5)
                        font.weight: Font.Medium
                        wrapMode: Text.Wrap
                    }
                }
            }
            Rectangle {
                objectName: "errorStrip"
                Layout.fillWidth: true
                Layout.topMargin: 6
                visible: screen.errorText.length > 0
                implicitHeight: errorRow.implicitHeight + 20
                radius: 10
                color: view.theme.alpha(view.theme.danger, view.theme.dark ? 0.16 : 0.07)
                border.width: 1
                border.color: view.theme.alpha(view.theme.danger, 0.3)
                Accessible.role: Accessible.AlertMessage
                Accessible.name: screen.errorText
                RowLayout {
                    id: errorRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 10
                    KitIcon {
                        name: "error"
                        size: 18
                        color: view.theme.dark ? "#F87171" : view.theme.danger
                    }
                    Text {
                        objectName: "errorText"
                        Layout.fillWidth: true
                        text: screen.errorText
                        color: view.theme.dark ? "#FCA5A5" : view.theme.danger
                        font.pointSize: view.theme.points(13.5)
                        font.weight: Font.Medium
                        wrapMode: Text.Wrap
                    }
                }
            }
            Item { Layout.preferredHeight: 16 }

            AuthButton {
                objectName: "mainButton"
                Layout.fillWidth: true
                theme: view.theme
                text: screen.mainLabel
                busy: screen.busy
                onActivated: screen.submitMain()
            }
            Item { Layout.preferredHeight: 18 }

            // Other ways in, only where the platform offers one.
            RowLayout {
                objectName: "providerDivider"
                Layout.fillWidth: true
                visible: screen.appleAvailable
                spacing: 12
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: view.theme.outlineVariant }
                Text {
                    text: "or continue with"
                    color: view.theme.inkSoft
                    font.pointSize: view.theme.points(12.5)
                    font.weight: Font.Medium
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: view.theme.outlineVariant }
            }
            Item { Layout.preferredHeight: 16; visible: screen.appleAvailable }

            AuthProviderButton {
                objectName: "appleButton"
                Layout.fillWidth: true
                visible: screen.appleAvailable
                theme: view.theme
                enabled: !screen.busy
                onClicked: screen.apple()
            }
            Item { Layout.preferredHeight: 20; visible: screen.appleAvailable }

            TrustNote {
                Layout.fillWidth: true
                theme: view.theme
            }
        }
    }
}
