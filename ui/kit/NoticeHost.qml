import QtQuick
import Palvio

// Shows the window's notice floating at the bottom, above any bottom bar: an icon by tone, then
// the message, white on the notice colour. A replacing notice appears at once.
Item {
    id: host
    required property PalvioTheme theme
    readonly property Notices notices: theme.notices

    anchors.fill: parent
    z: 1000

    Rectangle {
        id: bubble
        objectName: "notice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24 + host.notices.bottomInset
        width: Math.min(row.implicitWidth + 32, host.width - 32)
        height: row.implicitHeight + 24
        radius: 10
        color: host.theme.noticeBackground
        visible: opacity > 0
        opacity: host.notices.showing ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: host.theme.stateMotion } }
        Accessible.role: Accessible.AlertMessage
        Accessible.name: host.notices.message

        KitShadow { shadow: host.theme.shadow; shapeRadius: 10 }
        Row {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, bubble.width - 32)
            spacing: 8
            KitIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: host.notices.icon
                size: 16
                color: host.notices.iconColor
            }
            Text {
                objectName: "noticeText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, host.width - 32 - 32 - 24)
                text: host.notices.message
                color: "white"
                font.pointSize: host.theme.points(14)
                font.weight: Font.Medium
                wrapMode: Text.Wrap
            }
        }
    }
}
