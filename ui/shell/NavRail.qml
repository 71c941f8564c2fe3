import QtQuick
import Palvio

// The wide layout's navigation: the five sections down the left edge, labels always shown. The
// Chats icon carries the unread total while another section is shown. Each section is a Tab stop
// that Space and Enter open.
Rectangle {
    id: rail
    required property PalvioTheme theme
    required property ShellState shellState

    // ShellState::railWidth: the frame keeps the columns beside it from this width. Wider when
    // the desktop's text is larger, so that every label stays whole.
    implicitWidth: Math.round(88 * theme.textScale)
    color: theme.surface

    Column {
        anchors.top: parent.top
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        Repeater {
            model: rail.shellState.sections
            delegate: Item {
                id: destination
                required property int index
                required property var modelData
                readonly property bool current: rail.shellState.section === index
                readonly property bool chats: index === 0

                objectName: "rail_" + index
                width: Math.round(80 * rail.theme.textScale)
                height: Math.round(64 * rail.theme.textScale)
                Accessible.role: Accessible.PageTab
                Accessible.name: chats ? rail.shellState.chatsAccessibleLabel : modelData.label
                Accessible.selectable: true
                Accessible.selected: current
                Accessible.onPressAction: rail.shellState.select(index)
                activeFocusOnTab: true
                Keys.onSpacePressed: rail.shellState.select(index)
                Keys.onReturnPressed: rail.shellState.select(index)
                Keys.onEnterPressed: rail.shellState.select(index)

                Rectangle {
                    id: indicator
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 4
                    width: 56
                    height: 32
                    radius: 16
                    color: destination.current ? rail.theme.alpha(rail.theme.primary, 0.12)
                                               : hover.hovered ? rail.theme.alpha(rail.theme.ink, 0.05)
                                                               : "transparent"
                    Behavior on color { ColorAnimation { duration: rail.theme.stateMotion } }
                    KitIcon {
                        anchors.centerIn: parent
                        name: destination.current ? destination.modelData.selectedIcon
                                                  : destination.modelData.icon
                        size: 24
                        color: destination.current ? rail.theme.primary : rail.theme.inkSoft
                    }
                    CountBadge {
                        objectName: "railBadge"
                        theme: rail.theme
                        x: parent.width / 2 + 4
                        y: -2
                        fontSize: 10
                        text: destination.chats && !destination.current ? rail.shellState.railBadge : ""
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: indicator.bottom
                    anchors.topMargin: 4
                    text: destination.modelData.label
                    color: destination.current ? rail.theme.ink : rail.theme.inkSoft
                    font.pointSize: rail.theme.points(12)
                    font.weight: destination.current ? Font.Bold : Font.Medium
                }
                HoverHandler {
                    id: hover
                    enabled: rail.theme.hoverable
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler { onTapped: rail.shellState.select(destination.index) }
                FocusRing { theme: rail.theme; radius: 12 }
            }
        }
    }
    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: rail.theme.alpha(rail.theme.outlineVariant, 0.6)
    }
}
