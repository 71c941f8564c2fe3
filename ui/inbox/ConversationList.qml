import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// The inbox: header with greeting and search, the filter pills, one tile per conversation (built
// only for the rows on screen), message hits from the service below them, and the empty states.
Item {
    id: screen
    required property PalvioTheme theme
    property Session session
    // Opens a conversation by id; the shell decides whether the thread takes the window.
    property var openConversation: null
    readonly property InboxModel model: inbox

    InboxModel {
        id: inbox
        session: screen.session
    }

    // A new search or filter starts from the top of the list.
    Connections {
        target: inbox.conversations
        function onRefiltered() { list.positionViewAtBeginning() }
    }

    // The search is focused or holds text: Escape closes it before anything else.
    readonly property bool searchInUse: header.searchField.activeFocus
                                        || header.searchField.text.length > 0

    function focusSearch() {
        header.searchField.forceActiveFocus()
        header.searchField.selectAll()
    }
    // Empties the search, showing the whole list again, and leaves the field.
    function closeSearch() {
        // Clearing the field reports the empty query to the model.
        header.searchField.clear()
        header.searchField.focus = false
    }

    function open(id) {
        if (typeof screen.openConversation === "function")
            screen.openConversation(id)
    }

    // The menu of `tile`: at `position` (a point of the tile) for a right click, beside the tile
    // when null (the keyboard).
    function showTileMenu(tile, position) {
        tileMenu.conversationId = tile.conversationId
        tileMenu.name = tile.name
        tileMenu.unread = tile.unread
        tileMenu.returnFocus = list.activeFocus ? list : null
        if (position) {
            const at = tile.mapToItem(screen, position.x, position.y)
            tileMenu.openAt(at.x, at.y)
        } else {
            tileMenu.openFor(tile)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        InboxHeader {
            id: header
            objectName: "inboxHeader"
            Layout.fillWidth: true
            z: 2
            theme: screen.theme
            model: inbox
            onCompose: composeSheet.open()
        }

        Flickable {
            objectName: "filterPills"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            contentWidth: pills.implicitWidth + 32
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: pills
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                FilterPill {
                    objectName: "pill_all"
                    theme: screen.theme
                    label: "All"
                    count: inbox.allCount
                    selected: inbox.filter === "all"
                    onTapped: inbox.filter = "all"
                }
                FilterPill {
                    objectName: "pill_unread"
                    theme: screen.theme
                    label: "Unread"
                    count: inbox.unreadTotal
                    selected: inbox.filter === "unread"
                    onTapped: inbox.filter = "unread"
                }
                FilterPill {
                    objectName: "pill_mine"
                    theme: screen.theme
                    label: "Needs me"
                    count: inbox.needsMeCount
                    selected: inbox.filter === "mine"
                    onTapped: inbox.filter = "mine"
                }
            }
        }

        Item {
            id: area
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Column {
                objectName: "inboxSkeletons"
                anchors.left: parent.left
                anchors.right: parent.right
                visible: inbox.loading
                Repeater {
                    model: 8
                    SkeletonRow { width: parent.width; theme: screen.theme }
                }
            }

            EmptyState {
                objectName: "inboxEmpty"
                anchors.centerIn: parent
                width: parent.width
                visible: !inbox.loading && !inbox.hasContent
                theme: screen.theme
                iconName: inbox.emptyIcon
                title: inbox.emptyTitle
                message: inbox.emptyMessage
            }

            ListView {
                id: list
                objectName: "conversationList"
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                visible: !inbox.loading && inbox.hasContent
                model: inbox.conversations
                reuseItems: true
                cacheBuffer: 320
                boundsBehavior: Flickable.DragOverBounds
                ScrollBar.vertical: ScrollBar {}

                // One Tab stop for the whole list: the arrows move between tiles, Space and
                // Enter open the current one. Tabbing through every tile of a long inbox would
                // take all day, and a tile that scrolls away would drop out of the Tab order.
                activeFocusOnTab: true
                keyNavigationEnabled: true
                highlightMoveDuration: 0
                Accessible.role: Accessible.List
                Accessible.name: "Conversations"
                onActiveFocusChanged: if (activeFocus) positionViewAtIndex(currentIndex, ListView.Contain)
                Keys.onSpacePressed: openCurrent()
                Keys.onReturnPressed: openCurrent()
                Keys.onEnterPressed: openCurrent()
                // The Menu key and Shift+F10 open the current tile's menu beside it.
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Menu
                            || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                        if (currentItem)
                            screen.showTileMenu(currentItem, null)
                        event.accepted = true
                    }
                }
                function openCurrent() {
                    if (currentItem)
                        screen.open(currentItem.conversationId)
                }

                // Pulled down past the top by more than this: reload.
                readonly property real pullToRefresh: 72
                onContentYChanged: inbox.scrolled = contentY - originY > 24
                onDragEnded: if (contentY - originY < -pullToRefresh) inbox.refresh()

                header: Item {
                    width: ListView.view.width
                    height: inbox.refreshing ? 40 : 4
                    KitSpinner {
                        anchors.centerIn: parent
                        visible: inbox.refreshing
                        implicitWidth: 20
                        implicitHeight: 20
                        color: screen.theme.primary
                    }
                }

                delegate: ConversationTile {
                    id: tile
                    width: ListView.view.width
                    theme: screen.theme
                    onOpened: id => screen.open(id)
                    onMenuRequested: position => screen.showTileMenu(tile, position)
                    onSwipedToEnd: id => plainNotice.show(inbox.swipeOpen(id))
                    onSwipedToStart: id => plainNotice.show(inbox.swipeArchive(id))
                    // Pooling keeps scrolling 10,000 rows cheap, but a pooled tile is only
                    // culled, and a screen reader would still read a conversation that a filter
                    // or a search took away.
                    ListView.onPooled: visible = false
                    ListView.onReused: visible = true
                }

                footer: Column {
                    width: ListView.view.width
                    visible: inbox.shownHits.length > 0
                    Text {
                        objectName: "hitsHeading"
                        visible: inbox.shownHits.length > 0
                        Accessible.role: Accessible.Heading
                        Accessible.name: "Found in messages"
                        leftPadding: 12
                        topPadding: 16
                        bottomPadding: 6
                        text: "Found in messages".toUpperCase()
                        color: screen.theme.inkSoft
                        font.pointSize: screen.theme.points(11.5)
                        font.weight: Font.Bold
                        font.letterSpacing: 0.2
                    }
                    Repeater {
                        model: inbox.shownHits
                        HitTile {
                            required property var modelData
                            width: parent.width
                            theme: screen.theme
                            hitId: modelData.id
                            title: modelData.title
                            subtitle: modelData.subtitle
                            onOpened: id => screen.open(id)
                        }
                    }
                    Item { width: 1; height: 8 }
                }
            }
        }

        Rectangle {
            objectName: "inboxFooter"
            Layout.fillWidth: true
            implicitHeight: 28
            color: screen.theme.surface
            Rectangle {
                anchors.top: parent.top
                width: parent.width
                height: 1
                color: screen.theme.alpha(screen.theme.outlineVariant, 0.7)
            }
            Row {
                anchors.centerIn: parent
                spacing: 6
                KitIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "lock"
                    size: 13
                    color: screen.theme.inkSoft
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, screen.width - 48)
                    text: "Your conversations are secure and encrypted"
                    color: screen.theme.inkSoft
                    font.pointSize: screen.theme.points(11.5)
                    elide: Text.ElideRight
                }
            }
        }
    }

    // One menu for every tile: the list pools its tiles, so the menu is told whose it is.
    ContextMenu {
        id: tileMenu
        objectName: "tileMenu"
        theme: screen.theme
        property string conversationId
        property string name
        property bool unread
        ContextMenuItem {
            objectName: "tileMenuOpen"
            theme: screen.theme
            // The swipe towards the end: opens the conversation, which reads it.
            text: tileMenu.unread ? "Mark read" : "Open"
            iconName: tileMenu.unread ? "mark_chat_read" : "chat"
            onTriggered: plainNotice.show(inbox.swipeOpen(tileMenu.conversationId))
        }
        ContextMenuItem {
            objectName: "tileMenuArchive"
            theme: screen.theme
            text: "Archive"
            iconName: "archive"
            onTriggered: plainNotice.show(inbox.swipeArchive(tileMenu.conversationId))
        }
    }

    PlainNotice {
        id: plainNotice
        objectName: "plainNotice"
        theme: screen.theme
    }

    ComposeSheet {
        id: composeSheet
        objectName: "composeSheet"
        theme: screen.theme
        session: screen.session
        openConversation: id => screen.open(id)
    }
}
