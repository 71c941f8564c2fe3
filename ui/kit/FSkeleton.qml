import QtQuick
import QtQuick.Layouts
import Palvio

// The card family's placeholder: a full-width card shape (radius 20) with a bottom margin; it
// shimmers every 1200 ms from the moment it exists, whatever the motion setting.
Item {
    id: root
    required property PalvioTheme theme
    property real blockHeight: 72
    property real margin: 8

    implicitHeight: blockHeight + margin
    implicitWidth: 320
    Layout.fillWidth: true
    Accessible.ignored: true

    ShimmerBlock {
        width: parent.width
        height: root.blockHeight
        radius: 20
        color: root.theme.surfaceHighest
        edgeOpacity: 0.5
        centreOpacity: 1
        shimmering: true

        NumberAnimation on phase {
            from: 0
            to: 1
            duration: root.theme.cardShimmerPeriod
            loops: Animation.Infinite
            running: true
        }
    }
}
