import QtQuick
import QtQuick.Layouts
import Palvio

// The compact booking row, as a customer's bookings list it: the tour and amount, the number,
// date and party, and the booking and payment status.
ListRow {
    id: row
    // booking_view::order of a booking.
    required property var record
    signal tapped()

    accessibleName: record.tourName + ", " + record.rowMoney + ", " + record.rowDetail + ", "
                    + record.rowStatus + ", " + record.rowPayment
    action: function() { row.tapped() }

    ColumnLayout {
        width: row.width - 32
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TypeText {
                theme: row.theme
                textStyle: row.theme.body
                Layout.fillWidth: true
                text: row.record.tourName
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
            }
            Text {
                text: row.record.rowMoney
                color: row.theme.ink
                font.pointSize: row.theme.points(13.5)
                font.weight: Font.Bold
            }
        }
        Text {
            Layout.fillWidth: true
            text: row.record.rowDetail
            color: row.theme.inkSoft
            font.pointSize: row.theme.points(12.5)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Row {
            spacing: 6
            StatusBadge { theme: row.theme; label: row.record.rowStatus; tone: row.record.rowStatusTone }
            StatusBadge { theme: row.theme; label: row.record.rowPayment; tone: row.record.rowPaymentTone }
        }
    }
}
