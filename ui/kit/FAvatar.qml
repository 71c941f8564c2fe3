import QtQuick
import Palvio

// The card family's avatar: initials in primary over a diagonal wash of primary.
Item {
    id: avatar
    required property PalvioTheme theme
    property string initials
    property real size: 42

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: initials

    // A circle looks the same turned, so turning it makes its vertical gradient run from the
    // top-left to the bottom-right.
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        rotation: -45
        gradient: Gradient {
            GradientStop { position: 0; color: avatar.theme.alpha(avatar.theme.primary, 0.22) }
            GradientStop { position: 1; color: avatar.theme.alpha(avatar.theme.primary, 0.12) }
        }
    }
    Text {
        anchors.centerIn: parent
        text: avatar.initials
        color: avatar.theme.primary
        font.pointSize: avatar.theme.points(0.32 * avatar.size)
        font.weight: Font.Bold
    }
}
