import QtQuick
import Palvio

// "The customer is typing": three dots rising and brightening in turn, one cycle in 1100 ms,
// in an inbound bubble at the reading start. Still when motion is reduced.
Item {
    id: typing
    required property PalvioTheme theme
    property bool running: visible
    // Position in the cycle, 0 to 1.
    property real t: 0

    implicitWidth: bubble.width + 24
    implicitHeight: bubble.height + 8
    Accessible.role: Accessible.StaticText
    Accessible.name: "The customer is typing"

    NumberAnimation on t {
        from: 0
        to: 1
        duration: 1100
        loops: Animation.Infinite
        running: typing.running && !typing.theme.stillness
    }

    Rectangle {
        id: bubble
        x: 12
        y: 4
        width: 64
        height: 36
        radius: 16
        color: typing.theme.surface
        Rectangle {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: 16
            height: 16
            radius: 4
            color: parent.color
        }
        Row {
            anchors.centerIn: parent
            spacing: 5
            Repeater {
                model: 3
                Rectangle {
                    required property int index
                    // Phase of this dot, folded so that it rises and falls once per cycle.
                    readonly property real m: {
                        let p = (typing.t - 0.15 * index) % 1
                        if (p < 0)
                            p += 1
                        return p >= 0.5 ? 1 - p : p
                    }
                    readonly property real h: 2 * m
                    width: 7
                    height: 7
                    radius: 3.5
                    color: typing.theme.inkSoft
                    opacity: 0.35 + 0.4 * h
                    transform: Translate { y: -3 * h }
                }
            }
        }
    }
}
