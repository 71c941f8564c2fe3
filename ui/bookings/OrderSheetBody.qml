import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Palvio

// The loaded booking of the detail sheet, from OrderSheetModel::view: header, badges, trip,
// customer, money, payments, vouchers and history, top to bottom.
ColumnLayout {
    id: body
    required property PalvioTheme theme
    property var view: ({})
    // As a dialog the sheet has a close button of its own in this corner.
    property bool ownClose: false
    signal closeRequested()
    signal copyRequested(string text, string message)
    signal viewReceipt(string url)
    // The control the keyboard is on, when it is inside this body.
    readonly property Item focusedItem: {
        const item = Window.activeFocusItem
        for (let up = item; up; up = up.parent) {
            if (up === body)
                return item
        }
        return null
    }

    spacing: 12

    component SectionLabel: Text {
        required property PalvioTheme theme
        Layout.topMargin: 4
        color: theme.inkSoft
        font.pointSize: theme.points(12)
        font.weight: Font.Bold
        font.letterSpacing: 0.4
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 4
        IconAction {
            objectName: "orderBack"
            theme: body.theme
            iconName: "arrow_back"
            tooltip: "Back"
            onClicked: body.closeRequested()
        }
        Text {
            Layout.fillWidth: true
            text: "Booking Details"
            color: body.theme.inkSoft
            font.pointSize: body.theme.points(16)
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconAction {
            objectName: "orderClose"
            visible: !body.ownClose
            theme: body.theme
            iconName: "close"
            tooltip: "Close"
            onClicked: body.closeRequested()
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            objectName: "orderTour"
            Layout.fillWidth: true
            text: body.view.tourName || ""
            color: body.theme.ink
            font.pointSize: body.theme.points(20)
            font.weight: Font.ExtraBold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        RowLayout {
            spacing: 2
            TypeText {
                objectName: "orderNumber"
                theme: body.theme
                textStyle: body.theme.secondary
                text: body.view.orderNumber || ""
            }
            IconAction {
                objectName: "copyOrderNumber"
                theme: body.theme
                iconName: "content_copy"
                tooltip: "Copy booking number"
                onClicked: body.copyRequested(body.view.orderNumber, "Booking number copied")
            }
        }
    }

    Flow {
        Layout.fillWidth: true
        spacing: 6
        Repeater {
            model: body.view.badges || []
            StatusBadge {
                required property var modelData
                theme: body.theme
                label: modelData.label
                tone: modelData.tone
            }
        }
    }

    Panel {
        Layout.fillWidth: true
        visible: body.view.cancelled === true
        theme: body.theme
        padding: 12
        Text {
            width: parent.width
            text: body.view.cancelText || ""
            color: body.theme.error
            font.pointSize: body.theme.points(13.5)
            wrapMode: Text.Wrap
        }
    }

    // The trip.
    Panel {
        Layout.fillWidth: true
        theme: body.theme
        padding: 14
        Column {
            width: parent.width
            spacing: 12
            Repeater {
                model: body.view.lines || []
                RowLayout {
                    required property var modelData
                    width: parent.width
                    spacing: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label + ": " + modelData.value
                    KitIcon {
                        Layout.alignment: Qt.AlignTop
                        name: parent.modelData.icon
                        size: 20
                        color: body.theme.primary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        TypeText {
                            theme: body.theme
                            textStyle: body.theme.label
                            Layout.fillWidth: true
                            text: parent.parent.modelData.label
                        }
                        TypeText {
                            theme: body.theme
                            textStyle: body.theme.body
                            Layout.fillWidth: true
                            text: parent.parent.modelData.value
                        }
                    }
                }
            }
        }
    }

    // The customer.
    Panel {
        Layout.fillWidth: true
        theme: body.theme
        padding: 14
        RowLayout {
            width: parent.width
            spacing: 12
            Avatar {
                theme: body.theme
                name: body.view.customerName || ""
                size: 40
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                TypeText {
                    objectName: "orderCustomer"
                    theme: body.theme
                    textStyle: body.theme.body
                    Layout.fillWidth: true
                    text: body.view.customerName || ""
                    horizontalAlignment: Text.AlignLeft
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    wrapMode: Text.NoWrap
                }
                TypeText {
                    theme: body.theme
                    textStyle: body.theme.secondary
                    Layout.fillWidth: true
                    text: body.view.contactLine || ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    wrapMode: Text.NoWrap
                }
            }
            IconAction {
                objectName: "copyCustomerNumber"
                theme: body.theme
                iconName: "content_copy"
                tooltip: "Copy number"
                onClicked: body.copyRequested(body.view.customerPhone, "Number copied")
            }
        }
    }

    // The money.
    Panel {
        objectName: "moneyPanel"
        Layout.fillWidth: true
        theme: body.theme
        padding: 14
        Column {
            width: parent.width
            spacing: 8
            SectionLabel { theme: body.theme; text: "Money" }
            Repeater {
                model: body.view.money || []
                Item {
                    required property var modelData
                    width: parent.width
                    height: modelData.divider ? 1 : amountRow.implicitHeight
                    Rectangle {
                        visible: parent.modelData.divider
                        width: parent.width
                        height: 1
                        color: body.theme.outlineVariant
                    }
                    RowLayout {
                        id: amountRow
                        visible: !parent.modelData.divider
                        width: parent.width
                        Accessible.role: Accessible.StaticText
                        Accessible.name: parent.modelData.label + ": " + parent.modelData.amount
                        Text {
                            Layout.fillWidth: true
                            text: amountRow.parent.modelData.label
                            color: amountRow.parent.modelData.danger ? body.theme.error
                                   : amountRow.parent.modelData.emphasis ? body.theme.ink
                                                                         : body.theme.inkSoft
                            font.pointSize: body.theme.points(13.5)
                            font.weight: amountRow.parent.modelData.emphasis ? Font.Bold
                                                                             : Font.Normal
                        }
                        Text {
                            text: amountRow.parent.modelData.amount
                            color: amountRow.parent.modelData.danger ? body.theme.error
                                                                     : body.theme.ink
                            font.pointSize: body.theme.points(
                                                amountRow.parent.modelData.emphasis ? 15 : 13.5)
                            font.weight: amountRow.parent.modelData.emphasis ? Font.Bold
                                                                             : Font.Medium
                        }
                    }
                }
            }
            TypeText {
                theme: body.theme
                textStyle: body.theme.label
                width: parent.width
                text: body.view.paidBy || ""
            }
        }
    }

    SectionLabel {
        theme: body.theme
        visible: (body.view.payments || []).length > 0
        text: "Payments"
    }
    Repeater {
        model: body.view.payments || []
        Panel {
            id: payment
            required property var modelData
            required property int index
            objectName: "orderPayment_" + index
            Layout.fillWidth: true
            theme: body.theme
            padding: 14
            accessibleName: modelData.amount + ", " + modelData.status + ", " + modelData.line
            ColumnLayout {
                width: parent.width
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        Layout.fillWidth: true
                        text: payment.modelData.amount
                        color: body.theme.ink
                        font.pointSize: body.theme.points(15)
                        font.weight: Font.Bold
                    }
                    StatusBadge {
                        theme: body.theme
                        label: payment.modelData.status
                        tone: payment.modelData.tone
                    }
                }
                TypeText {
                    theme: body.theme
                    textStyle: body.theme.secondary
                    Layout.fillWidth: true
                    text: payment.modelData.line
                }
                TypeText {
                    theme: body.theme
                    textStyle: body.theme.secondary
                    Layout.fillWidth: true
                    visible: payment.modelData.reference !== ""
                    text: payment.modelData.reference
                }
                Text {
                    Layout.fillWidth: true
                    visible: payment.modelData.hasRejection
                    text: payment.modelData.rejection
                    color: body.theme.error
                    font.pointSize: body.theme.points(13)
                    wrapMode: Text.Wrap
                }
                Rectangle {
                    id: receipt
                    objectName: "orderReceipt_" + payment.index
                    readonly property bool pdf: /\.pdf(\?|$)/i.test(payment.modelData.receiptUrl)
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.preferredHeight: picture.status === Image.Error || pdf ? 60 : 160
                    visible: payment.modelData.receiptUrl !== ""
                    radius: 8
                    clip: true
                    color: body.theme.surfaceHighest
                    activeFocusOnTab: visible && (pdf || picture.status === Image.Ready)
                    Accessible.role: Accessible.Button
                    Accessible.name: pdf ? "Open receipt (PDF)" : "View receipt"
                    Accessible.onPressAction: open()
                    Keys.onSpacePressed: open()
                    Keys.onReturnPressed: open()
                    Keys.onEnterPressed: open()
                    function open() {
                        if (pdf)
                            MediaRules.openExternally(payment.modelData.receiptUrl)
                        else if (picture.status === Image.Ready)
                            body.viewReceipt(payment.modelData.receiptUrl)
                    }
                    CachedNetworkImage {
                        id: picture
                        anchors.fill: parent
                        url: receipt.visible && !receipt.pdf ? payment.modelData.receiptUrl : ""
                        fillMode: Image.PreserveAspectCrop
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        visible: receipt.pdf || picture.status === Image.Error
                        KitIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: receipt.pdf
                            name: "picture_as_pdf"
                            size: 20
                            color: body.theme.primary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: receipt.pdf ? "Open receipt (PDF)"
                                              : "The receipt could not be loaded"
                            color: receipt.pdf ? body.theme.primary : body.theme.inkSoft
                            font.pointSize: body.theme.points(13)
                            font.weight: receipt.pdf ? Font.DemiBold : Font.Normal
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: receipt.open()
                    }
                    FocusRing { theme: body.theme; radius: 8; control: receipt }
                }
            }
        }
    }

    SectionLabel {
        theme: body.theme
        visible: (body.view.vouchers || []).length > 0
        text: "Voucher"
    }
    Repeater {
        model: body.view.vouchers || []
        Panel {
            id: voucher
            required property var modelData
            required property int index
            objectName: "voucher_" + index
            Layout.fillWidth: true
            theme: body.theme
            padding: 14
            accessibleName: "Voucher " + modelData.code + ", " + modelData.status
                            + (modelData.checkedIn !== "" ? ", " + modelData.checkedIn : "")
                            + ". Copy code"
            action: function() {
                body.copyRequested(voucher.modelData.code, "Voucher code copied")
            }
            RowLayout {
                width: parent.width
                spacing: 12
                KitIcon { name: "confirmation_number"; size: 22; color: body.theme.primary }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        text: voucher.modelData.code
                        color: body.theme.ink
                        font.pointSize: body.theme.points(15)
                        font.weight: Font.Bold
                        font.letterSpacing: 0.5
                    }
                    TypeText {
                        theme: body.theme
                        textStyle: body.theme.secondary
                        Layout.fillWidth: true
                        visible: voucher.modelData.checkedIn !== ""
                        text: voucher.modelData.checkedIn
                    }
                }
                StatusBadge {
                    theme: body.theme
                    label: voucher.modelData.status
                    tone: voucher.modelData.tone
                }
            }
        }
    }

    SectionLabel { theme: body.theme; text: "History" }
    Panel {
        objectName: "historyPanel"
        Layout.fillWidth: true
        theme: body.theme
        padding: 14
        Column {
            width: parent.width
            spacing: 10
            Repeater {
                model: body.view.events || []
                RowLayout {
                    required property var modelData
                    width: parent.width
                    spacing: 10
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label + ", " + modelData.time
                    Rectangle {
                        width: 8
                        height: 8
                        radius: 4
                        color: body.theme.primary
                    }
                    Text {
                        Layout.fillWidth: true
                        text: parent.modelData.label
                        color: body.theme.ink
                        font.pointSize: body.theme.points(13)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        text: parent.modelData.time
                        color: body.theme.inkSoft
                        font.pointSize: body.theme.points(12)
                    }
                }
            }
        }
    }
}
