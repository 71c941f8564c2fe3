import QtQuick
import QtQuick.Layouts
import Palvio

// One section of the profile: a small upper-cased title, a panel holding the rows and an
// optional footnote under it.
ColumnLayout {
    id: section
    required property PalvioTheme theme
    property string title
    property string footnote
    default property alias rows: holder.data

    spacing: 8

    Text {
        objectName: section.objectName.length > 0 ? section.objectName + "Title" : ""
        Layout.fillWidth: true
        Layout.leftMargin: 4
        visible: section.title.length > 0
        text: section.title.toUpperCase()
        color: section.theme.inkSoft
        font.pointSize: section.theme.points(11.5)
        font.weight: Font.Bold
        font.letterSpacing: 0.8
        Accessible.role: Accessible.Heading
        Accessible.name: section.title
    }
    Panel {
        Layout.fillWidth: true
        theme: section.theme
        padding: 0
        ColumnLayout {
            id: holder
            width: parent.width
            spacing: 0
        }
    }
    Text {
        objectName: section.objectName.length > 0 ? section.objectName + "Footnote" : ""
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        visible: section.footnote.length > 0
        text: section.footnote
        color: section.theme.inkSoft
        font.pointSize: section.theme.points(11.5)
        font.weight: Font.Bold
        font.letterSpacing: 0.2
        lineHeight: 1.2
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
