import QtQuick
import QtQuick.Layouts
import Palvio

// A row of a profile section: an icon, a title (14.5) with a one-line value under it, and a
// chevron when the row does something. Tab reaches only rows with an action.
ListRow {
    id: row
    property string iconName
    property color iconColor: theme.primary
    property string title
    property string value

    Layout.fillWidth: true
    // From the content's own height: the kit row's measure of its children would loop through the
    // centring below.
    implicitHeight: Math.max(60, content.implicitHeight + 24)
    accessibleName: value.length > 0 ? title + ", " + value : title

    // Drawn at the row's end, before the chevron (an action of its own).
    property Component trailing: null

    RowLayout {
        id: content
        width: parent.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14
        KitIcon {
            Layout.alignment: Qt.AlignVCenter
            name: row.iconName
            size: 22
            color: row.iconColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                color: row.theme.ink
                font.pointSize: row.theme.points(14.5)
                font.weight: Font.Medium
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Text {
                objectName: "rowValue"
                Layout.fillWidth: true
                visible: row.value.length > 0
                text: row.value
                color: row.theme.inkSoft
                font.pointSize: row.theme.points(11.5)
                font.weight: Font.Bold
                font.letterSpacing: 0.2
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }
        Loader {
            Layout.alignment: Qt.AlignVCenter
            active: row.trailing !== null
            visible: active
            sourceComponent: row.trailing
        }
        KitIcon {
            objectName: "rowChevron"
            Layout.alignment: Qt.AlignVCenter
            visible: row.tappable
            name: "chevron_right"
            size: 20
            color: row.theme.inkSoft
        }
    }
}
