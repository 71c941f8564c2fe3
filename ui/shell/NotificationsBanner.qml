import QtQuick
import QtQuick.Layouts
import Palvio

// Offers to turn on desktop notifications, with "Not now" and "Turn on".
Rectangle {
    id: banner
    required property PalvioTheme theme
    signal notNow()
    signal turnOn()

    // The primary container of the brand scheme.
    color: theme.dark ? "#1E3A8A" : "#DBEAFE"
    implicitWidth: 320
    implicitHeight: layout.implicitHeight + 8

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 8
        KitIcon {
            name: "notifications"
            size: 18
            color: banner.theme.dark ? "#DBEAFE" : "#1E3A8A"
        }
        Text {
            Layout.fillWidth: true
            text: "Turn on notifications to hear about a message when this window is behind "
                  + "something else."
            color: banner.theme.dark ? "#DBEAFE" : "#1E3A8A"
            font.pointSize: banner.theme.points(13)
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        TextLinkButton {
            objectName: "bannerNotNow"
            theme: banner.theme
            text: "Not now"
            onClicked: banner.notNow()
        }
        TextLinkButton {
            objectName: "bannerTurnOn"
            theme: banner.theme
            text: "Turn on"
            onClicked: banner.turnOn()
        }
    }
}
