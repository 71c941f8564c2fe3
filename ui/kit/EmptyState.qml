import QtQuick
import QtQuick.Layouts
import Palvio

// An empty list or a failed load: icon, title, optional message, and an outlined action button
// when both its label and its action are given.
Item {
    id: root
    required property PalvioTheme theme
    property string iconName: "inbox"
    property string title
    property string message
    property string actionLabel
    // A function run by the button.
    property var action: null
    readonly property bool hasAction: actionLabel.length > 0 && typeof action === "function"

    implicitWidth: column.implicitWidth + 64
    implicitHeight: column.implicitHeight + 80

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 64)
        spacing: 0

        KitIcon {
            Layout.alignment: Qt.AlignHCenter
            name: root.iconName
            size: 28
            color: root.theme.alpha(root.theme.inkSoft, 0.55)
        }
        Item { Layout.preferredHeight: 12 }
        TypeText {
            theme: root.theme
            Layout.fillWidth: true
            textStyle: root.theme.section
            text: root.title
            horizontalAlignment: Text.AlignHCenter
        }
        Item { Layout.preferredHeight: 4; visible: root.message.length > 0 }
        TypeText {
            theme: root.theme
            objectName: "emptyMessage"
            Layout.fillWidth: true
            visible: root.message.length > 0
            textStyle: root.theme.secondary
            text: root.message
            horizontalAlignment: Text.AlignHCenter
        }
        Item { Layout.preferredHeight: 16; visible: root.hasAction }
        OutlinedButton {
            objectName: "emptyAction"
            Layout.alignment: Qt.AlignHCenter
            visible: root.hasAction
            theme: root.theme
            text: root.actionLabel
            onClicked: root.action()
        }
    }
}
