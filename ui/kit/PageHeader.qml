import QtQuick
import QtQuick.Layouts
import Palvio

// A page's title and subtitle, left-aligned, with an optional icon button at the right when both
// its icon and its action are given.
Item {
    id: header
    required property PalvioTheme theme
    property string title
    property string subtitle
    property string actionIcon
    property string actionTooltip
    property var action: null

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 12 + 8

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            TypeText {
                theme: header.theme
                Layout.fillWidth: true
                textStyle: header.theme.pageTitle
                text: header.title
                Accessible.role: Accessible.Heading
            }
            TypeText {
                theme: header.theme
                Layout.fillWidth: true
                visible: header.subtitle.length > 0
                textStyle: header.theme.secondary
                text: header.subtitle
            }
        }
        IconAction {
            objectName: "headerAction"
            Layout.alignment: Qt.AlignTop
            visible: header.actionIcon.length > 0 && typeof header.action === "function"
            theme: header.theme
            iconName: header.actionIcon
            tooltip: header.actionTooltip
            onClicked: header.action()
        }
    }
}
