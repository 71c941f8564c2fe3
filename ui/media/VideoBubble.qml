import QtQuick
import QtQuick.Layouts
import Palvio

// A video in a bubble: not played in the app; a tap hands it to the system's player.
Rectangle {
    id: bubble
    property string url

    implicitWidth: 240
    implicitHeight: column.implicitHeight + 16
    radius: 10
    color: "black"
    Accessible.role: Accessible.Button
    Accessible.name: "Play Video"
    Accessible.onPressAction: MediaRules.openExternally(url)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 110
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.1)
            KitIcon {
                anchors.centerIn: parent
                name: "play_arrow"
                size: 48
                color: "white"
            }
        }
        Row {
            spacing: 6
            KitIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "video_file"
                size: 18
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Play Video"
                color: "white"
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
    }
    MouseArea {
        objectName: "videoTap"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        // Opening may fail; nothing is said about it.
        onClicked: MediaRules.openExternally(bubble.url)
    }
}
