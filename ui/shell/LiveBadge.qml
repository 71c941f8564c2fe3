import QtQuick
import QtQuick.Controls.Basic
import Palvio

// The state of the live connection as a small pill: "Live" with a green dot, or "Reconnecting"
// with an amber spinner.
Rectangle {
    id: badge
    required property PalvioTheme theme
    property bool connected: false
    // The theme's success and pending badge colours, so the pill follows the dark theme.
    readonly property var colours: theme.tones[connected ? "success" : "pending"]

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: colours.background
    Accessible.role: Accessible.StaticText
    Accessible.name: connected ? "Connected" : "Reconnecting"

    HoverHandler { id: hover }
    KitToolTip {
        theme: badge.theme
        text: "Connected — messages arrive as they are sent"
        hovered: badge.connected && hover.hovered
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            visible: badge.connected
            width: 7
            height: 7
            radius: 3.5
            color: badge.colours.text
        }
        KitSpinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: !badge.connected
            implicitWidth: 10
            implicitHeight: 10
            color: badge.colours.text
            stroke: 1.5
            Accessible.ignored: true
        }
        Text {
            objectName: "liveBadgeText"
            anchors.verticalCenter: parent.verticalCenter
            text: badge.connected ? "Live" : "Reconnecting"
            color: badge.colours.text
            font.pointSize: badge.theme.points(12.5)
            font.weight: Font.Bold
        }
    }
}
