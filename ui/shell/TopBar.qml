import QtQuick
import Palvio

// The strip above the sections other than Chats: the word mark at the left, the live badge at
// the right.
Rectangle {
    id: bar
    required property PalvioTheme theme
    property bool connected: false

    implicitWidth: 320
    implicitHeight: 60
    color: theme.surface

    PalvioLogo {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        logoHeight: 36
        light: bar.theme.dark
    }
    LiveBadge {
        objectName: "topBarLive"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        theme: bar.theme
        connected: bar.connected
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: bar.theme.outlineVariant
    }
}
