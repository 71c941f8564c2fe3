import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// What the signed-in role may do: a header with the role, one row per permission (granted with
// a check in primary; not granted with a cancel mark in the error colour and the text struck
// through) and "Done".
BottomSheet {
    id: sheet
    // "ADMIN Role Access".
    property string title
    // [{text, granted}] in their fixed order.
    property var permissions: []

    dialogWidth: 480
    height: !parent ? 400 : Math.min(content.implicitHeight + (sheet.dialog ? 56 : 64),
                                     parent.height - (sheet.dialog ? 96 : 24))
    onOpened: doneButton.forceActiveFocus()

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: sheet.dialog ? 8 : 0
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.rightMargin: sheet.dialog ? 32 : 0
            spacing: 14
            Rectangle {
                objectName: "roleTile"
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                radius: 12
                color: sheet.theme.alpha(sheet.theme.primary, 0.12)
                KitIcon {
                    anchors.centerIn: parent
                    name: "admin_panel_settings"
                    size: 26
                    color: sheet.theme.primary
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "roleSheetTitle"
                    Layout.fillWidth: true
                    text: sheet.title
                    color: sheet.theme.ink
                    font.pointSize: sheet.theme.points(17)
                    font.weight: Font.Bold
                    font.letterSpacing: -0.2
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    text: "Role-Based Access Control (RBAC)"
                    color: sheet.theme.inkSoft
                    font.pointSize: sheet.theme.points(13.5)
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Item { Layout.preferredHeight: 16 }

        // A positioner, not the layout itself, holds the rows: a layout that lists a
        // repeater's rows keeps pointing at them when the screen that owns the sheet goes away
        // and the rows are destroyed before the sheet, and the next window resize reads them.
        Column {
            Layout.fillWidth: true
            Repeater {
                model: sheet.permissions
                Item {
                    id: permRow
                    required property var modelData
                    required property int index
                    objectName: "perm_" + index
                    readonly property bool granted: !!modelData && !!modelData.granted
                    readonly property string text: modelData ? modelData.text : ""
                    width: parent ? parent.width : 0
                    height: Math.max(44, permText.implicitHeight + 12)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text + (granted ? ", allowed" : ", not allowed")
                    RowLayout {
                        anchors.fill: parent
                        spacing: 12
                        KitIcon {
                            name: permRow.granted ? "check_circle" : "cancel"
                            size: 20
                            color: permRow.granted ? sheet.theme.primary
                                                   : sheet.theme.alpha(sheet.theme.error, 0.7)
                        }
                        Text {
                            id: permText
                            Layout.fillWidth: true
                            text: permRow.text
                            color: permRow.granted ? sheet.theme.ink
                                                   : sheet.theme.alpha(sheet.theme.inkSoft, 0.6)
                            font.pointSize: sheet.theme.points(14.5)
                            font.weight: Font.Medium
                            font.strikeout: !permRow.granted
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }

        Item { Layout.preferredHeight: 16 }

        FilledButton {
            id: doneButton
            objectName: "roleDone"
            Layout.fillWidth: true
            theme: sheet.theme
            text: "Done"
            onClicked: sheet.close()
        }
    }
}
