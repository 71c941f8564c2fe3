import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// "Your details": name, sign-in e-mail and the phone that receives sign-in codes. Closes with
// the saved staff member as its result; a refusal is shown under the fields and the sheet stays
// open with what was typed.
BottomSheet {
    id: sheet
    property ApiClient api
    readonly property DetailsEditor editor: editorModel

    dialogWidth: 520
    height: !parent ? 400 : Math.min(column.implicitHeight + (sheet.dialog ? 64 : 72),
                                     parent.height - (sheet.dialog ? 96 : 24))
    onOpened: nameField.field.forceActiveFocus()

    // Opens with the fields of `staff` (a Staff).
    function edit(staff) {
        result = undefined
        editorModel.staff = staff
        nameField.text = editorModel.name
        emailField.text = editorModel.email
        phoneField.text = editorModel.phone
        open()
    }

    DetailsEditor {
        id: editorModel
        api: sheet.api
        onSaved: staff => sheet.finish(staff)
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
                objectName: "detailsTitle"
                Layout.rightMargin: sheet.dialog ? 32 : 0
                text: "Your details"
                color: sheet.theme.ink
                font.pointSize: sheet.theme.points(15)
                font.weight: Font.Bold
                font.letterSpacing: -0.2
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            LabeledField {
                id: nameField
                objectName: "detailsName"
                Layout.fillWidth: true
                theme: sheet.theme
                label: "Name"
                onEdited: text => editorModel.name = text
                onAccepted: editorModel.save()
            }
            LabeledField {
                id: emailField
                objectName: "detailsEmail"
                Layout.fillWidth: true
                theme: sheet.theme
                label: "Email"
                supporting: "You sign in with this address"
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                onEdited: text => editorModel.email = text
                onAccepted: editorModel.save()
            }
            LabeledField {
                id: phoneField
                objectName: "detailsPhone"
                Layout.fillWidth: true
                theme: sheet.theme
                label: "Phone"
                supporting: "Where a one-time sign-in code is sent"
                inputMethodHints: Qt.ImhDialableCharactersOnly
                onEdited: text => editorModel.phone = text
                onAccepted: editorModel.save()
            }
            Text {
                objectName: "detailsError"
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
                objectName: "detailsSave"
                Layout.fillWidth: true
                Layout.topMargin: 4
                theme: sheet.theme
                text: editorModel.buttonText
                busy: editorModel.saving
                enabled: !editorModel.saving
                onClicked: editorModel.save()
            }
        }
    }
}
