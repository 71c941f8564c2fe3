import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Palvio

// "Sign out?": "Stay" closes it and nothing happens; "Sign out" closes it and `confirmed` runs.
// Escape or a click beside it is the same as "Stay".
Popup {
    id: dialog
    required property PalvioTheme theme
    signal confirmed()

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width - 48, 400) : 400
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: 24
    onOpened: stayButton.forceActiveFocus()

    T.Overlay.modal: Rectangle { color: Qt.rgba(15 / 255, 23 / 255, 42 / 255, 0x8C / 255) }
    background: Rectangle {
        color: dialog.theme.surface
        radius: 14
        KitShadow { shadow: dialog.theme.lift; shapeRadius: 14 }
    }

    contentItem: ColumnLayout {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: "Sign out?"
        Text {
            objectName: "signOutTitle"
            Layout.fillWidth: true
            text: "Sign out?"
            color: dialog.theme.ink
            font.pointSize: dialog.theme.points(18)
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "signOutText"
            Layout.fillWidth: true
            text: "This phone will stop receiving messages and calls for this account."
            color: dialog.theme.inkSoft
            font.pointSize: dialog.theme.points(14)
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 12
            Item { Layout.fillWidth: true }
            OutlinedButton {
                id: stayButton
                objectName: "signOutStay"
                theme: dialog.theme
                text: "Stay"
                onClicked: dialog.close()
            }
            FilledButton {
                objectName: "signOutConfirm"
                theme: dialog.theme
                text: "Sign out"
                onClicked: {
                    dialog.close()
                    dialog.confirmed()
                }
            }
        }
    }
}
