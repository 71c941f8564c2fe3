import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// "Generate Payment Link": an amount and a description. "Send Link" checks both and, when they
// pass, closes with the message to send as the result; with a refused field it stays open and
// says why under the field. "Cancel" or Escape close it with no result.
BottomSheet {
    id: dialog
    required property ComposerModel model
    property string amountError
    property string descriptionError
    readonly property string defaultDescription: "Service & Booking Payment"

    dialogWidth: 480
    height: !parent ? 400 : Math.min(content.implicitHeight + (dialog.dialog ? 48 : 56),
                                     parent.height - (dialog.dialog ? 96 : 24))
    onOpened: amountField.forceActiveFocus()

    // Opens with the fields as new.
    function begin() {
        result = undefined
        amountField.text = ""
        descriptionField.text = defaultDescription
        amountError = ""
        descriptionError = ""
        open()
    }

    function submit() {
        const checked = model.checkPayment(amountField.text, descriptionField.text)
        amountError = checked.amountError
        descriptionError = checked.descriptionError
        if (checked.message.length > 0)
            finish(checked.message)
        else if (amountError.length > 0)
            amountField.forceActiveFocus()
        else
            descriptionField.forceActiveFocus()
    }

    // A shown field message follows the field's text from then on.
    function recheck() {
        const checked = model.checkPayment(amountField.text, descriptionField.text)
        if (amountError.length > 0)
            amountError = checked.amountError
        if (descriptionError.length > 0)
            descriptionError = checked.descriptionError
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: dialog.dialog ? 8 : 0
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Layout.rightMargin: dialog.dialog ? 40 : 0
            Layout.bottomMargin: 10
            spacing: 10
            KitIcon {
                name: "payment"
                size: 24
                color: dialog.theme.primary
            }
            Text {
                objectName: "paymentTitle"
                Layout.fillWidth: true
                text: "Generate Payment Link"
                color: dialog.theme.ink
                font.pointSize: dialog.theme.points(18)
                font.weight: Font.Bold
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        Text {
            text: "Amount (OMR)"
            color: dialog.theme.inkSoft
            font.pointSize: dialog.theme.points(12.5)
            font.weight: Font.DemiBold
        }
        TextField {
            id: amountField
            objectName: "amountField"
            Layout.fillWidth: true
            leftPadding: 16 + prefix.implicitWidth
            rightPadding: 16
            topPadding: 14
            bottomPadding: 14
            placeholderText: "e.g. 25.000"
            placeholderTextColor: dialog.theme.inkSoft
            color: dialog.theme.ink
            selectionColor: dialog.theme.alpha(dialog.theme.primary, 0.3)
            selectedTextColor: dialog.theme.ink
            font.pointSize: dialog.theme.points(15)
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            Accessible.name: "Amount (OMR)"
            Accessible.description: dialog.amountError
            onTextEdited: dialog.recheck()
            onAccepted: dialog.submit()
            Text {
                id: prefix
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "OMR "
                color: dialog.theme.inkSoft
                font: amountField.font
                Accessible.ignored: true
            }
            FocusRing { theme: dialog.theme; radius: 10 }
            background: Rectangle {
                radius: 10
                color: dialog.theme.fieldFill
                border.width: amountField.activeFocus || dialog.amountError.length > 0 ? 1.6 : 1
                border.color: dialog.amountError.length > 0 ? dialog.theme.danger
                              : amountField.activeFocus ? dialog.theme.primary
                              : dialog.theme.outlineVariant
            }
        }
        Text {
            objectName: "amountError"
            Layout.fillWidth: true
            Layout.leftMargin: 4
            visible: dialog.amountError.length > 0
            text: dialog.amountError
            color: dialog.theme.errorInk
            font.pointSize: dialog.theme.points(12.5)
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        Text {
            Layout.topMargin: 8
            text: "Description / Reference"
            color: dialog.theme.inkSoft
            font.pointSize: dialog.theme.points(12.5)
            font.weight: Font.DemiBold
        }
        TextField {
            id: descriptionField
            objectName: "descriptionField"
            Layout.fillWidth: true
            leftPadding: 16
            rightPadding: 16
            topPadding: 14
            bottomPadding: 14
            placeholderText: "e.g. Desert Safari Deposit"
            placeholderTextColor: dialog.theme.inkSoft
            color: dialog.theme.ink
            selectionColor: dialog.theme.alpha(dialog.theme.primary, 0.3)
            selectedTextColor: dialog.theme.ink
            font.pointSize: dialog.theme.points(15)
            Accessible.name: "Description / Reference"
            Accessible.description: dialog.descriptionError
            onTextEdited: dialog.recheck()
            onAccepted: dialog.submit()
            FocusRing { theme: dialog.theme; radius: 10 }
            background: Rectangle {
                radius: 10
                color: dialog.theme.fieldFill
                border.width: descriptionField.activeFocus || dialog.descriptionError.length > 0
                              ? 1.6 : 1
                border.color: dialog.descriptionError.length > 0 ? dialog.theme.danger
                              : descriptionField.activeFocus ? dialog.theme.primary
                              : dialog.theme.outlineVariant
            }
        }
        Text {
            objectName: "descriptionError"
            Layout.fillWidth: true
            Layout.leftMargin: 4
            visible: dialog.descriptionError.length > 0
            text: dialog.descriptionError
            color: dialog.theme.errorInk
            font.pointSize: dialog.theme.points(12.5)
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 14
            spacing: 12
            Item { Layout.fillWidth: true }
            OutlinedButton {
                objectName: "paymentCancel"
                theme: dialog.theme
                text: "Cancel"
                onClicked: dialog.close()
            }
            FilledButton {
                objectName: "paymentSend"
                theme: dialog.theme
                text: "Send Link"
                onClicked: dialog.submit()
            }
        }
    }
}
