import QtQuick
import Palvio

// A dark amber strip while the live connection is down; nothing while it is up. Slides open and
// shut over 300 ms.
Rectangle {
    id: banner
    required property PalvioTheme theme
    property bool connected: true

    implicitWidth: 320
    implicitHeight: connected ? 0 : row.implicitHeight + 12
    height: implicitHeight
    clip: true
    color: "#FF6F00"
    visible: height > 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: connected ? "" : "Connecting to WhatsApp server…"
    Behavior on implicitHeight { NumberAnimation { duration: banner.theme.motion(300) } }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        KitSpinner {
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 12
            implicitHeight: 12
            color: "white"
            stroke: 2
            running: !banner.connected
            Accessible.ignored: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Connecting to WhatsApp server…"
            color: "white"
            font.pointSize: banner.theme.points(12)
            font.weight: Font.DemiBold
        }
    }
}
