import QtQuick
import Palvio

// A full-width row at least 60 high with a divider below; tappable when `action` is given: then
// it takes a light tint under the mouse, is a Tab stop that Space and Enter press, and shows the
// focus ring just inside its edges.
Item {
    id: row
    required property PalvioTheme theme
    default property alias content: holder.data
    property var action: null
    property string accessibleName
    readonly property bool tappable: typeof action === "function"

    implicitWidth: holder.childrenRect.width + 32
    implicitHeight: Math.max(60, holder.childrenRect.height + 24)
    Accessible.role: tappable ? Accessible.Button : Accessible.ListItem
    Accessible.name: accessibleName
    Accessible.onPressAction: if (tappable) action()
    activeFocusOnTab: tappable
    Keys.onSpacePressed: if (tappable) action()
    Keys.onReturnPressed: if (tappable) action()
    Keys.onEnterPressed: if (tappable) action()

    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            objectName: "rowHover"
            anchors.fill: parent
            visible: row.tappable && hover.hovered
            color: row.theme.alpha(row.theme.ink, 0.04)
        }
        TapRipple {
            theme: row.theme
            visible: row.tappable
            pressed: tap.pressed
            origin: Qt.point(tap.mouseX, tap.mouseY)
        }
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: row.theme.alpha(row.theme.outlineVariant, 0.7)
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        enabled: row.tappable
        cursorShape: row.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: row.action()
    }
    HoverHandler {
        id: hover
        enabled: row.tappable && row.theme.hoverable
    }
    FocusRing {
        theme: row.theme
        control: row.tappable ? row : null
        radius: 10
        offset: -5
    }
}
