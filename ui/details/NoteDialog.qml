import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// "Private note": a text of up to three visible lines. "Save" closes it and hands the text on;
// "Cancel" or Escape close it without a result.
BottomSheet {
    id: dialog
    signal saved(string text)

    dialogWidth: 480
    height: !parent ? 400 : Math.min(content.implicitHeight + (dialog.dialog ? 56 : 64),
                                     parent.height - (dialog.dialog ? 96 : 24))
    onOpened: noteField.forceActiveFocus()
    onClosed: if (typeof result === "string") saved(result)

    function begin() {
        resume("")
    }
    // Opens again with a note that was not saved, so nothing typed is lost.
    function resume(text) {
        result = undefined
        noteField.text = text
        open()
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: dialog.dialog ? 8 : 0
        spacing: 12
        Text {
            text: "Private note"
            color: dialog.theme.ink
            font.pointSize: dialog.theme.points(18)
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ScrollView {
            Layout.fillWidth: true
            // Three lines of text before it scrolls.
            Layout.preferredHeight: Math.min(noteField.implicitHeight,
                                             metrics.height * 3 + noteField.topPadding
                                             + noteField.bottomPadding)
            TextArea {
                id: noteField
                objectName: "noteField"
                wrapMode: TextEdit.Wrap
                topPadding: 12
                bottomPadding: 12
                leftPadding: 14
                rightPadding: 14
                placeholderText: "Only staff can see this"
                placeholderTextColor: dialog.theme.inkSoft
                color: dialog.theme.ink
                selectionColor: dialog.theme.alpha(dialog.theme.primary, 0.3)
                selectedTextColor: dialog.theme.ink
                font.pointSize: dialog.theme.points(15)
                Accessible.name: "Private note"
                Accessible.description: "Only staff can see this"
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: cancelButton
                background: Rectangle {
                    radius: 10
                    color: dialog.theme.fieldFill
                    border.width: noteField.activeFocus ? 1.6 : 1
                    border.color: noteField.activeFocus ? dialog.theme.primary
                                                        : dialog.theme.outlineVariant
                }
                FontMetrics { id: metrics; font: noteField.font }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 12
            Item { Layout.fillWidth: true }
            OutlinedButton {
                id: cancelButton
                objectName: "noteCancel"
                theme: dialog.theme
                text: "Cancel"
                onClicked: dialog.close()
            }
            FilledButton {
                objectName: "noteSave"
                theme: dialog.theme
                text: "Save"
                onClicked: dialog.finish(noteField.text)
            }
        }
    }
}
