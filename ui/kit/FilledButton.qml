import QtQuick
import QtQuick.Controls.Basic
import Palvio

// The filled button: at least 48 high, radius 10, text 15 semi-bold on the primary colour.
Button {
    id: button
    required property PalvioTheme theme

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

    contentItem: Text {
        text: button.text
        color: button.theme.inkOnPrimary
        font.pointSize: button.theme.points(15)
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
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
