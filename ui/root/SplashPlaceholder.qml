import QtQuick
import Palvio

// Shown while the stored session is restored.
Rectangle {
    required property Palette theme
    color: theme.background

    Column {
        anchors.centerIn: parent
        spacing: 12
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64; height: 64; radius: 18
            color: theme.primary
            Text {
                anchors.centerIn: parent
                text: "P"
                color: theme.onPrimary
                font.pixelSize: 34
                font.bold: true
            }
        }
        Text {
            objectName: "splashTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "PalVio"
            color: theme.onSurface
            font.pixelSize: 22
            font.bold: true
        }
    }
}
