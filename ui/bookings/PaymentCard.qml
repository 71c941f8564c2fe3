import QtQuick
import QtQuick.Layouts
import Palvio

// One payment proof waiting for a decision: who paid, for which booking, how much, the receipt,
// and "Reject" / "Approve". Both stay enabled while a decision is on its way.
Panel {
    id: card
    // booking_view::payment of the screen model.
    required property var record
    required property bool busy
    signal approveRequested()
    signal rejectRequested()
    signal viewReceipt(string url)

    objectName: "paymentCard_" + record.id
    // Which proof a control of the card acts on, in its accessible name: every card has the
    // same buttons, and a screen reader announces only the control, never the card around it.
    readonly property string subject: record.orderNumber + ", " + record.customerName
    raised: true
    margin: 4
    padding: 14
    accessibleName: record.customerName + ", " + record.methodLine + ", " + record.cardMoney

    // A proof card is no Tab stop of its own: the keyboard lands on its first control.
    function takeFocus() {
        card.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    }

    ColumnLayout {
        width: card.width - 2 * card.padding - 2 * card.margin
        spacing: 4
        Text {
            Layout.fillWidth: true
            text: card.record.customerName
            horizontalAlignment: Text.AlignLeft
            color: card.theme.ink
            font.pointSize: card.theme.points(15)
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            text: card.record.methodLine
            color: card.theme.inkSoft
            font.pointSize: card.theme.points(12.5)
            elide: Text.ElideRight
        }
        Text {
            text: card.record.cardMoney
            color: card.theme.ink
            font.pointSize: card.theme.points(18)
            font.weight: Font.Bold
        }
        // A picture receipt opens in the viewer; a PDF in the desktop's own viewer.
        Rectangle {
            id: receipt
            objectName: "receipt_" + card.record.id
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.preferredHeight: picture.status === Image.Error ? 80 : 190
            visible: card.record.proofUrl !== "" && !card.record.proofIsPdf
            radius: 10
            clip: true
            color: card.theme.surfaceHighest
            activeFocusOnTab: visible && picture.status === Image.Ready
            Accessible.role: Accessible.Button
            Accessible.name: "View receipt for " + card.subject
            Accessible.onPressAction: card.viewReceipt(card.record.proofUrl)
            Keys.onSpacePressed: card.viewReceipt(card.record.proofUrl)
            Keys.onReturnPressed: card.viewReceipt(card.record.proofUrl)
            Keys.onEnterPressed: card.viewReceipt(card.record.proofUrl)
            CachedNetworkImage {
                id: picture
                anchors.fill: parent
                url: receipt.visible ? card.record.proofUrl : ""
                fillMode: Image.PreserveAspectCrop
            }
            Text {
                anchors.centerIn: parent
                width: parent.width - 24
                visible: picture.status === Image.Error
                text: "The receipt image could not be loaded"
                color: card.theme.inkSoft
                font.pointSize: card.theme.points(12.5)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            MouseArea {
                anchors.fill: parent
                enabled: picture.status === Image.Ready
                cursorShape: Qt.PointingHandCursor
                onClicked: card.viewReceipt(card.record.proofUrl)
            }
            FocusRing { theme: card.theme; radius: 10; control: receipt }
        }
        OutlinedButton {
            objectName: "openPdf_" + card.record.id
            Layout.topMargin: 6
            visible: card.record.proofIsPdf
            theme: card.theme
            iconName: "picture_as_pdf"
            text: "Open receipt (PDF)"
            Accessible.name: "Open receipt (PDF) for " + card.subject
            onClicked: MediaRules.openExternally(card.record.proofUrl)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 10
            OutlinedButton {
                objectName: "reject_" + card.record.id
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                theme: card.theme
                text: "Reject"
                Accessible.name: "Reject payment for " + card.subject
                onClicked: card.rejectRequested()
            }
            FilledButton {
                objectName: "approve_" + card.record.id
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                theme: card.theme
                text: "Approve"
                busy: card.busy
                Accessible.name: "Approve payment for " + card.subject
                onClicked: card.approveRequested()
            }
        }
    }
}
