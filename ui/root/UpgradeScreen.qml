import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Covers the whole window while the installed build is below the service's minimum. It has no
// other control and cannot be dismissed.
Rectangle {
    id: root

    required property ThemeTokens theme
    property string message
    property string storeUrl
    signal updateRequested()

    color: theme.background

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 72; height: 72; radius: 20
            color: Qt.rgba(root.theme.primary.r, root.theme.primary.g, root.theme.primary.b, 0.10)
            // System-update glyph: a phone outline with a downward arrow.
            Rectangle {
                anchors.centerIn: parent
                width: 26; height: 40; radius: 5
                color: "transparent"
                border.color: root.theme.primary
                border.width: 2.5
                Text {
                    anchors.centerIn: parent
                    text: "\u2193"
                    color: root.theme.primary
                    font.pixelSize: 20
                    font.bold: true
                }
            }
        }
        Item { Layout.preferredHeight: 24 }
        Text {
            objectName: "upgradeTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Time to update"
            color: root.theme.ink
            font.pixelSize: 26
            font.weight: Font.Bold
            font.letterSpacing: -0.6
        }
        Item { Layout.preferredHeight: 10 }
        Text {
            objectName: "upgradeMessage"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.message
            color: root.theme.inkSoft
            font.pixelSize: 15
            lineHeight: 1.45
        }
        Item { Layout.preferredHeight: 28; visible: updateButton.visible }
        Button {
            id: updateButton
            objectName: "updateNow"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            visible: root.storeUrl.length > 0
            text: "Update now"
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: root.updateRequested()
            contentItem: Text {
                text: updateButton.text
                color: root.theme.inkOnPrimary
                font.pixelSize: 15
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 10
                color: updateButton.down ? Qt.darker(root.theme.primary, 1.12) : root.theme.primary
            }
        }
    }
}
