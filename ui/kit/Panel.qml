import QtQuick
import Palvio

// The kit's box: radius 14, a 1-wide border, the content clipped to it. Selected, it takes a pale
// brand fill and a primary border; the change animates over 140 ms. Raised, it is a card instead:
// radius 20 over the card lift shadow, no border, its colour changing over 120 ms. Every change
// is at once when motion is reduced. Tappable with a ripple when `action` is given: then it
// takes a light tint under the mouse, is a Tab stop that Space and Enter press, and shows the
// focus ring. As the row of a list, the list is the Tab stop and gives its current row the focus.
// Flat, it is a dense list row: radius 12 and no border until it is selected.
// With `hasMenu`, a right click asks for the panel's menu at the pointer (`menuRequested`).

Item {
    id: panel
    required property PalvioTheme theme
    default property alias content: holder.data
    property real padding: 16
    // Above and below the content; the sides keep `padding`.
    property real verticalPadding: padding
    property real margin: 0
    property bool selected: false
    property bool raised: false
    property bool flat: false
    property var action: null
    property string accessibleName
    readonly property bool tappable: typeof action === "function"
    // The item whose keyboard focus rings the panel: the panel, or the list row holding it.
    property Item focusItem: panel
    // Whether Tab stops here; a list's rows leave that to the list.
    property bool tabStop: true
    property bool hasMenu: false
    // A right click on a panel with a menu, at this point of the panel.
    signal menuRequested(point position)

    implicitWidth: holder.childrenRect.width + 2 * padding + 2 * margin
    implicitHeight: holder.childrenRect.height + 2 * verticalPadding + 2 * margin
    Accessible.role: tappable ? Accessible.Button : Accessible.Pane
    Accessible.name: accessibleName
    Accessible.onPressAction: if (tappable) action()
    activeFocusOnTab: tappable && tabStop
    Keys.onSpacePressed: if (tappable) action()
    Keys.onReturnPressed: if (tappable) action()
    Keys.onEnterPressed: if (tappable) action()

    Item {
        anchors.fill: parent
        anchors.margins: panel.margin
        visible: panel.raised
        KitShadow { shadow: panel.theme.lift; shapeRadius: box.radius }
    }
    Rectangle {
        id: box
        objectName: "panelBox"
        anchors.fill: parent
        anchors.margins: panel.margin
        radius: panel.raised ? 20 : panel.flat ? 12 : 14
        clip: true
        border.width: panel.raised || (panel.flat && !panel.selected) ? 0 : 1
        color: panel.selected
               ? (panel.theme.dark ? panel.theme.alpha("#EFF4FF", 0.08) : "#EFF4FF")
               : panel.theme.surface
        border.color: panel.selected ? panel.theme.alpha(panel.theme.primary, 0.4)
                                     : panel.theme.outlineVariant
        Behavior on color {
            ColorAnimation { duration: panel.raised ? panel.theme.cardMotion : panel.theme.stateMotion }
        }
        Behavior on border.color { ColorAnimation { duration: panel.theme.stateMotion } }

        Rectangle {
            objectName: "panelHover"
            anchors.fill: parent
            visible: panel.tappable && hover.hovered
            color: panel.theme.alpha(panel.theme.ink, 0.04)
        }
        TapRipple {
            theme: panel.theme
            radius: box.radius
            visible: panel.tappable
            pressed: tap.pressed
            origin: Qt.point(tap.mouseX, tap.mouseY)
        }
        Item {
            id: holder
            anchors.fill: parent
            anchors.leftMargin: panel.padding
            anchors.rightMargin: panel.padding
            anchors.topMargin: panel.verticalPadding
            anchors.bottomMargin: panel.verticalPadding
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            enabled: panel.tappable
            cursorShape: panel.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: panel.action()
        }
        HoverHandler {
            id: hover
            enabled: panel.tappable && panel.theme.hoverable
        }
    }
    TapHandler {
        enabled: panel.hasMenu
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => panel.menuRequested(eventPoint.position)
    }
    FocusRing {
        anchors.fill: box
        theme: panel.theme
        control: panel.tappable ? panel.focusItem : null
        radius: box.radius
    }
}
