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
                    width: ListView.view.width
                    theme: screen.theme
                    onOpened: id => screen.open(id)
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
