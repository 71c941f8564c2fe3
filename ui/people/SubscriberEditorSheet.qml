import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// The sheet that adds or changes a contact. Closes with the result true after a save; any
// other way of closing gives no result.
BottomSheet {
    id: sheet
    property ApiClient api
    readonly property SubscriberEditor editor: editorModel

    heightFactor: 0.9
    // Typing starts in the name.
    onOpened: nameField.field.forceActiveFocus()

    // Opens for `subscriber` (nothing: a new contact) with the known label names.
    function edit(subscriber, labelNames) {
        result = undefined
        editorModel.labelNames = labelNames
        editorModel.subscriber = subscriber
        nameField.text = editorModel.name
        phoneField.text = editorModel.phone
        emailField.text = editorModel.email
        labelField.text = ""
        open()
    }

    SubscriberEditor {
        id: editorModel
        api: sheet.api
        onSaved: sheet.finish(true)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 20
            width: scroller.width - 40
            spacing: 14

            Text {
                objectName: "editorTitle"
                text: editorModel.title
                color: sheet.theme.ink
                font.pointSize: sheet.theme.points(17)
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            LabeledField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                theme: sheet.theme
                label: "Name"
                onEdited: text => editorModel.name = text
            }
            LabeledField {
                id: phoneField
                objectName: "phoneField"
                Layout.fillWidth: true
                theme: sheet.theme
                label: "Phone, with country code"
                supporting: editorModel.phoneSupport
                enabledInput: editorModel.isNew
                inputMethodHints: Qt.ImhDialableCharactersOnly
                onEdited: text => editorModel.phone = text
            }
            LabeledField {
                id: emailField
                objectName: "emailField"
                Layout.fillWidth: true
                theme: sheet.theme
                label: "Email (optional)"
                inputMethodHints: Qt.ImhEmailCharactersOnly
                onEdited: text => editorModel.email = text
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Text {
                    text: "Writes in"
                    color: sheet.theme.ink
                    font.pointSize: sheet.theme.points(14)
                    font.weight: Font.Medium
                }
                Item { Layout.fillWidth: true }
                Row {
                    objectName: "langChoice"
                    Repeater {
                        model: [{ key: "en", label: "English" }, { key: "ar", label: "العربية" }]
                        Rectangle {
                            id: segment
                            required property var modelData
                            required property int index
                            readonly property bool chosen: editorModel.lang === modelData.key
                            objectName: "lang_" + modelData.key
                            width: segmentText.implicitWidth + 32
                            height: 36
                            radius: 0
                            color: chosen ? sheet.theme.alpha(sheet.theme.primary, 0.12)
                                          : sheet.theme.surface
                            border.width: 1
                            border.color: sheet.theme.outlineVariant
                            Accessible.role: Accessible.RadioButton
                            Accessible.name: modelData.label
                            Accessible.checkable: true
                            Accessible.checked: chosen
                            Accessible.onPressAction: editorModel.lang = modelData.key
                            activeFocusOnTab: true
                            Keys.onSpacePressed: editorModel.lang = modelData.key
                            Keys.onReturnPressed: editorModel.lang = modelData.key
                            Keys.onEnterPressed: editorModel.lang = modelData.key
                            FocusRing { theme: sheet.theme; radius: 0; offset: -2 }
                            Text {
                                id: segmentText
                                anchors.centerIn: parent
                                text: (segment.chosen ? "✓ " : "") + segment.modelData.label
                                color: segment.chosen ? sheet.theme.primary : sheet.theme.ink
                                font.pointSize: sheet.theme.points(13.5)
                                font.weight: segment.chosen ? Font.DemiBold : Font.Normal
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: editorModel.lang = segment.modelData.key
                            }
                        }
                    }
                }
            }

            RowLayout {
                objectName: "optInRow"
                Layout.fillWidth: true
                visible: !editorModel.isNew
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        text: "Can be messaged on WhatsApp"
                        color: sheet.theme.ink
                        font.pointSize: sheet.theme.points(14.5)
                        font.weight: Font.Medium
                    }
                    Text {
                        Layout.fillWidth: true
                        text: editorModel.optInSubtitle
                        color: sheet.theme.inkSoft
                        font.pointSize: sheet.theme.points(12.5)
                        wrapMode: Text.Wrap
                    }
                }
                Switch {
                    id: optIn
                    objectName: "optInSwitch"
                    checked: editorModel.whatsappOptIn
                    onToggled: editorModel.whatsappOptIn = checked
                    Accessible.name: "Can be messaged on WhatsApp"
                    FocusRing {
                        anchors.fill: optIn.indicator
                        theme: sheet.theme
                        control: optIn
                        radius: 13
                    }
                    indicator: Rectangle {
                        implicitWidth: 46
                        implicitHeight: 26
                        x: optIn.leftPadding
                        y: parent.height / 2 - height / 2
                        radius: 13
                        color: optIn.checked ? sheet.theme.primary : sheet.theme.surfaceHighest
                        border.width: optIn.checked ? 0 : 1
                        border.color: sheet.theme.outlineVariant
                        Rectangle {
                            x: optIn.checked ? parent.width - width - 3 : 3
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            radius: 10
                            color: "white"
                            Behavior on x { NumberAnimation { duration: sheet.theme.stateMotion } }
                        }
                    }
                }
            }

            Text {
                text: "Labels"
                color: sheet.theme.ink
                font.pointSize: sheet.theme.points(13)
                font.weight: Font.DemiBold
            }
            Flow {
                objectName: "tagChips"
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: editorModel.tags
                    Chip {
                        required property string modelData
                        theme: sheet.theme
                        label: modelData
                        deletable: true
                        onDeleted: editorModel.removeLabel(modelData)
                    }
                }
            }
            Flow {
                objectName: "suggestionChips"
                Layout.fillWidth: true
                visible: editorModel.suggestions.length > 0
                spacing: 6
                Repeater {
                    model: editorModel.suggestions
                    Chip {
                        required property string modelData
                        theme: sheet.theme
                        label: modelData
                        leadingIcon: "add"
                        tappable: true
                        onTapped: editorModel.addLabel(modelData)
                    }
                }
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: labelField.implicitHeight
                LabeledField {
                    id: labelField
                    objectName: "labelField"
                    width: parent.width
                    theme: sheet.theme
                    label: "Add a label"
                    endInset: 56
                    onEdited: text => editorModel.newLabel = text
                    onAccepted: sheet.addTypedLabel()
                }
                IconAction {
                    objectName: "addLabel"
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    theme: sheet.theme
                    iconName: "add"
                    tooltip: "Add label"
                    iconColor: sheet.theme.primary
                    onClicked: sheet.addTypedLabel()
                }
            }
            Text {
                objectName: "editorError"
                Layout.fillWidth: true
                visible: editorModel.error.length > 0
                text: editorModel.error
                color: sheet.theme.errorInk
                font.pointSize: sheet.theme.points(12.5)
                wrapMode: Text.Wrap
            }
            FilledButton {
                objectName: "saveButton"
                Layout.fillWidth: true
                theme: sheet.theme
                text: editorModel.buttonText
                enabled: editorModel.canSave
                onClicked: editorModel.save()
            }
        }
    }

    function addTypedLabel() {
        editorModel.addLabel(labelField.text)
        // The field is cleared only when the label was added.
        labelField.text = editorModel.newLabel
    }
}
