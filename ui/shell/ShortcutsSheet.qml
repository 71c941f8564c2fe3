import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// "Keyboard shortcuts": every entry of the app's shortcut table under its group's heading, the
// keys beside what they do. Escape or the close button closes it.
BottomSheet {
    id: sheet
    required property ShortcutTable table

    heightFactor: 0.75
    onOpened: {
        scroller.contentY = 0
        closeButton.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 12
            spacing: 8
            TypeText {
                objectName: "shortcutsTitle"
                Layout.fillWidth: true
                theme: sheet.theme
                textStyle: sheet.theme.pageTitle
                text: "Keyboard shortcuts"
                Accessible.role: Accessible.Heading
            }
            IconAction {
                id: closeButton
                objectName: "shortcutsClose"
                theme: sheet.theme
                iconName: "close"
                tooltip: "Close"
                onClicked: sheet.close()
            }
        }

        Flickable {
            id: scroller
            objectName: "shortcutsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: rows.implicitHeight + 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: rows
                width: scroller.width

                Repeater {
                    model: sheet.table
                    delegate: Column {
                        id: entry
                        required property string keys
                        required property string description
                        required property string group
                        required property bool groupStart
                        width: rows.width

                        Text {
                            objectName: "shortcutGroup"
                            visible: entry.groupStart
                            width: parent.width
                            leftPadding: 24
                            topPadding: 16
                            bottomPadding: 6
                            text: entry.group.toUpperCase()
                            color: sheet.theme.inkSoft
                            font.pointSize: sheet.theme.points(11.5)
                            font.weight: Font.Bold
                            font.letterSpacing: 0.2
                            Accessible.role: Accessible.Heading
                            Accessible.name: entry.group
                            Accessible.ignored: !entry.groupStart || !sheet.inView(entry.y + y, height)
                        }

                        Item {
                            id: row
                            objectName: "shortcutRow"
                            width: parent.width
                            height: 44
                            readonly property string keys: entry.keys
                            readonly property string description: entry.description
                            Accessible.role: Accessible.ListItem
                            Accessible.name: entry.description + ", " + entry.keys
                            // Rows scrolled out of the sheet are not read out.
                            Accessible.ignored: !sheet.inView(entry.y + y, height)

                            Text {
                                anchors.left: parent.left
                                anchors.right: keyCap.left
                                anchors.leftMargin: 24
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.description
                                color: sheet.theme.ink
                                font.pointSize: sheet.theme.points(14.5)
                                elide: Text.ElideRight
                                Accessible.ignored: true
                            }
                            Rectangle {
                                id: keyCap
                                anchors.right: parent.right
                                anchors.rightMargin: 24
                                anchors.verticalCenter: parent.verticalCenter
                                implicitWidth: keyText.implicitWidth + 16
                                implicitHeight: keyText.implicitHeight + 8
                                radius: 6
                                color: sheet.theme.fieldFill
                                border.width: 1
                                border.color: sheet.theme.outlineVariant
                                Text {
                                    id: keyText
                                    anchors.centerIn: parent
                                    text: entry.keys
                                    color: sheet.theme.ink
                                    font.pointSize: sheet.theme.points(13)
                                    font.weight: Font.DemiBold
                                    Accessible.ignored: true
                                }
                            }
                            Rectangle {
                                anchors.bottom: parent.bottom
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.leftMargin: 24
                                anchors.rightMargin: 24
                                height: 1
                                color: sheet.theme.alpha(sheet.theme.outlineVariant, 0.5)
                            }
                        }
                    }
                }
            }
        }
    }

    // Whether a part of the list at `y`, `h` high, lies in the visible part of the sheet.
    function inView(y, h) {
        return y + h > scroller.contentY && y < scroller.contentY + scroller.height
    }
}
