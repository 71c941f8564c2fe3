import QtQuick
import Palvio

// The card family's pill: text and optional icon in one colour over that colour at 12 %.
Rectangle {
    id: badge
    property string label
    property color accent: "#2563EB"
    property string icon

    implicitWidth: row.implicitWidth + 2 * (icon.length > 0 ? 7 : 9)
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        KitIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: badge.icon.length > 0
            name: badge.icon
            size: 11
            color: badge.accent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: badge.label
            color: badge.accent
            font.pixelSize: 11
            font.weight: Font.Bold
        }
    }
}
