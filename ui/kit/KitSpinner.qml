import QtQuick

// A small indeterminate spinner: three quarters of a ring turning once a second.
Item {
    id: spinner
    property color color: "white"
    property real stroke: 2.5
    property bool running: visible

    implicitWidth: 22
    implicitHeight: 22
    Accessible.role: Accessible.Animation
    Accessible.name: "Loading"

    Canvas {
        id: ring
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = spinner.color
            ctx.lineWidth = spinner.stroke
            ctx.lineCap = "round"
            const r = Math.min(width, height) / 2 - spinner.stroke
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        Connections {
            target: spinner
            function onColorChanged() { ring.requestPaint() }
            function onStrokeChanged() { ring.requestPaint() }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
