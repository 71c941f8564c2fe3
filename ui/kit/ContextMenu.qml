import QtQuick
import QtQuick.Controls.Basic
import Palvio

// The kit's menu: the commands of one thing on screen, for a right click or the Menu key
// (Shift+F10). A surface box of radius 10 over a soft shadow, holding ContextMenuItems. It stays
// inside the window, fades in over 90 ms (at once when motion is reduced), and Escape or a click
// beside it closes it. Closed, it gives the keyboard focus back to `returnFocus` (set it before
// opening): a menu opened from a list leaves the list focused, its current row ringed as before.
Menu {
    id: menu
    objectName: "contextMenu"
    required property PalvioTheme theme
    // Takes the focus back when the menu closes; nothing when null.
    property Item returnFocus: null
    // The menu is wide enough for its longest entry, never narrower than this.
    property real minimumWidth: 188

    // Opens at a point of the menu's parent: the pointer's place for a right click. It hangs
    // down and towards the reading end from that point, and turns the other way where the window
    // has no room for it, so that it never covers the point it was opened at.
    function openAt(x, y) {
        const mirrored = Qt.application.layoutDirection === Qt.RightToLeft
        const w = width
        const h = fullHeight()
        // The room is the window's, whatever part of it the parent takes.
        const at = parent.mapToItem(null, x, y)
        const right = parent.Window.width - margins
        let dx = mirrored ? -w : 0
        if (at.x + dx + w > right && at.x - w >= margins)
            dx = -w
        else if (at.x + dx < margins && at.x + w <= right)
            dx = 0
        const dy = at.y + h > parent.Window.height - margins && at.y - h >= margins ? -h : 0
        popup(x + dx, y + dy)
    }
    // The height the menu takes once open, from its entries: its list is laid out only on
    // screen, so the first opening cannot ask it.
    function fullHeight() {
        let h = topPadding + bottomPadding
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry && entry.shown !== false)
                h += entry.implicitHeight
        }
        return h
    }
    // Opens from the keyboard beside `item` (the current row of a list), with its first entry
    // current so that the arrows, Enter and Escape work at once.
    function openFor(item) {
        const mirrored = Qt.application.layoutDirection === Qt.RightToLeft
        const at = item.mapToItem(parent, mirrored ? item.width - 16 : 16, item.height / 2)
        openAt(at.x, at.y)
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry && entry.enabled) {
                currentIndex = i
                break
            }
        }
    }

    padding: 6
    margins: 8
    overlap: 0
    // A call covering the window ends the menu: it holds nothing that would be lost.
    Connections {
        target: menu.theme
        function onCoveredChanged() { if (menu.theme.covered) menu.close() }
    }
    onClosed: {
        if (!returnFocus)
            return
        // A choice that put the focus somewhere else (a sheet it opened) leaves it there.
        const now = returnFocus.Window.activeFocusItem
        if (!now || now === returnFocus.Window.contentItem)
            returnFocus.forceActiveFocus(Qt.PopupFocusReason)
    }

    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: menu.theme.motion(90)
            easing.type: Easing.OutQuad
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: menu.theme.motion(70)
        }
    }

    contentItem: ListView {
        implicitHeight: contentHeight
        implicitWidth: {
            let widest = 0
            for (let i = 0; i < menu.count; ++i) {
                const entry = menu.itemAt(i)
                if (entry)
                    widest = Math.max(widest, entry.implicitWidth)
            }
            return widest
        }
        model: menu.contentModel
        interactive: false
        clip: true
        currentIndex: menu.currentIndex
    }

    background: Rectangle {
        objectName: "contextMenuBackground"
        implicitWidth: menu.minimumWidth
        radius: 10
        // On the dark page a tile is the surface colour already: the menu sits a step above it.
        color: menu.theme.dark ? menu.theme.surfaceHighest : menu.theme.surface
        border.width: 1
        border.color: menu.theme.dark ? menu.theme.alpha("#FFFFFF", 0.10)
                                      : menu.theme.outlineVariant
        KitShadow { shadow: menu.theme.lift; shapeRadius: 10 }
    }
}
