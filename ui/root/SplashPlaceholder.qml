import QtQuick

// Shown while the stored session is restored.
Rectangle {
    required property ThemeTokens theme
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
                color: theme.inkOnPrimary
                font.pixelSize: 34
                font.bold: true
            }
        }
        Text {
            objectName: "splashTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "PalVio"
            color: theme.ink
            font.pixelSize: 22
            font.bold: true
        }
    }
}
