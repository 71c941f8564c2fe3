import QtQuick
import QtQuick.Controls.Basic
import Palvio

// The text button: at least 44 high, radius 10, text 14.5 semi-bold in the primary colour.
Button {
    id: button
    required property PalvioTheme theme
    property real fontSize: 14.5

    implicitHeight: Math.max(44, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 10
    rightPadding: 10
    hoverEnabled: theme.hoverable
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    contentItem: Text {
        text: button.text
        color: button.theme.primary
        font.pointSize: button.theme.points(button.fontSize)
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    FocusRing { theme: button.theme; radius: 10 }

    background: Rectangle {
        radius: 10
        color: button.down ? button.theme.alpha(button.theme.primary, 0.10)
                           : button.hovered ? button.theme.alpha(button.theme.primary, 0.06)
                                            : "transparent"
    }
}
