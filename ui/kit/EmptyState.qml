import QtQuick
import QtQuick.Layouts
import Palvio

// An empty list or a failed load: icon, title, optional message, and an action button when both
// its label and its action are given. Plain: a soft icon and an outlined button. Raised, for the
// card screens: the icon on a 72-wide tinted tile and a filled button.
Item {
    id: root
    required property PalvioTheme theme
    property string iconName: "inbox"
    property string title
    property string message
    property string actionLabel
    // A function run by the button.
    property var action: null
    property bool raised: false
    readonly property bool hasAction: actionLabel.length > 0 && typeof action === "function"

    implicitWidth: column.implicitWidth + 64
    implicitHeight: column.implicitHeight + (raised ? 64 : 80)

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(root.raised ? Math.max(implicitWidth, 240) : implicitWidth,
                        root.width - 64)
        spacing: 0

        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: root.raised ? 72 : 28
            implicitHeight: implicitWidth
            Rectangle {
                anchors.fill: parent
                visible: root.raised
                radius: 20
                color: root.theme.alpha(root.theme.primary, 0.08)
            }
            KitIcon {
                anchors.centerIn: parent
                name: root.iconName
                size: root.raised ? 30 : 28
                color: root.raised ? root.theme.alpha(root.theme.primary, 0.7)
                                   : root.theme.alpha(root.theme.inkSoft, 0.55)
            }
        }
        Item { Layout.preferredHeight: root.raised ? 16 : 12 }
        TypeText {
            theme: root.theme
            Layout.fillWidth: true
            textStyle: root.theme.section
            font.pointSize: root.theme.points(root.raised ? 16 : textStyle.size)
            text: root.title
            horizontalAlignment: Text.AlignHCenter
        }
        Item { Layout.preferredHeight: root.raised ? 8 : 4; visible: root.message.length > 0 }
        TypeText {
            theme: root.theme
            objectName: "emptyMessage"
            Layout.fillWidth: true
            visible: root.message.length > 0
            textStyle: root.theme.secondary
            text: root.message
            horizontalAlignment: Text.AlignHCenter
        }
        Item { Layout.preferredHeight: root.raised ? 24 : 16; visible: root.hasAction }
        Loader {
            objectName: "emptyAction"
            Layout.alignment: Qt.AlignHCenter
            visible: root.hasAction
            sourceComponent: root.raised ? filled : outlined
        }
    }

    Component {
        id: filled
        FilledButton { theme: root.theme; text: root.actionLabel; onClicked: root.action() }
    }
    Component {
        id: outlined
        OutlinedButton { theme: root.theme; text: root.actionLabel; onClicked: root.action() }
    }
}
