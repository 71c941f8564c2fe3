import QtQuick
import QtQuick.Controls.Basic
import Palvio

// The main sign-in button with a forward arrow. While busy it shows a small spinner instead of
// its label, ignores presses and is drawn at 55 % opacity.
AbstractButton {
    id: button
    required property PalvioTheme theme
    property bool busy: false

    implicitHeight: 52
    hoverEnabled: theme.hoverable
    opacity: busy ? 0.55 : 1
    Behavior on opacity { NumberAnimation { duration: button.theme.stateMotion } }
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: busy ? "Working" : ""
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    // Pressed while not busy.
    signal activated()
    onClicked: if (!busy) activated()

    FocusRing { theme: button.theme; radius: 10 }

    background: Rectangle {
        radius: 10
        color: button.down && !button.busy ? Qt.darker(button.theme.primary, 1.15)
                                           : button.hovered && !button.busy
                                             ? Qt.darker(button.theme.primary, 1.06)
                                             : button.theme.primary
        Behavior on color { ColorAnimation { duration: button.theme.stateMotion } }
        KitShadow {
            shadow: button.theme.shadowOf(0, 4, 12, button.theme.alpha(button.theme.primary, 0.28))
            shapeRadius: 10
        }
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 8
            visible: !button.busy
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: button.theme.inkOnPrimary
                font.pointSize: button.theme.points(15)
                font.weight: Font.DemiBold
            }
            KitIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow_forward"
                size: 18
                color: button.theme.inkOnPrimary
            }
        }
        KitSpinner {
            anchors.centerIn: parent
            visible: button.busy
            width: 20
            height: 20
            stroke: 2.2
            color: button.theme.inkOnPrimary
        }
    }
}
