import QtQuick
import Palvio

// The keyboard focus ring: a 2-wide outline in the primary colour, 2 outside the item it is
// placed on (its parent unless anchored elsewhere), its corners following the item's `radius`.
// Shown only while `control` holds focus the keyboard gave it; a click never shows it. It fades
// in and out over 100 ms, at once when motion is reduced. A negative `offset` draws it inside,
// for items at the window's edge.
Item {
    id: ring
    objectName: "focusRing"
    required property PalvioTheme theme
    // The item whose keyboard focus is shown.
    property Item control: parent
    property real radius: 10
    property real offset: 2
    readonly property real lineWidth: 2
    readonly property bool shown: watch.shown

    anchors.fill: parent
    z: 100
    visible: outline.opacity > 0

    KeyFocus {
        id: watch
        item: ring.control
    }

    Rectangle {
        id: outline
        objectName: "focusOutline"
        anchors.fill: parent
        anchors.margins: -(ring.offset + ring.lineWidth)
        radius: Math.max(0, ring.radius + ring.offset + ring.lineWidth)
        color: "transparent"
        border.width: ring.lineWidth
        border.color: ring.theme.primary
        opacity: ring.shown ? 1 : 0
        Behavior on opacity {
            enabled: !ring.theme.stillness
            NumberAnimation { duration: ring.theme.focusMotion; easing.type: Easing.OutQuad }
        }
    }
}
