import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// One booking in full: the trip, the customer, the money, every payment with its receipt, the
// vouchers and the history. Asked from the service each time it opens. Read-only apart from
// copying the booking number, the customer's number and a voucher code.
BottomSheet {
    id: sheet
    property Session session
    readonly property OrderSheetModel model: details
    // Run once when the sheet that show() opened is closed.
    property var whenClosed: null

    heightFactor: 0.9
    dialogWidth: 620

    function show(orderId, closed) {
        whenClosed = closed || null
        details.orderId = orderId
        details.load()
        // Every booking opens at its top, wherever the last one was left.
        scroller.contentY = scroller.originY
        open()
    }

    onClosed: {
        const done = whenClosed
        whenClosed = null
        if (typeof done === "function")
            done()
    }

    OrderSheetModel {
        id: details
        session: sheet.session
    }
    Clipboard { id: clipboard }

    function copy(text, message) {
        clipboard.copy(text)
        sheet.theme.notify(message, "neutral")
    }

    Item {
        anchors.fill: parent
        Accessible.role: Accessible.Dialog
        Accessible.name: "Booking Details"

        Column {
            objectName: "orderSkeletons"
            anchors.fill: parent
            anchors.margins: 16
            spacing: 0
            visible: details.loading
            Skeleton { theme: sheet.theme; blockWidth: 180; blockHeight: 28; radius: 8 }
            Item { width: 1; height: 16 }
            Skeleton { theme: sheet.theme; blockHeight: 90; radius: 14 }
            Item { width: 1; height: 12 }
            Skeleton { theme: sheet.theme; blockHeight: 120; radius: 14 }
            Item { width: 1; height: 12 }
            Skeleton { theme: sheet.theme; blockHeight: 120; radius: 14 }
        }

        EmptyState {
            objectName: "orderError"
            anchors.centerIn: parent
            width: parent.width
            visible: !details.loading && !details.loaded
            theme: sheet.theme
            iconName: "cloud_off"
            title: details.error
            actionLabel: "Try again"
            action: function() { details.load() }
        }

        Flickable {
            id: scroller
            objectName: "orderScroller"
            anchors.fill: parent
            visible: details.loaded
            contentHeight: body.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            OrderSheetBody {
                id: body
                x: 16
                y: 4
                width: scroller.width - 32
                theme: sheet.theme
                view: details.view
                ownClose: sheet.dialog
                onCloseRequested: sheet.close()
                onCopyRequested: (text, message) => sheet.copy(text, message)
                onViewReceipt: url => receiptViewer.show(url)
                // Keeps what the keyboard reaches in sight.
                onFocusedItemChanged: if (focusedItem) {
                    const at = focusedItem.mapToItem(body, 0, 0)
                    if (at.y < scroller.contentY)
                        scroller.contentY = Math.max(0, at.y - 8)
                    else if (at.y + focusedItem.height > scroller.contentY + scroller.height)
                        scroller.contentY = at.y + focusedItem.height - scroller.height + 8
                }
            }
        }
    }

    MediaLightbox {
        id: receiptViewer
        objectName: "orderReceiptViewer"
        theme: sheet.theme
    }
}
