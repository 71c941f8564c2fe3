import QtQuick
import Palvio

// The pressed look of a tappable box: a wash over the shape and a circle spreading from the
// point pressed. Fills its parent; the parent clips.
Item {
    id: ripple
    required property PalvioTheme theme
    property real radius: 0
    property bool pressed: false
    property point origin: Qt.point(width / 2, height / 2)

    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        radius: ripple.radius
        color: ripple.theme.alpha(ripple.theme.ink, ripple.pressed ? 0.06 : 0)
        Behavior on color { ColorAnimation { duration: ripple.theme.stateMotion } }
    }
    Rectangle {
        id: wave
        property real size: 0
        x: ripple.origin.x - size / 2
        y: ripple.origin.y - size / 2
        width: size
        height: size
        radius: size / 2
        color: ripple.theme.alpha(ripple.theme.ink, 0.08)
        opacity: 0
    }
    ParallelAnimation {
        id: spread
        NumberAnimation {
            target: wave; property: "size"; from: 0
            to: 2.2 * Math.max(ripple.width, ripple.height)
            duration: ripple.theme.motion(360); easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: wave; property: "opacity"; from: 1; to: 0
            duration: ripple.theme.motion(420)
        }
    }
    onPressedChanged: if (pressed && !theme.stillness) spread.restart()
}
