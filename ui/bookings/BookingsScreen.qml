import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Palvio

// The bookings section: the booking cards with their status filter, and the payment proofs
// waiting for a decision. Loads when shown; F5, the header's refresh and pulling a list down
// load again. A card opens the booking's detail sheet through `showOrderDetails`.
Item {
    id: screen
    required property PalvioTheme theme
    property Session session
    // function(orderId, closed): opens the detail sheet, runs `closed` once it is closed.
    property var showOrderDetails: null
    readonly property BookingsScreenModel model: bookings

    BookingsScreenModel {
        id: bookings
        session: screen.session
        Component.onCompleted: load()
    }

    // Whether the keyboard focus is on `item` or inside it.
    function within(item) {
        for (let up = screen.Window.activeFocusItem; up; up = up.parent) {
            if (up === item)
                return true
        }
        return false
    }

    // Whether `item` is `list` or one of the items that hold it: where the keyboard focus falls
    // back to when the control that had it goes away.
    function holds(item, list) {
        for (let up = list; up; up = up.parent) {
            if (up === item)
                return true
        }
        return false
    }

    // After an action the card's button may be gone, or the card itself: the focus moves on to
    // the card at `row`, unless the user has taken it somewhere else meanwhile or the list is
    // empty now.
    function handFocusOn(list, row) {
        const focused = screen.Window.activeFocusItem
        if (row < 0 || (focused && !screen.within(list) && !screen.holds(focused, list)))
            return
        list.forceLayout()
        list.positionViewAtIndex(row, ListView.Contain)
        const card = list.itemAtIndex(row)
        if (card)
            card.takeFocus()
    }

    Connections {
        target: bookings
        function onActionSettled(list, row) {
            screen.handFocusOn(list === "payments" ? paymentList : orderList, row)
        }
    }

    function openOrder(orderId) {
        if (typeof screen.showOrderDetails !== "function")
            return
        screen.showOrderDetails(orderId, function() {
            // The sheet outlives nothing of this screen: reload only while it is still shown.
            if (bookings)
                bookings.load()
        })
    }

    Shortcut {
        // F5 alone: the platform's Refresh key is F5 too, and one key twice makes the shortcut
        // ambiguous, so it would never fire.
        sequence: "F5"
        context: Qt.WindowShortcut
        onActivated: bookings.load()
    }

    Rectangle {
        anchors.fill: parent
        color: screen.theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            objectName: "bookingsHeader"
            Layout.fillWidth: true
            theme: screen.theme
            title: "Bookings"
            subtitle: "Reservations and payments"
            actionIcon: "refresh"
            actionTooltip: "Refresh"
            action: function() { bookings.load() }
        }

        UnderlineTabBar {
            id: tabs
            objectName: "bookingsTabs"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            theme: screen.theme
            labels: ["Bookings", "Payments"]
            counts: [0, bookings.payments.count]
            tabPrefix: "bookingsTab_"
            currentIndex: bookings.tab
            onCurrentIndexChanged: bookings.tab = currentIndex
            onPicked: index => bookings.tab = index
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "bookingsSkeletons"
                anchors.fill: parent
                anchors.margins: 16
                visible: bookings.loading
                Repeater {
                    model: 5
                    Item {
                        width: parent.width
                        height: 116 + 8
                        Skeleton { theme: screen.theme; blockHeight: 116; radius: 20 }
                    }
                }
            }

            EmptyState {
                objectName: "bookingsError"
                raised: true
                anchors.centerIn: parent
                width: parent.width
                visible: !bookings.loading && bookings.error.length > 0
                theme: screen.theme
                iconName: "cloud_off"
                title: "Could not load bookings"
                message: bookings.error
                actionLabel: "Try again"
                action: function() { bookings.load() }
            }

            StackLayout {
                anchors.fill: parent
                visible: !bookings.loading && bookings.error.length === 0
                currentIndex: bookings.tab

                // Bookings
                ColumnLayout {
                    spacing: 0
                    ListView {
                        id: chips
                        objectName: "statusChips"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 52
                        orientation: ListView.Horizontal
                        leftMargin: 16
                        rightMargin: 16
                        spacing: 8
                        clip: true
                        model: bookings.filters
                        Accessible.role: Accessible.List
                        Accessible.name: "Status filter"
                        delegate: Item {
                            required property var modelData
                            width: pill.implicitWidth
                            height: chips.height
                            FilterPill {
                                id: pill
                                objectName: "chip_" + (parent.modelData.key || "ALL")
                                anchors.verticalCenter: parent.verticalCenter
                                theme: screen.theme
                                label: parent.modelData.label
                                selected: bookings.status === parent.modelData.key
                                onTapped: bookings.chooseStatus(parent.modelData.key)
                            }
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        EmptyState {
                            objectName: "noBookings"
                            raised: true
                            anchors.centerIn: parent
                            width: parent.width
                            visible: bookings.orders.count === 0
                            theme: screen.theme
                            iconName: "receipt_long"
                            title: "No bookings here"
                            message: "Nothing matches this filter yet."
                        }
                        ListView {
                            id: orderList
                            objectName: "orderList"
                            anchors.fill: parent
                            // Nothing is current until the user moves there.
                            currentIndex: -1
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            visible: bookings.orders.count > 0
                            clip: true
                            model: bookings.orders
                            spacing: 4
                            boundsBehavior: Flickable.DragOverBounds
                            onDragEnded: if (contentY - originY < -72) bookings.load()
                            ScrollBar.vertical: ScrollBar {}
                            Accessible.role: Accessible.List
                            Accessible.name: "Bookings"
                            delegate: OrderCard {
                                id: orderDelegate
                                required property int index
                                // A card the keyboard reaches scrolls into sight with its ring.
                                readonly property bool holdsFocus: screen.within(orderDelegate)
                                onHoldsFocusChanged: if (holdsFocus)
                                    ListView.view.positionViewAtIndex(index, ListView.Contain)
                                width: ListView.view.width
                                theme: screen.theme
                                onTapped: screen.openOrder(record.id)
                                onConfirmRequested: bookings.confirm(record.id)
                                onCompleteRequested: bookings.complete(record.id)
                            }
                        }
                    }
                }

                // Payments
                Item {
                    EmptyState {
                        objectName: "noPayments"
                        raised: true
                        anchors.centerIn: parent
                        width: parent.width
                        visible: bookings.payments.count === 0
                        theme: screen.theme
                        iconName: "task_alt"
                        title: "Nothing to check"
                        message: "Payments waiting on approval will appear here as customers send proof."
                    }
                    ListView {
                        id: paymentList
                        objectName: "paymentList"
                        anchors.fill: parent
                        anchors.margins: 12
                        currentIndex: -1
                        visible: bookings.payments.count > 0
                        clip: true
                        model: bookings.payments
                        spacing: 4
                        boundsBehavior: Flickable.DragOverBounds
                        onDragEnded: if (contentY - originY < -72) bookings.load()
                        ScrollBar.vertical: ScrollBar {}
                        Accessible.role: Accessible.List
                        Accessible.name: "Payments"
                        delegate: PaymentCard {
                            id: paymentDelegate
                            required property int index
                            readonly property bool holdsFocus: screen.within(paymentDelegate)
                            onHoldsFocusChanged: if (holdsFocus)
                                ListView.view.positionViewAtIndex(index, ListView.Contain)
                            width: ListView.view.width
                            theme: screen.theme
                            onApproveRequested: bookings.approve(record.id)
                            onRejectRequested: bookings.reject(record.id)
                            onViewReceipt: url => lightbox.show(url)
                        }
                    }
                }
            }
        }
    }

    // The screen's plain notices, one after another.
    PlainNotice {
        objectName: "bookingsNotice"
        theme: screen.theme
        message: bookings.notice
        // Shown for as long as the screen's model holds the notice.
        shown: message.length > 0
        anchors.bottomMargin: 24 + screen.theme.notices.bottomInset
    }

    MediaLightbox {
        id: lightbox
        objectName: "receiptViewer"
        theme: screen.theme
    }
}
