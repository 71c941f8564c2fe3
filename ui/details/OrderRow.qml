import QtQuick
import QtQuick.Layouts
import Palvio

// The compact booking row of a customer's bookings: the tour and the booking number with the
// party and the day on the left, the amount and the status badge on the right.
ListRow {
    id: row
    required property var order
    implicitHeight: 72
    accessibleName: order.tourName + ", " + order.orderNumber + ", " + order.statusLabel + ", "
                    + order.money

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: row.order.tourName
                elide: Text.ElideRight
                color: row.theme.ink
                font.pointSize: row.theme.points(14)
                font.weight: Font.DemiBold
            }
            TypeText {
                Layout.fillWidth: true
                theme: row.theme
                textStyle: row.theme.secondary
                elide: Text.ElideRight
                text: [row.order.orderNumber, row.order.party, row.order.dateText]
                      .filter(part => part.length > 0).join(" · ")
            }
        }
        ColumnLayout {
            spacing: 4
            Text {
                Layout.alignment: Qt.AlignRight
                text: row.order.money
                color: row.theme.ink
                font.pointSize: row.theme.points(14)
                font.weight: Font.Bold
            }
            StatusBadge {
                Layout.alignment: Qt.AlignRight
                theme: row.theme
                label: row.order.statusLabel
                accent: row.order.statusColor.a > 0 ? row.order.statusColor : row.theme.inkSoft
            }
        }
    }
}
