import QtQuick
import Palvio

// A small round count on the corner of a navigation icon: on-primary text on the primary colour,
// ringed in the surface colour so it stands off the icon.
Rectangle {
    id: badge
    required property PalvioTheme theme
    property string text
    property real fontSize: 9.5

    visible: text.length > 0
    width: Math.max(height, label.implicitWidth + 8 + 2 * border.width)
    height: label.implicitHeight + 2 + 2 * border.width
    radius: height / 2
    color: theme.primary
    border.width: 1.5
    border.color: theme.surface
    Accessible.ignored: true

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        color: badge.theme.inkOnPrimary
        font.pointSize: badge.theme.points(badge.fontSize)
        font.weight: Font.ExtraBold
    }
}
