import QtQuick
import QtQuick.Controls.Basic
import Palvio

// The filled button: at least 48 high, radius 10, text 15 semi-bold on the primary colour, with
// an optional leading icon; while `busy` a small white spinner stands in for the icon.
Button {
    id: button
    required property PalvioTheme theme
    property string iconName
    property bool busy: false

    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 20
    rightPadding: 20
    hoverEnabled: theme.hoverable
    opacity: enabled ? 1 : 0.55
    Accessible.role: Accessible.Button
    Accessible.name: text
    // Qt 6.4's buttons ignore the screen reader's press action unless told.
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    contentItem: Item {
        implicitWidth: label.implicitWidth + (lead.visible ? lead.width + 8 : 0)
        implicitHeight: label.implicitHeight
        Row {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: 8
            Item {
                id: lead
                visible: button.busy || button.iconName.length > 0
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                KitIcon {
                    anchors.centerIn: parent
                    visible: !button.busy
                    name: button.iconName
                    size: 18
                    color: button.theme.inkOnPrimary
                }
                KitSpinner {
                    anchors.fill: parent
                    visible: button.busy
                    color: button.theme.inkOnPrimary
                    stroke: 2
                }
            }
            Text {
                id: label
                width: Math.min(implicitWidth, button.availableWidth - (lead.visible ? 26 : 0))
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: button.theme.inkOnPrimary
                font.pointSize: button.theme.points(15)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
    }
    FocusRing { theme: button.theme; radius: 10 }

    background: Rectangle {
        radius: 10
        color: button.down ? Qt.darker(button.theme.primary, 1.15)
                           : button.hovered ? Qt.darker(button.theme.primary, 1.06)
                                            : button.theme.primary
        Behavior on color { ColorAnimation { duration: button.theme.stateMotion } }
    }
}
