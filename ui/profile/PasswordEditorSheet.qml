import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// "Change password": the current and the new password, both hidden and sent as typed. The
// button waits for a current password and a new one of eight characters or more. Closes with
// the result true after a change; a refusal is shown under the fields and both keep their text.
BottomSheet {
    id: sheet
    property ApiClient api
    readonly property PasswordEditor editor: editorModel

    dialogWidth: 520
    height: !parent ? 400 : Math.min(column.implicitHeight + (sheet.dialog ? 64 : 72),
                                     parent.height - (sheet.dialog ? 96 : 24))
    onOpened: currentField.field.forceActiveFocus()
    // Nothing typed here outlives the sheet.
    onClosed: {
        editorModel.reset()
        currentField.text = ""
        newField.text = ""
    }

    function begin() {
        result = undefined
        editorModel.reset()
        currentField.text = ""
        newField.text = ""
        open()
    }

    PasswordEditor {
        id: editorModel
        api: sheet.api
        onSaved: sheet.finish(true)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 24
            y: sheet.dialog ? 8 : 0
            width: scroller.width - 48
            spacing: 14

            Text {
                objectName: "passwordTitle"
                Layout.rightMargin: sheet.dialog ? 32 : 0
                text: "Change password"
                color: sheet.theme.ink
                font.pointSize: sheet.theme.points(15)
                font.weight: Font.Bold
                font.letterSpacing: -0.2
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            LabeledField {
                id: currentField
                objectName: "currentPassword"
                Layout.fillWidth: true
                theme: sheet.theme
                label: "Current password"
                echoMode: TextInput.Password
                onEdited: text => editorModel.currentPassword = text
                onAccepted: editorModel.save()
            }
            LabeledField {
                id: newField
                objectName: "newPassword"
                Layout.fillWidth: true
                theme: sheet.theme
                label: "New password"
                supporting: "Eight characters or more"
                echoMode: TextInput.Password
                onEdited: text => editorModel.newPassword = text
                onAccepted: editorModel.save()
            }
            Text {
                objectName: "passwordError"
                Layout.fillWidth: true
                visible: editorModel.error.length > 0
                text: editorModel.error
                color: sheet.theme.errorInk
                font.pointSize: sheet.theme.points(12.5)
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            FilledButton {
                objectName: "passwordSave"
                Layout.fillWidth: true
                Layout.topMargin: 4
                theme: sheet.theme
                text: editorModel.buttonText
                busy: editorModel.saving
                enabled: editorModel.canSave
                onClicked: editorModel.save()
            }
        }
    }
}
