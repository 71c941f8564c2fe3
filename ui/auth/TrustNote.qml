import QtQuick
import QtQuick.Layouts
import Palvio

// The reassurance under the form.
Rectangle {
    id: note
    required property PalvioTheme theme

    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: theme.alpha(theme.surface, theme.dark ? 0.6 : 0.75)
    border.width: 1
    border.color: theme.outlineVariant
    Accessible.role: Accessible.StaticText
    Accessible.name: "Your data is secure with PalVio. We never share your information."

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12
        Rectangle {
            implicitWidth: 36
            implicitHeight: 36
            radius: 10
            color: note.theme.alpha("#12944A", note.theme.dark ? 0.18 : 0.10)
            KitIcon {
                anchors.centerIn: parent
                name: "verified_user"
                size: 20
                color: note.theme.dark ? "#34D399" : "#047857"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: "Your data is secure with PalVio"
                color: note.theme.ink
                font.pointSize: note.theme.points(13.5)
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: "We never share your information"
                color: note.theme.inkSoft
                font.pointSize: note.theme.points(12.5)
                wrapMode: Text.Wrap
            }
        }
    }
}
