import QtQuick
import QtQuick.Layouts
import Palvio

// One approved template in the reply library: its name with what kind it is, its body in two
// lines, and what it still needs before it can go ("en_US · needs 3 card images, 2 values").
ListRow {
    id: templateRow
    // {index, name, badge, body, needs}
    required property var row
    signal chosen()

    objectName: "template_" + row.name
    accessibleName: row.name + (row.badge.length > 0 ? ", " + row.badge : "") + ", Approved, "
                    + row.needs
    action: function() { templateRow.chosen() }

    ColumnLayout {
        width: parent.width
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: templateRow.row.name
                elide: Text.ElideRight
                maximumLineCount: 1
                color: templateRow.theme.ink
                font.pointSize: templateRow.theme.points(14.5)
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
            }
            StatusBadge {
                visible: templateRow.row.badge.length > 0
                theme: templateRow.theme
                label: templateRow.row.badge
                tone: "brand"
            }
            StatusBadge {
                theme: templateRow.theme
                label: "Approved"
                tone: "success"
            }
        }
        Text {
            Layout.fillWidth: true
            text: templateRow.row.body
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            color: templateRow.theme.ink
            font.pointSize: templateRow.theme.points(13.5)
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            text: templateRow.row.needs
            elide: Text.ElideRight
            color: templateRow.theme.inkSoft
            font.pointSize: templateRow.theme.points(12)
            textFormat: Text.PlainText
        }
    }
}
