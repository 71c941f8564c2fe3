import QtQuick
import QtQuick.Layouts
import Palvio

// "Customer CRM Tags": one chip per preset tag, selected while the tag is in the working set,
// and "Done". Each tap changes the set at once; the sheet keeps no copy of its own.
BottomSheet {
    id: sheet
    property var presets: []
    property var selected: []
    signal toggled(string tag)

    dialogWidth: 480
    height: !parent ? 400 : Math.min(content.implicitHeight + (sheet.dialog ? 56 : 64),
                                     parent.height - (sheet.dialog ? 96 : 24))
    onOpened: chips.children.length > 0 && chips.children[0].forceActiveFocus()

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: sheet.dialog ? 8 : 0
        spacing: 16
        RowLayout {
            spacing: 8
            KitIcon { name: "sell"; size: 20; color: sheet.theme.primary }
            Text {
                text: "Customer CRM Tags"
                color: sheet.theme.ink
                font.pointSize: sheet.theme.points(16)
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        Flow {
            id: chips
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: sheet.presets
                TagChip {
                    required property string modelData
                    objectName: "tagChip:" + modelData
                    theme: sheet.theme
                    label: modelData
                    checked: sheet.selected.indexOf(modelData) >= 0
                    onToggled: sheet.toggled(modelData)
                }
            }
        }
        FilledButton {
            objectName: "tagsDone"
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            theme: sheet.theme
            text: "Done"
            onClicked: sheet.close()
        }
    }
}
