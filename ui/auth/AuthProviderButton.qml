import QtQuick
import QtQuick.Controls.Basic
import Palvio

// "Sign in with Apple": an outlined button with the Apple mark.
AbstractButton {
    id: button
    required property PalvioTheme theme

    text: "Sign in with Apple"
    implicitHeight: 50
    hoverEnabled: theme.hoverable
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    FocusRing { theme: button.theme; radius: 10 }

    background: Rectangle {
        radius: 10
        color: button.down ? button.theme.alpha(button.theme.ink, 0.06)
                           : button.hovered ? button.theme.alpha(button.theme.ink, 0.03)
                                            : button.theme.surface
        border.width: 1
        border.color: button.theme.outlineVariant
        Behavior on color { ColorAnimation { duration: button.theme.stateMotion } }
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 10
            AppleMark {
                anchors.verticalCenter: parent.verticalCenter
                width: 19
                height: 19
                color: button.theme.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: button.theme.ink
                font.pointSize: button.theme.points(15)
                font.weight: Font.DemiBold
            }
        }
    }
}
