import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// The contacts section: the business's WhatsApp contacts with search and a label filter, and
// the labels with their counts. Loads once when shown; the editor's save reloads it.
Item {
    id: screen
    required property PalvioTheme theme
    property Session session
    readonly property ApiClient api: session ? session.api : null
    readonly property PeopleModel model: people

    PeopleModel {
        id: people
        session: screen.session
        Component.onCompleted: load()
    }

    function edit(subscriber) {
        editor.edit(subscriber, people.labelNames)
    }

    // The menu of a contact card: at `position` (a point of the card) for a right click, beside
    // the card when null (the keyboard).
    function showCardMenu(card, position) {
        cardMenu.subscriber = card.subscriber
        cardMenu.returnFocus = contactList.activeFocus ? contactList : null
        if (position) {
            const at = card.mapToItem(screen, position.x, position.y)
            cardMenu.openAt(at.x, at.y)
        } else {
            cardMenu.openFor(card)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: screen.theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            objectName: "peopleHeader"
            Layout.fillWidth: true
            theme: screen.theme
            title: "Contacts"
            subtitle: people.subtitle
            actionIcon: "person_add"
            actionTooltip: "Add subscriber"
            action: function() { screen.edit(null) }
        }

        UnderlineTabBar {
            id: tabs
            objectName: "peopleTabs"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            theme: screen.theme
            labels: ["Subscribers", "Labels"]
            currentIndex: people.tab
            onCurrentIndexChanged: people.tab = currentIndex
            onPicked: index => people.tab = index
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "peopleSkeletons"
                anchors.fill: parent
                anchors.margins: 16
                visible: people.loading
                Repeater {
                    model: 6
                    Item {
                        width: parent.width
                        height: 72 + 8
                        Skeleton { theme: screen.theme; blockHeight: 72; radius: 20 }
                    }
                }
            }

            EmptyState {
                objectName: "peopleError"
                raised: true
                anchors.centerIn: parent
                width: parent.width
                visible: !people.loading && people.error.length > 0
                theme: screen.theme
                iconName: "cloud_off"
                // The model's sentence is the title; the message says what to do about it.
                title: people.error
                message: "Check the connection, then try again."
                actionLabel: "Try again"
                action: function() { people.load() }
            }

            StackLayout {
                anchors.fill: parent
                visible: !people.loading && people.error.length === 0
                currentIndex: people.tab

                // Subscribers
                ColumnLayout {
                    spacing: 6
                    SearchField {
                        objectName: "peopleSearch"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 8
                        theme: screen.theme
                        hint: "Name, number or email"
                        text: people.query
                        onEdited: text => people.query = text
                    }
                    Chip {
                        objectName: "labelFilterChip"
                        Layout.leftMargin: 16
                        visible: people.labelFilter.length > 0
                        theme: screen.theme
                        label: people.labelFilter
                        leadingIcon: "label"
                        deletable: true
                        onDeleted: people.labelFilter = ""
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Text {
                            objectName: "countsLine"
                            Layout.fillWidth: true
                            text: people.countsLine
                            color: screen.theme.inkSoft
                            font.pointSize: screen.theme.points(12.5)
                        }
                        Text {
                            objectName: "optedInLine"
                            text: people.optedInLine
                            color: screen.theme.inkSoft
                            font.pointSize: screen.theme.points(12.5)
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        EmptyState {
                            objectName: "nobodyMatches"
                            raised: true
                            anchors.centerIn: parent
                            width: parent.width
                            visible: people.visible.count === 0
                            theme: screen.theme
                            iconName: "person_search"
                            title: "Nobody matches"
                            message: "Try a number, or part of a name."
                        }
                        ListView {
                            id: contactList
                            objectName: "contactList"
                            anchors.fill: parent
                            visible: people.visible.count > 0
                            clip: true
                            reuseItems: true
                            model: people.visible
                            spacing: 0
                            boundsBehavior: Flickable.DragOverBounds
                            onDragEnded: if (contentY - originY < -72) people.load()
                            ScrollBar.vertical: ScrollBar {}
                            // One Tab stop: the arrows move the focus between cards.
                            activeFocusOnTab: true
                            keyNavigationEnabled: true
                            Accessible.role: Accessible.List
                            Accessible.name: "Contacts"
                            // The list's rows arrived after it was made, so it may have no
                            // current card yet: the first takes the focus and the ring.
                            onActiveFocusChanged: {
                                if (activeFocus && currentIndex < 0 && count > 0)
                                    currentIndex = 0
                                if (activeFocus)
                                    positionViewAtIndex(currentIndex, ListView.Contain)
                            }
                            // The Menu key and Shift+F10 open the current card's menu.
                            Keys.onPressed: event => {
                                if (event.key === Qt.Key_Menu
                                        || (event.key === Qt.Key_F10
                                            && (event.modifiers & Qt.ShiftModifier))) {
                                    if (currentItem)
                                        screen.showCardMenu(currentItem, null)
                                    event.accepted = true
                                }
                            }
                            delegate: ContactCard {
                                id: card
                                width: ListView.view.width
                                theme: screen.theme
                                onTapped: subscriber => screen.edit(subscriber)
                                onMenuRequested: position => screen.showCardMenu(card, position)
                                // A pooled card is only culled, and a screen reader would still
                                // read it after a search or a label filter removed its row.
                                ListView.onPooled: visible = false
                                ListView.onReused: visible = true
                            }
                        }
                    }
                }

                // Labels
                Item {
                    EmptyState {
                        objectName: "noLabels"
                        raised: true
                        anchors.centerIn: parent
                        width: parent.width
                        visible: people.labels.length === 0
                        theme: screen.theme
                        iconName: "label"
                        title: "No labels yet"
                        message: "Labels group contacts — VIP, repeat guest, awaiting documents. "
                                 + "Add one to a contact and it appears here."
                    }
                    ListView {
                        objectName: "labelList"
                        anchors.fill: parent
                        anchors.topMargin: 8
                        visible: people.labels.length > 0
                        clip: true
                        model: people.labels
                        boundsBehavior: Flickable.DragOverBounds
                        onDragEnded: if (contentY - originY < -72) people.load()
                        activeFocusOnTab: true
                        keyNavigationEnabled: true
                        Accessible.role: Accessible.List
                        Accessible.name: "Labels"
                        onActiveFocusChanged: {
                            if (activeFocus && currentIndex < 0 && count > 0)
                                currentIndex = 0
                            if (activeFocus)
                                positionViewAtIndex(currentIndex, ListView.Contain)
                        }
                        delegate: Panel {
                            id: labelCard
                            raised: true
                            required property var modelData
                            tabStop: false
                            width: ListView.view.width
                            theme: screen.theme
                            margin: 4
                            padding: 14
                            accessibleName: modelData.name + ", " + modelData.detail
                            action: function() { people.chooseLabel(labelCard.modelData.name) }
                            RowLayout {
                                objectName: "labelCardRow"
                                width: labelCard.width - 2 * labelCard.padding - 2 * labelCard.margin
                                spacing: 12
                                Rectangle {
                                    Layout.alignment: Qt.AlignVCenter
                                    implicitWidth: 42
                                    implicitHeight: 42
                                    radius: 14
                                    color: screen.theme.alpha(screen.theme.primary, 0.12)
                                    KitIcon {
                                        anchors.centerIn: parent
                                        name: "label"
                                        size: 20
                                        color: screen.theme.primary
                                    }
                                }
                                // Both lines start at the same edge, next to the tile, and
                                // give way to the chevron rather than pushing it out.
                                ColumnLayout {
                                    objectName: "labelText"
                                    Layout.fillWidth: true
                                    Layout.alignment: Qt.AlignVCenter
                                    spacing: 2
                                    Text {
                                        objectName: "labelName"
                                        Layout.fillWidth: true
                                        text: labelCard.modelData.name
                                        color: screen.theme.ink
                                        font.pointSize: screen.theme.points(14.5)
                                        font.weight: Font.Bold
                                        horizontalAlignment: Text.AlignLeft
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                    }
                                    Text {
                                        objectName: "labelDetail"
                                        Layout.fillWidth: true
                                        text: labelCard.modelData.detail
                                        color: screen.theme.inkSoft
                                        font.pointSize: screen.theme.points(12.5)
                                        horizontalAlignment: Text.AlignLeft
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                    }
                                }
                                KitIcon {
                                    objectName: "labelChevron"
                                    Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                                    name: "chevron_right"
                                    size: 22
                                    color: screen.theme.inkSoft
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Clipboard { id: clipboard }

    // One menu for every contact card: the list pools its cards, so the menu is told whose it is.
    ContextMenu {
        id: cardMenu
        objectName: "cardMenu"
        theme: screen.theme
        property var subscriber
        ContextMenuItem {
            objectName: "cardMenuEdit"
            theme: screen.theme
            text: "Edit contact"
            iconName: "edit"
            onTriggered: screen.edit(cardMenu.subscriber)
        }
        ContextMenuItem {
            objectName: "cardMenuCopyNumber"
            theme: screen.theme
            text: "Copy number"
            iconName: "content_copy"
            onTriggered: {
                clipboard.copy(cardMenu.subscriber.phone)
                screen.theme.notify("Number copied", "success")
            }
        }
        ContextMenuItem {
            objectName: "cardMenuCopyEmail"
            theme: screen.theme
            shown: cardMenu.subscriber ? cardMenu.subscriber.hasEmail : false
            text: "Copy email"
            iconName: "alternate_email"
            onTriggered: {
                clipboard.copy(cardMenu.subscriber.emailText)
                screen.theme.notify("Email copied", "success")
            }
        }
    }

    SubscriberEditorSheet {
        id: editor
        objectName: "subscriberEditor"
        theme: screen.theme
        api: screen.api
        // Only a save reloads; cancelling or dragging away changes nothing.
        onClosed: if (result === true) people.load()
    }
}
