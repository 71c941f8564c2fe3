import QtQuick
import QtQuick.Layouts
import Palvio

// One booking of the Bookings tab: who, what, when, the amount and the number, with "Confirm"
// for a booking whose payment was sent and "Complete" for a confirmed one. A tap elsewhere opens
// the booking. The button sits over the card rather than inside it, so the card's own tap area
// never swallows its clicks.
Item {
    id: card
    required property PalvioTheme theme
    // booking_view::order of the screen model.
    required property var record
    required property bool busy
    signal tapped()
    signal confirmRequested()
    signal completeRequested()

    implicitHeight: panel.implicitHeight

    // Gives the keyboard focus to the card itself, as Tab would.
    function takeFocus() {
        panel.forceActiveFocus(Qt.TabFocusReason)
    }
    readonly property color statusColour: record.statusColor !== "" ? record.statusColor
                                                                    : theme.inkSoft

    Panel {
        id: panel
        objectName: "orderCard_" + card.record.id
        anchors.fill: parent
        raised: true
        theme: card.theme
        margin: 4
        padding: 14
        accessibleName: card.record.customerName + ", " + card.record.statusLabel + ", "
                        + card.record.tourName + ", " + card.record.cardDetail + ", "
                        + card.record.cardMoney + ", " + card.record.orderNumber
        action: function() { card.tapped() }

        ColumnLayout {
            width: panel.width - 2 * panel.padding - 2 * panel.margin
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    text: card.record.customerName
                    horizontalAlignment: Text.AlignLeft
                    color: card.theme.ink
                    font.pointSize: card.theme.points(15)
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                StatusBadge {
                    objectName: "orderStatus"
                    theme: card.theme
                    label: card.record.statusLabel
                    accent: card.statusColour
                }
            }
            Text {
                Layout.fillWidth: true
                text: card.record.tourName
                horizontalAlignment: Text.AlignLeft
                color: card.theme.ink
                font.pointSize: card.theme.points(13.5)
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: card.record.cardDetail
                color: card.theme.inkSoft
                font.pointSize: card.theme.points(12.5)
                elide: Text.ElideRight
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 10
                Text {
                    text: card.record.cardMoney
                    color: card.theme.ink
                    font.pointSize: card.theme.points(14.5)
                    font.weight: Font.Bold
                }
                Text {
                    Layout.fillWidth: true
                    text: card.record.orderNumber
                    color: card.theme.inkSoft
                    font.pointSize: card.theme.points(12)
                    elide: Text.ElideRight
                }
                // Room for the button laid over the card.
                Item {
                    implicitWidth: actions.width
                    implicitHeight: actions.height
                }
            }
        }
    }

    // Only the button the booking offers is made: a list of thousands builds cards fast.
    Item {
        id: actions
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: panel.margin + panel.padding
        anchors.bottomMargin: panel.margin + panel.padding - 4
        width: offered.item ? offered.item.width : 0
        height: offered.item ? offered.item.height : 0
        Loader {
            id: offered
            sourceComponent: card.record.canConfirm ? confirmButton
                             : card.record.canComplete ? completeButton : null
        }
    }

    Component {
        id: confirmButton
        FilledButton {
            objectName: "confirm_" + card.record.id
            theme: card.theme
            text: "Confirm"
            busy: card.busy
            implicitHeight: 36
            leftPadding: 14
            rightPadding: 14
            Accessible.name: "Confirm booking " + card.record.orderNumber
            onClicked: if (!card.busy) card.confirmRequested()
        }
    }
    Component {
        id: completeButton
        OutlinedButton {
            objectName: "complete_" + card.record.id
            theme: card.theme
            text: "Complete"
            enabled: !card.busy
            implicitHeight: 38
            leftPadding: 14
            rightPadding: 14
            Accessible.name: "Complete booking " + card.record.orderNumber
            onClicked: card.completeRequested()
        }
    }
}
