import QtQuick
import QtQuick.Layouts
import Palvio

// Covers the whole window while the installed build is below the service's minimum. It has no
// other control and cannot be dismissed.
Rectangle {
    id: root

    required property PalvioTheme theme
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
            implicitWidth: 72
            implicitHeight: 72
            radius: 20
            color: root.theme.alpha(root.theme.primary, 0.10)
            KitIcon {
                anchors.centerIn: parent
                name: "system_update"
                size: 34
                color: root.theme.primary
            }
        }
        Item { Layout.preferredHeight: 24 }
        TypeText {
            theme: root.theme
            objectName: "upgradeTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textStyle: root.theme.pageTitle
            text: "Time to update"
            Accessible.role: Accessible.Heading
        }
        Item { Layout.preferredHeight: 10 }
        TypeText {
            theme: root.theme
            objectName: "upgradeMessage"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textStyle: root.theme.body
            color: root.theme.inkSoft
            text: root.message
        }
        Item { Layout.preferredHeight: 28; visible: updateButton.visible }
        FilledButton {
            id: updateButton
            objectName: "updateNow"
            Layout.fillWidth: true
            theme: root.theme
            visible: root.storeUrl.length > 0
            text: "Update now"
            onClicked: root.updateRequested()
        }
    }
}
