import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Palvio

// One approved template filled in and sent to the open conversation: the header media, a field
// per value, a panel per carousel card, and a preview of what the customer will receive. Closes
// with true once sent; a refusal shows as a notice and everything typed stays.
BottomSheet {
    id: sheet
    required property Session session
    property url picturesFolder
    property url documentsFolder
    readonly property TemplateComposer composer: composer
    // -1: the header is being picked; otherwise the card's index.
    property int pickTarget: -1

    heightFactor: 0.85
    dialogWidth: 600

    function begin(library, index) {
        result = undefined
        // The form is made anew, so no field keeps what was typed for another template.
        form.active = false
        composer.begin(library, index)
        form.active = true
        open()
    }

    function pickHeader() {
        pickTarget = -1
        const kind = composer.headerKind
        const dialog = kind === "document" ? documentDialog
                     : kind === "video" ? videoDialog : pictureDialog
        composer.startPicking()
        dialog.open()
    }

    function pickCard(index) {
        pickTarget = index
        composer.startPicking()
        pictureDialog.open()
    }

    function picked(file) {
        if (pickTarget < 0)
            composer.pickHeader(file)
        else
            composer.pickCardImage(pickTarget, file)
    }

    onOpened: {
        const first = form.item ? form.item.firstField() : null
        if (first)
            first.forceActiveFocus()
    }

    TemplateComposer {
        id: composer
        session: sheet.session
        onSent: sheet.finish(true)
        onSendFailed: (message) => sheet.theme.notify(message, "danger")
    }

    FileDialog {
        id: pictureDialog
        objectName: "templatePictureDialog"
        title: "Choose an image"
        currentFolder: sheet.picturesFolder
        fileMode: FileDialog.OpenFile
        nameFilters: ["Pictures (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.heic)"]
        onAccepted: sheet.picked(selectedFile)
        onRejected: composer.cancelPicking()
    }
    FileDialog {
        id: documentDialog
        objectName: "templateDocumentDialog"
        title: "Choose a document"
        currentFolder: sheet.documentsFolder
        fileMode: FileDialog.OpenFile
        nameFilters: ["Documents (*.pdf *.doc *.docx *.xls *.xlsx *.ppt *.pptx *.txt)",
                      "All files (*)"]
        onAccepted: sheet.picked(selectedFile)
        onRejected: composer.cancelPicking()
    }
    FileDialog {
        id: videoDialog
        objectName: "templateVideoDialog"
        title: "Choose a video"
        currentFolder: sheet.picturesFolder
        fileMode: FileDialog.OpenFile
        nameFilters: ["Videos (*.mp4 *.3gp *.mov)", "All files (*)"]
        onAccepted: sheet.picked(selectedFile)
        onRejected: composer.cancelPicking()
    }

    // A labelled one-line field; Enter goes on to the next field, or sends from a complete form.
    component ValueField: ColumnLayout {
        id: valueField
        property string label
        property alias text: input.text
        property alias input: input
        signal edited(string text)
        spacing: 6
        Text {
            text: valueField.label
            color: sheet.theme.inkSoft
            font.pointSize: sheet.theme.points(12.5)
            font.weight: Font.DemiBold
        }
        TextField {
            id: input
            objectName: "field_" + valueField.label
            Layout.fillWidth: true
            leftPadding: 14
            rightPadding: 14
            topPadding: 12
            bottomPadding: 12
            color: sheet.theme.ink
            selectionColor: sheet.theme.alpha(sheet.theme.primary, 0.3)
            selectedTextColor: sheet.theme.ink
            font.pointSize: sheet.theme.points(14.5)
            Accessible.name: valueField.label
            onTextEdited: valueField.edited(text)
            onActiveFocusChanged: if (activeFocus) sheet.reveal(valueField)
            onAccepted: {
                if (composer.canSend)
                    composer.send()
                else
                    nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            }
            FocusRing { theme: sheet.theme; radius: 10 }
            background: Rectangle {
                radius: 10
                color: sheet.theme.fieldFill
                border.width: input.activeFocus ? 1.6 : 1
                border.color: input.activeFocus ? sheet.theme.primary
                                                : sheet.theme.outlineVariant
            }
        }
    }

    // Scrolls the form so that `item` is in view.
    function reveal(item) {
        const flick = scroller.contentItem
        if (!flick || !item)
            return
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        const bottom = top + item.height
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top - 12)
        else if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.min(flick.contentHeight - flick.height,
                                      bottom - flick.height + 12)
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        // On a wide window the close button keeps a band of its own above the scrolling form.
        anchors.topMargin: sheet.dialog ? 44 : 0
        contentWidth: availableWidth
        clip: true

        Loader {
            id: form
            width: scroller.availableWidth
            active: false
            sourceComponent: formComponent
        }
    }

    Component {
        id: formComponent

        ColumnLayout {
            id: column
            width: parent ? parent.width : 0
            spacing: 14

            function firstField() {
                if (headerSlot.visible)
                    return headerSlot
                const first = values.itemAt(0)
                if (first)
                    return first.input
                return sendButton
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 2
                Text {
                    objectName: "templateName"
                    Layout.fillWidth: true
                    text: composer.name
                    color: sheet.theme.ink
                    font.pointSize: sheet.theme.points(18)
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    text: composer.subtitle
                    color: sheet.theme.inkSoft
                    font.pointSize: sheet.theme.points(13)
                    textFormat: Text.PlainText
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: composer.needsHeaderMedia
                spacing: 6
                Text {
                    text: "Header " + composer.headerKind
                    color: sheet.theme.inkSoft
                    font.pointSize: sheet.theme.points(12.5)
                    font.weight: Font.DemiBold
                }
                MediaSlot {
                    id: headerSlot
                    objectName: "headerSlot"
                    Layout.fillWidth: true
                    visible: composer.needsHeaderMedia
                    theme: sheet.theme
                    prompt: "Choose a " + composer.headerKind
                    document: composer.headerIsDocument
                    picture: composer.headerKind === "image"
                    uploading: composer.uploading
                    filled: composer.headerMedia.length > 0
                    image: composer.previewImage
                    onPicked: sheet.pickHeader()
                    onActiveFocusChanged: if (activeFocus) sheet.reveal(headerSlot)
                }
            }

            Repeater {
                id: values
                model: composer.valueCount
                ValueField {
                    required property int index
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    label: "Value " + (index + 1)
                    onEdited: (text) => composer.setValue(index + 1, text)
                }
            }

            Text {
                Layout.leftMargin: 24
                visible: composer.cardCount > 0
                text: "Cards"
                color: sheet.theme.ink
                font.pointSize: sheet.theme.points(15)
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Repeater {
                model: composer.cardCount
                Panel {
                    id: cardPanel
                    required property int index
                    readonly property var card: composer.cards[index] || ({})
                    objectName: "card_" + (index + 1)
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    Layout.preferredHeight: cardColumn.implicitHeight + 28
                    theme: sheet.theme
                    padding: 14
                    tabStop: false
                    ColumnLayout {
                        id: cardColumn
                        width: parent.width
                        spacing: 10
                        Text {
                            text: "Card " + (cardPanel.index + 1)
                            color: sheet.theme.ink
                            font.pointSize: sheet.theme.points(14)
                            font.weight: Font.DemiBold
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        MediaSlot {
                            id: cardSlot
                            objectName: "cardSlot_" + (cardPanel.index + 1)
                            Layout.fillWidth: true
                            theme: sheet.theme
                            prompt: "Choose an image"
                            uploading: composer.uploading
                            filled: cardPanel.card.hasImage === true
                            image: cardPanel.card.image || ""
                            onPicked: sheet.pickCard(cardPanel.index)
                            onActiveFocusChanged: if (activeFocus) sheet.reveal(cardSlot)
                        }
                        Text {
                            Layout.fillWidth: true
                            text: cardPanel.card.body || ""
                            wrapMode: Text.Wrap
                            color: sheet.theme.ink
                            font.pointSize: sheet.theme.points(13.5)
                            textFormat: Text.PlainText
                        }
                        Repeater {
                            model: cardPanel.card.valueCount || 0
                            ValueField {
                                required property int index
                                Layout.fillWidth: true
                                label: "Card " + (cardPanel.index + 1) + " value " + (index + 1)
                                onEdited: (text) => composer.setCardValue(cardPanel.index,
                                                                          index + 1, text)
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "composerError"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: composer.error.length > 0
                text: composer.error
                wrapMode: Text.Wrap
                color: sheet.theme.errorInk
                font.pointSize: sheet.theme.points(13)
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            Text {
                Layout.leftMargin: 24
                Layout.topMargin: 4
                text: "What they will receive"
                color: sheet.theme.inkSoft
                font.pointSize: sheet.theme.points(12.5)
                font.weight: Font.DemiBold
            }
            Rectangle {
                objectName: "templatePreview"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.preferredHeight: preview.implicitHeight + 24
                radius: 14
                color: sheet.theme.surfaceHighest
                border.width: 1
                border.color: sheet.theme.outlineVariant
                Accessible.role: Accessible.StaticText
                Accessible.name: "Preview: " + [composer.headerContent, composer.previewBody,
                                                composer.footerContent]
                                                   .filter(t => t.length > 0).join(", ")
                ColumnLayout {
                    id: preview
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 12
                    spacing: 6
                    CachedNetworkImage {
                        id: previewPicture
                        Layout.fillWidth: true
                        Layout.preferredHeight: 130
                        visible: composer.previewImage.length > 0
                                 && status !== Image.Error
                        url: composer.previewImage
                        fillMode: Image.PreserveAspectCrop
                        clip: true
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: composer.headerContent
                        wrapMode: Text.Wrap
                        color: sheet.theme.ink
                        font.pointSize: sheet.theme.points(14)
                        font.weight: Font.Bold
                        textFormat: Text.PlainText
                    }
                    Text {
                        objectName: "previewBody"
                        Layout.fillWidth: true
                        text: composer.previewBody
                        wrapMode: Text.Wrap
                        color: sheet.theme.ink
                        font.pointSize: sheet.theme.points(14)
                        textFormat: Text.PlainText
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: composer.footerContent
                        wrapMode: Text.Wrap
                        color: sheet.theme.inkSoft
                        font.pointSize: sheet.theme.points(12)
                        textFormat: Text.PlainText
                    }
                }
            }

            FilledButton {
                id: sendButton
                objectName: "templateSendButton"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 4
                theme: sheet.theme
                text: composer.sending ? "Sending" : "Send template"
                iconName: "send"
                busy: composer.sending
                enabled: composer.canSend
                onClicked: composer.send()
                onActiveFocusChanged: if (activeFocus) sheet.reveal(sendButton)
            }

            Text {
                objectName: "incompleteNote"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: text.length > 0
                text: composer.incompleteNote
                wrapMode: Text.Wrap
                color: sheet.theme.inkSoft
                font.pointSize: sheet.theme.points(12.5)
            }
            Item {
                Layout.preferredHeight: 12
            }
        }
    }
}
