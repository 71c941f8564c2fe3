import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import QtQuick.Window
import Palvio

// The frame of the signed-in app: the live-connection strips, the five sections with a rail
// (wide) or a bottom bar (narrow), the inbox with its thread and details side by side when there
// is room, and a slot above everything for the call overlay.
FocusScope {
    id: shell
    required property PalvioTheme theme
    property Session session
    // The theme setting, for the profile's choice.
    property Appearance appearance: null
    property Navigation navigation
    property Notifier notifier
    // Run by the profile screen's sign-out.
    property var signOut: null
    // Where the column widths are kept across runs; none: they last as long as the shell.
    property WindowLayout windowLayout: null
    // The incoming or active call, drawn over the whole shell.
    property Component callOverlay: null
    readonly property ShellState frame: frameModel
    // The call screen covers the shell: nothing under it is shown, reachable or read out.
    readonly property bool callShowing: callOverlaySlot.item ? callOverlaySlot.item.covering : false

    // Sheets, dialogs and menus open under a call hide until it is over.
    Binding {
        target: shell.theme
        property: "covered"
        value: shell.callShowing
    }

    ShellState {
        id: frameModel
        session: shell.session
        navigation: shell.navigation
        notifier: shell.notifier
        windowLayout: shell.windowLayout
        width: shell.width
    }

    // What became of the local cache as the session started is told once, in the window's
    // notice: it may be known before the shell exists or only after it is drawn.
    function tellCacheNotice() {
        if (!shell.session || shell.session.cacheNotice === "")
            return
        shell.theme.notify(shell.session.cacheNotice, shell.session.cacheNoticeTone)
        shell.session.dismissCacheNotice()
    }
    onSessionChanged: tellCacheNotice()
    Component.onCompleted: tellCacheNotice()
    Connections {
        target: shell.session
        function onCacheNoticeChanged() { shell.tellCacheNotice() }
    }

    // The engine starts once the shell has been drawn, so the first frame is never held up.
    Connections {
        target: shell.Window.window
        enabled: shell.visible && shell.width > 0
        function onFrameSwapped() { frameModel.start() }
    }

    // Every shortcut of the table; the sheet under Ctrl+/ lists the same rows. While a sheet,
    // dialog or menu is open these wait: Escape then closes it, as the popup's own key.
    ShortcutTable { id: shortcutTable }
    Repeater {
        model: shortcutTable
        Item {
            id: entry
            required property string action
            required property int section
            required property var sequences
            Shortcut {
                sequences: entry.sequences
                context: Qt.WindowShortcut
                enabled: !shell.callShowing
                onActivated: shell.runShortcut(entry.action, entry.section)
            }
        }
    }

    function runShortcut(action, section) {
        switch (action) {
        case "section":
            frameModel.select(section)
            break
        case "searchThread":
            // With a conversation on screen, its own search; without one, the list's.
            if (frameModel.section === 0 && frameModel.hasOpenConversation
                    && (frameModel.wide || frameModel.threadMode)) {
                threadArea.openSearch()
                break
            }
            frameModel.showSearch()
            if (listLoader.item)
                listLoader.item.focusSearch()
            break
        case "search":
            frameModel.showSearch()
            if (listLoader.item)
                listLoader.item.focusSearch()
            break
        case "dismiss":
            // The search in the conversation closes before anything else goes away.
            if (frameModel.section === 0 && threadArea.visible && threadArea.searchInUse) {
                threadArea.closeSearch()
                break
            }
            if (frameModel.escape(listLoader.item ? listLoader.item.searchInUse : false) === "search") {
                listLoader.item.closeSearch()
                shell.forceActiveFocus()
            }
            break
        case "back":
            frameModel.backRequested()
            break
        case "shortcuts":
            shortcutsSheet.open()
            break
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: !shell.callShowing

        ConnectionBanner {
            objectName: "connectionBanner"
            Layout.fillWidth: true
            theme: shell.theme
            connected: frameModel.connected
        }
        NotificationsBanner {
            objectName: "notificationsBanner"
            Layout.fillWidth: true
            visible: frameModel.bannerShown
            theme: shell.theme
            onNotNow: frameModel.dismissBanner()
            onTurnOn: frameModel.enableNotifications()
        }
        TopBar {
            objectName: "topBar"
            Layout.fillWidth: true
            visible: frameModel.topBarShown
            theme: shell.theme
            connected: frameModel.connected
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            NavRail {
                objectName: "navRail"
                Layout.fillHeight: true
                visible: frameModel.wide
                theme: shell.theme
                shellState: frameModel
            }

            Item {
                id: content
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                // One list, one thread and one details area live for the whole shell; the
                // layouts only place them, so a resize never loses what was typed.
                Item {
                    id: chats
                    anchors.fill: parent
                    visible: frameModel.section === 0
                    readonly property real listWidth: frameModel.wide ? frameModel.listWidth : width
                    readonly property real detailsWidth: frameModel.detailsWidth

                    Rectangle {
                        id: listArea
                        objectName: "listArea"
                        x: 0
                        width: chats.listWidth
                        height: parent.height
                        visible: frameModel.wide || !frameModel.threadMode
                        color: shell.theme.surface

                        Loader {
                            id: listLoader
                            anchors.fill: parent
                            anchors.rightMargin: frameModel.wide ? 1 : 0
                            sourceComponent: shell.listComponent
                        }
                        Rectangle {
                            visible: frameModel.wide
                            anchors.right: parent.right
                            width: 1
                            height: parent.height
                            color: shell.theme.alpha(shell.theme.outlineVariant, 0.4)
                        }
                    }

                    MessageThread {
                        id: threadArea
                        objectName: "threadArea"
                        x: frameModel.wide ? chats.listWidth : 0
                        width: frameModel.wide ? parent.width - chats.listWidth - chats.detailsWidth
                                               : parent.width
                        height: parent.height
                        visible: frameModel.wide || frameModel.threadMode
                        theme: shell.theme
                        session: shell.session
                        showBack: !frameModel.wide
                        onBackRequested: frameModel.back()
                        onDetailsRequested: if (frameModel.details()) detailsSheet.open()

                        // A quick swipe to the right goes back to the list.
                        DragHandler {
                            id: swipeBack
                            property real lastX: 0
                            enabled: frameModel.threadMode
                            target: null
                            xAxis.enabled: true
                            yAxis.enabled: false
                            onActiveChanged: lastX = 0
                            onTranslationChanged: {
                                frameModel.dragUpdate(translation.x - lastX)
                                lastX = translation.x
                            }
                        }
                    }

                    Rectangle {
                        id: detailsArea
                        objectName: "detailsArea"
                        anchors.right: parent.right
                        width: chats.detailsWidth
                        height: parent.height
                        visible: frameModel.detailsPanelShown
                        color: shell.theme.surface
                        Rectangle {
                            anchors.left: parent.left
                            width: 1
                            height: parent.height
                            color: shell.theme.alpha(shell.theme.outlineVariant, 0.4)
                        }
                        DetailsPanel {
                            objectName: "detailsPanel"
                            anchors.fill: parent
                            anchors.leftMargin: 1
                            theme: shell.theme
                            // A hidden panel loads nothing.
                            session: detailsArea.visible && shell.session ? shell.session : null
                            closable: true
                            onCloseRequested: frameModel.closeDetails()
                            onOrderRequested: orderId => shell.showOrderDetails(orderId)
                        }
                    }

                    ColumnHandle {
                        objectName: "listHandle"
                        x: chats.listWidth - 4
                        height: parent.height
                        visible: frameModel.wide
                        theme: shell.theme
                        columnWidth: chats.listWidth
                        accessibleName: "Conversation list width"
                        onResized: width => frameModel.resizeList(width)
                    }
                    ColumnHandle {
                        objectName: "detailsHandle"
                        x: detailsArea.x - 4
                        height: parent.height
                        visible: frameModel.detailsPanelShown
                        theme: shell.theme
                        direction: -1
                        columnWidth: chats.detailsWidth
                        accessibleName: "Customer details width"
                        onResized: width => frameModel.resizeDetails(width)
                    }
                }

                Loader {
                    objectName: "bookingsSection"
                    anchors.fill: parent
                    active: frameModel.section === 1
                    visible: active
                    sourceComponent: shell.bookingsComponent
                }
                Loader {
                    id: contactsLoader
                    objectName: "contactsSection"
                    anchors.fill: parent
                    active: frameModel.section === 2
                    visible: active
                    sourceComponent: shell.contactsComponent
                }
                Loader {
                    objectName: "callsSection"
                    anchors.fill: parent
                    active: frameModel.section === 3
                    visible: active
                    sourceComponent: shell.callsComponent
                }
                Loader {
                    objectName: "profileSection"
                    anchors.fill: parent
                    active: frameModel.section === 4
                    visible: active
                    sourceComponent: shell.profileComponent
                }
            }
        }

        BottomNav {
            id: bottomNav
            objectName: "bottomNav"
            Layout.fillWidth: true
            visible: frameModel.bottomNavShown
            theme: shell.theme
            shellState: frameModel
        }
    }

    // The window's notice floats above the bottom bar instead of covering it.
    Binding {
        target: shell.theme.notices
        property: "bottomInset"
        value: bottomNav.visible ? bottomNav.height : 0
    }

    BottomSheet {
        id: detailsSheet
        objectName: "detailsSheet"
        theme: shell.theme
        heightFactor: 0.8
        DetailsPanel {
            objectName: "detailsSheetPanel"
            anchors.fill: parent
            theme: shell.theme
            session: detailsSheet.visible && shell.session ? shell.session : null
            onOrderRequested: orderId => shell.showOrderDetails(orderId)
        }
    }

    // The booking detail sheet, for the bookings section and the customer details alike.
    OrderSheet {
        id: orderSheet
        objectName: "orderSheet"
        theme: shell.theme
        session: shell.session
    }

    // Opens the detail sheet of a booking; `closed` (optional) runs once the sheet is closed.
    function showOrderDetails(orderId, closed) {
        orderSheet.show(orderId, closed)
    }

    ShortcutsSheet {
        id: shortcutsSheet
        objectName: "shortcutsSheet"
        theme: shell.theme
        table: shortcutTable
    }

    // The call screen is a layer of its own above every sheet, dialog and menu, which stay open
    // under it with what was typed in them. Modal: nothing under it takes a click or a key.
    Popup {
        id: callLayer
        objectName: "callLayer"
        parent: T.Overlay.overlay
        x: 0
        y: 0
        z: 1000
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        dim: false
        focus: true
        closePolicy: Popup.NoAutoClose
        background: null
        visible: shell.callShowing
        contentItem: Loader {
            id: callOverlaySlot
            objectName: "callOverlaySlot"
            active: shell.callOverlay !== null
            sourceComponent: shell.callOverlay
            Binding {
                target: callOverlaySlot.item
                when: callOverlaySlot.item !== null
                property: "hostWindow"
                value: shell.Window.window
            }
        }
    }

    // The screens of the Chats, Bookings and Contacts sections.
    property Component listComponent: Component {
        ConversationList {
            objectName: "conversationListScreen"
            theme: shell.theme
            session: shell.session
            openConversation: id => frameModel.openFromList(id)
        }
    }
    property Component bookingsComponent: Component {
        BookingsScreen {
            objectName: "bookingsScreen"
            theme: shell.theme
            session: shell.session
            showOrderDetails: shell.showOrderDetails
        }
    }
    property Component callsComponent: Component {
        CallsScreen {
            objectName: "callsScreen"
            theme: shell.theme
            session: shell.session
        }
    }
    property Component contactsComponent: Component {
        PeopleScreen {
            objectName: "peopleScreen"
            theme: shell.theme
            session: shell.session
        }
    }
    property Component profileComponent: Component {
        ProfileScreen {
            objectName: "profileScreen"
            theme: shell.theme
            session: shell.session
            appearance: shell.appearance
            signOut: shell.signOut
        }
    }
}
