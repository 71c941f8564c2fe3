import QtQuick
import QtQuick.Layouts
import Palvio

// A page's title and subtitle, left-aligned.
Item {
    id: header
    required property PalvioTheme theme
    property string title
    property string subtitle

    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 16 + 12

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 16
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
}
