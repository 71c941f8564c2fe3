import QtQuick
import Palvio

// The edge between two columns: dragged, or moved with the arrow keys once focused, it makes the
// column it belongs to wider or narrower. It only reports the width asked for; the frame keeps it
// within the room there is.
Item {
    id: handle
    required property PalvioTheme theme
    // The current width of the column it resizes.
    property real columnWidth
    // 1 on a column's right edge (dragging right widens it), -1 on its left edge.
    property int direction: 1
    property string accessibleName
    // One press of an arrow key.
    readonly property real step: 16
    signal resized(real width)

    width: 8
    activeFocusOnTab: true
    Accessible.role: Accessible.Separator
    Accessible.name: accessibleName
    Accessible.description: "Left and Right arrow keys change the width"
    Accessible.focusable: true
    Accessible.focused: activeFocus

    Keys.onLeftPressed: resized(columnWidth - step * direction)
    Keys.onRightPressed: resized(columnWidth + step * direction)

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 3
        height: parent.height
        visible: handle.activeFocus || drag.active || hover.hovered
        color: handle.activeFocus ? handle.theme.primary : handle.theme.alpha(handle.theme.primary, 0.5)
    }
    FocusRing { theme: handle.theme; radius: 4; offset: 0 }
    HoverHandler {
        id: hover
        cursorShape: Qt.SplitHCursor
    }
    DragHandler {
        id: drag
        property real startWidth: 0
        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        onActiveChanged: if (active) startWidth = handle.columnWidth
        onTranslationChanged: {
            if (active)
                handle.resized(startWidth + translation.x * handle.direction)
        }
    }
}
