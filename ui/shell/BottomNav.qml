import QtQuick
import Palvio

// The narrow layout's navigation: five equal items along the bottom edge. The Chats item carries
// the unread total ("99" for 100 or more). Each item is a Tab stop that Space and Enter open, and
// takes a light tint under the mouse.
Item {
    id: nav
    required property PalvioTheme theme
    required property ShellState shellState
    // The platform's bottom inset; none on the desktop.
    property real safeBottom: 0

    implicitHeight: 58 + safeBottom

    KitShadow { shadow: nav.theme.shadow; shapeRadius: 0 }
    Rectangle {
        anchors.fill: parent
        color: nav.theme.surface
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: nav.theme.outlineVariant
    }

    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 58

        Repeater {
            model: nav.shellState.sections
            delegate: Item {
                id: item
                required property int index
                required property var modelData
                readonly property bool current: nav.shellState.section === index
                readonly property bool chats: index === 0
                readonly property color tint: current ? nav.theme.primary : nav.theme.inkSoft

                objectName: "bottom_" + index
                width: nav.width / 5
                height: 58
                Accessible.role: Accessible.PageTab
                Accessible.name: chats ? nav.shellState.chatsAccessibleLabel : modelData.label
                Accessible.selectable: true
                Accessible.selected: current
                Accessible.onPressAction: nav.shellState.select(index)
                activeFocusOnTab: true
                Keys.onSpacePressed: nav.shellState.select(index)
                Keys.onReturnPressed: nav.shellState.select(index)
                Keys.onEnterPressed: nav.shellState.select(index)

                Rectangle {
                    objectName: "bottomHover"
                    anchors.fill: parent
                    anchors.margins: 5
                    radius: 12
                    visible: hover.hovered
                    color: nav.theme.alpha(nav.theme.ink, 0.05)
                }

                Column {
                    anchors.centerIn: parent
                    spacing: 3
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 23
                        height: 23
                        // The outlined and the filled icon cross-fade.
                        KitIcon {
                            anchors.fill: parent
                            name: item.modelData.icon
                            size: 23
                            color: item.tint
                            opacity: item.current ? 0 : 1
                            Behavior on opacity { NumberAnimation { duration: nav.theme.stateMotion } }
                        }
                        KitIcon {
                            anchors.fill: parent
                            name: item.modelData.selectedIcon
                            size: 23
                            color: item.tint
                            opacity: item.current ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: nav.theme.stateMotion } }
                        }
                        CountBadge {
                            objectName: "bottomBadge"
                            theme: nav.theme
                            x: parent.width - width / 2 - 2
                            y: -height / 2 + 2
                            text: item.chats ? nav.shellState.bottomBadge : ""
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: item.modelData.label
                        color: item.tint
                        font.pointSize: nav.theme.points(10.5)
                        font.weight: item.current ? Font.Bold : Font.Medium
                    }
                }
                HoverHandler {
                    id: hover
                    enabled: nav.theme.hoverable
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler { onTapped: nav.shellState.select(item.index) }
                // Inside the item: the bar sits on the window's bottom edge.
                FocusRing { theme: nav.theme; radius: 14; offset: -5 }
            }
        }
    }
}
