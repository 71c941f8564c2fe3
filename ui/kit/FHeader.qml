import QtQuick
import QtQuick.Layouts
import Palvio

// The card family's page header: an extra-bold title, a subtitle and an optional icon button at
// the right.
Item {
    id: header
    required property PalvioTheme theme
    property string title
    property string subtitle
    property string actionIcon
    property string actionTooltip
    property var action: null

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 16 + 12

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 16
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: header.title
                color: header.theme.ink
                font.pixelSize: 26
                font.weight: Font.ExtraBold
                font.letterSpacing: -0.6
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.fillWidth: true
                visible: header.subtitle.length > 0
                text: header.subtitle
                color: header.theme.inkSoft
                font.pixelSize: 13
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        IconAction {
            visible: header.actionIcon.length > 0 && typeof header.action === "function"
            theme: header.theme
            iconName: header.actionIcon
            tooltip: header.actionTooltip
            onClicked: header.action()
        }
    }
}
