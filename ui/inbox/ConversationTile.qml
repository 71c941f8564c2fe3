import QtQuick
import QtQuick.Layouts
import Palvio

// One conversation of the inbox: avatar with the WhatsApp mark, name and number, time, last
// message, unread count and the "Needs reply" badge, in two lines so that a desktop window shows a
// dozen conversations at once. Swiping towards the end opens (and so
// reads) it; towards the start offers to archive; either way the tile springs back. In a list, the
// list is the Tab stop and its current tile takes the focus and shows the focus ring.
Item {
    id: tile
    required property PalvioTheme theme
    required property string conversationId
    required property string title
    required property string phoneText
    required property string preview
    required property bool previewRtl
    required property string stamp
    required property int unreadCount
    required property string countText
    required property bool botActive
    required property bool selected
    required property string name
    signal opened(string conversationId)
    signal swipedToEnd(string conversationId)
    signal swipedToStart(string conversationId)
    // A right click, at this point of the tile: the list shows the tile's menu there.
    signal menuRequested(point position)

    readonly property bool unread: unreadCount > 0
    // How far a swipe must go before it counts.
    readonly property real swipeThreshold: Math.min(120, width * 0.3)
    readonly property bool rtl: Qt.application.layoutDirection === Qt.RightToLeft
    // Positive towards the reading end.
    property real swipe: 0

    implicitHeight: panel.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: title + (unread ? ", " + unreadCount + " unread" : "")
                     + (botActive ? "" : ", needs reply") + ", " + preview
    Accessible.onPressAction: opened(conversationId)

    // What a swipe reveals underneath. Placed by the tile, not by the panel: the panel slides
    // away over it, uncovering it.
    Rectangle {
        objectName: "swipeReveal"
        x: panel.margin
        y: panel.margin
        width: tile.width - 2 * panel.margin
        height: panel.height - 2 * panel.margin
        radius: 12
        visible: tile.swipe !== 0
        color: tile.swipe > 0 ? tile.theme.primary : "#FF8F00"
        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: tile.swipe > 0 ? parent.left : undefined
            anchors.right: tile.swipe < 0 ? parent.right : undefined
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 8
            KitIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: tile.swipe < 0 ? "archive" : tile.unread ? "mark_chat_read" : "markunread"
                size: 20
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: tile.swipe < 0 ? "Archive" : tile.unread ? "Mark Read" : "Unread"
                color: "white"
                font.pointSize: tile.theme.points(13.5)
                font.weight: Font.Bold
            }
        }
    }

    Panel {
        id: panel
        x: tile.rtl ? -tile.swipe : tile.swipe
        width: tile.width
        theme: tile.theme
        margin: 1
        padding: 10
        verticalPadding: 4
        flat: true
        selected: tile.selected || tile.unread
        action: function() { tile.opened(tile.conversationId) }
        focusItem: tile
        tabStop: false
        // The tile is the button a screen reader reads and presses; a second, nameless one
        // inside it would be read as well.
        Accessible.ignored: true
        Behavior on x {
            enabled: !swipeDrag.active
            NumberAnimation { duration: tile.theme.motion(180); easing.type: Easing.OutCubic }
        }

        RowLayout {
            width: panel.width - 2 * panel.padding - 2 * panel.margin
            spacing: 12

            Avatar {
                Layout.alignment: Qt.AlignVCenter
                theme: tile.theme
                name: tile.name
                size: 46
                badge: Component {
                    Rectangle {
                        width: 17
                        height: 17
                        radius: 8.5
                        color: "#25D366"
                        border.width: 2
                        border.color: tile.theme.surface
                        KitIcon {
                            anchors.centerIn: parent
                            name: "phone"
                            size: 9
                            color: "white"
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        objectName: "tileName"
                        Layout.fillWidth: true
                        textFormat: Text.StyledText
                        text: "<b>" + tile.htmlEscape(tile.title) + "</b>"
                              + (tile.phoneText.length > 0
                                 ? "&nbsp;&nbsp;<font color=\"" + tile.theme.inkSoft
                                   + "\" size=\"2\">\u202A" + tile.htmlEscape(tile.phoneText)
                                   + "\u202C</font>"
                                 : "")
                        color: tile.theme.ink
                        font.pointSize: tile.theme.points(15)
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Math.ceil(nameMetrics.height * 1.2)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        objectName: "tileStamp"
                        text: tile.stamp
                        color: tile.unread ? tile.theme.primary : tile.theme.inkSoft
                        font.pointSize: tile.theme.points(12)
                        font.weight: tile.unread ? Font.Bold : Font.Normal
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        objectName: "tilePreview"
                        Layout.fillWidth: true
                        text: tile.preview
                        color: tile.unread ? tile.theme.ink : tile.theme.inkSoft
                        font.pointSize: tile.theme.points(13.5)
                        font.weight: tile.unread ? Font.Medium : Font.Normal
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Math.ceil(previewMetrics.height * 1.2)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        horizontalAlignment: tile.previewRtl ? Text.AlignRight : Text.AlignLeft
                        LayoutMirroring.enabled: tile.previewRtl
                    }
                    StatusBadge {
                        objectName: "needsReply"
                        visible: !tile.botActive
                        Layout.minimumWidth: implicitWidth
                        theme: tile.theme
                        label: "Needs reply"
                        tone: "brand"
                    }
                    Rectangle {
                        objectName: "tileCount"
                        visible: tile.unread
                        implicitWidth: Math.max(20, countLabel.implicitWidth + 10)
                        implicitHeight: 20
                        radius: 10
                        color: tile.theme.primary
                        Text {
                            id: countLabel
                            anchors.centerIn: parent
                            text: tile.countText
                            color: tile.theme.inkOnPrimary
                            font.pointSize: tile.theme.points(11)
                            font.weight: Font.Bold
                        }
                    }
                }
            }
        }
    }

    // Each line is as tall as the app's own face makes it, with room for the taller Arabic and
    // emoji faces: a fallback face would otherwise make its row taller than the others.
    FontMetrics {
        id: nameMetrics
        font.pointSize: tile.theme.points(15)
    }
    FontMetrics {
        id: previewMetrics
        font.pointSize: tile.theme.points(13.5)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => tile.menuRequested(eventPoint.position)
    }

    DragHandler {
        id: swipeDrag
        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        onTranslationChanged: tile.swipe = tile.rtl ? -translation.x : translation.x
        onActiveChanged: {
            if (active)
                return
            const distance = tile.swipe
            // Whatever the swipe asked for, the tile stays in the list.
            tile.swipe = 0
            if (distance > tile.swipeThreshold)
                tile.swipedToEnd(tile.conversationId)
            else if (distance < -tile.swipeThreshold)
                tile.swipedToStart(tile.conversationId)
        }
    }

    function htmlEscape(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
}
