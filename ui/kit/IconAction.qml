import QtQuick
import QtQuick.Controls.Basic
import Palvio

// A round 44 by 44 tap target with an icon; its tooltip is also its accessible name. Space and
// Enter press it.
AbstractButton {
    id: button
    required property PalvioTheme theme
    property string iconName
    property string tooltip
    property color iconColor: theme.inkSoft

    implicitWidth: 44
    implicitHeight: 44
    hoverEnabled: theme.hoverable
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    KitToolTip {
        theme: button.theme
        text: button.tooltip
        hovered: button.hovered
        pressed: button.pressed
    }
    FocusRing { theme: button.theme; radius: width / 2 }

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
