import QtQuick
import QtQuick.Controls.Basic
import Palvio

// The outlined button: at least 44 high, radius 10, text 14.5 semi-bold, outline-variant border,
// with an optional leading icon. `tint` and `borderColour` recolour it (a destructive action).
Button {
    id: button
    required property PalvioTheme theme
    property string iconName
    property color tint: theme.primary
    property color borderColour: theme.outlineVariant

    implicitHeight: Math.max(44, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 18
    rightPadding: 18
    hoverEnabled: theme.hoverable
    opacity: enabled ? 1 : 0.55
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    contentItem: Item {
        implicitWidth: label.implicitWidth + (lead.visible ? lead.width + 8 : 0)
        implicitHeight: label.implicitHeight
        Row {
            anchors.centerIn: parent
            spacing: 8
            KitIcon {
                id: lead
                visible: button.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: button.iconName
                size: 18
                color: button.tint
            }
            Text {
                id: label
                width: Math.min(implicitWidth, button.availableWidth - (lead.visible ? 26 : 0))
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: button.tint
                font.pointSize: button.theme.points(14.5)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
    }
    FocusRing { theme: button.theme; radius: 10 }

    background: Rectangle {
        radius: 10
        color: button.down ? button.theme.alpha(button.tint, 0.10)
                           : button.hovered ? button.theme.alpha(button.tint, 0.05)
                                            : "transparent"
        border.width: 1
        border.color: button.borderColour
    }
}
