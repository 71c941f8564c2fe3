import QtQuick
import QtQuick.Controls.Basic
import Palvio

// A round 44 by 44 tap target with an icon; its tooltip is also its accessible name.
AbstractButton {
    id: button
    required property PalvioTheme theme
    property string iconName
    property string tooltip
    property color iconColor: theme.inkSoft

    implicitWidth: 44
    implicitHeight: 44
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: if (enabled) clicked()
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.text: tooltip
    ToolTip.delay: 500

    background: Rectangle {
        radius: width / 2
        color: button.down ? button.theme.alpha(button.theme.ink, 0.10)
                           : button.hovered ? button.theme.alpha(button.theme.ink, 0.05)
                                            : "transparent"
    }
    contentItem: Item {
        KitIcon {
            anchors.centerIn: parent
            name: button.iconName
            size: 20
            color: button.iconColor
        }
    }
}
