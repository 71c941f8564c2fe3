import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Palvio

// A placeholder block: the highest surface container colour with a shimmer sweeping across
// every 1100 ms. The sweep starts after the first frame that shows it, and never when the
// desktop asks for stillness.
ShimmerBlock {
    id: block
    required property PalvioTheme theme
    // The width to take; the full available width when not given.
    property real blockWidth: NaN
    property real blockHeight: 16
    // Set once a frame with the block in it has been drawn.
    property bool shown: false

    width: isNaN(blockWidth) ? (parent ? parent.width : 0) : blockWidth
    height: blockHeight
    implicitHeight: blockHeight
    Layout.fillWidth: isNaN(blockWidth)
    Layout.preferredWidth: isNaN(blockWidth) ? -1 : blockWidth
    Layout.preferredHeight: blockHeight
    radius: 8
    color: theme.surfaceHighest
    edgeOpacity: 1
    centreOpacity: 0.45
    shimmering: sweep.running
    Accessible.ignored: true

    Connections {
        target: block.Window.window
        enabled: !block.shown
        function onFrameSwapped() { block.shown = true }
    }

    NumberAnimation on phase {
        id: sweep
        from: 0
        to: 1
        duration: block.theme.shimmerPeriod
        loops: Animation.Infinite
        running: block.shown && block.visible && !block.theme.stillness
    }
}
