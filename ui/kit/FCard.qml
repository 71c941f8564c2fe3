import QtQuick
import Palvio

// The card family's box: radius 20 in the surface colour over the card lift shadow; its
// decoration changes over 120 ms. Tappable with a ripple when `action` is given.
Item {
    id: card
    required property PalvioTheme theme
    default property alias content: holder.data
    property real padding: 16
    property real margin: 0
    property var action: null
    property string accessibleName
    readonly property bool tappable: typeof action === "function"

    implicitWidth: holder.childrenRect.width + 2 * padding + 2 * margin
    implicitHeight: holder.childrenRect.height + 2 * padding + 2 * margin
    Accessible.role: tappable ? Accessible.Button : Accessible.Pane
    Accessible.name: accessibleName
    Accessible.onPressAction: if (tappable) action()

    Item {
        anchors.fill: parent
        anchors.margins: card.margin

        KitShadow { shadow: card.theme.lift; shapeRadius: 20 }
        Rectangle {
            id: box
            anchors.fill: parent
            radius: 20
            clip: true
            color: card.theme.surface
            Behavior on color { ColorAnimation { duration: 120 } }

            TapRipple {
                theme: card.theme
                radius: box.radius
                visible: card.tappable
                pressed: tap.pressed
                origin: Qt.point(tap.mouseX, tap.mouseY)
            }
            Item {
                id: holder
                anchors.fill: parent
                anchors.margins: card.padding
            }
            MouseArea {
                id: tap
                anchors.fill: parent
                enabled: card.tappable
                cursorShape: card.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: card.action()
            }
        }
    }
}
