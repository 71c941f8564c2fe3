import QtQuick
import QtQuick.Layouts
import Palvio

// The card family's empty state: a tinted tile with the icon, a title, the message (always
// shown), and a filled action button when both its label and its action are given.
Item {
    id: root
    required property PalvioTheme theme
    property string iconName: "inbox"
    property string title
    property string message
    property string actionLabel
    property var action: null
    readonly property bool hasAction: actionLabel.length > 0 && typeof action === "function"

    implicitWidth: column.implicitWidth + 64
    implicitHeight: column.implicitHeight + 64

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(Math.max(implicitWidth, 240), root.width - 64)
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 72
            implicitHeight: 72
            radius: 20
            color: root.theme.alpha(root.theme.primary, 0.08)
            KitIcon {
                anchors.centerIn: parent
                name: root.iconName
                size: 30
                color: root.theme.alpha(root.theme.primary, 0.7)
            }
        }
        Item { Layout.preferredHeight: 16 }
        Text {
            Layout.fillWidth: true
            text: root.title
            color: root.theme.ink
            font.pixelSize: 16
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { Layout.preferredHeight: 8 }
        Text {
            objectName: "emptyMessage"
            Layout.fillWidth: true
            text: root.message
            color: root.theme.inkSoft
            font.pointSize: root.theme.points(13.5)
            lineHeight: 1.45
            lineHeightMode: Text.ProportionalHeight
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { Layout.preferredHeight: 24; visible: root.hasAction }
        FilledButton {
            objectName: "emptyAction"
            Layout.alignment: Qt.AlignHCenter
            visible: root.hasAction
            theme: root.theme
            text: root.actionLabel
            onClicked: root.action()
        }
    }
}
