import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Palvio

// The input area under a thread: quick-text chips over the input row (attach, saved replies,
// the message field and one round button that is either send or the microphone). Holding the
// microphone records a voice note, shown in the recording bar, and letting go sends it. The
// thread owns sending text: Enter and the send button only ask for it (`sendRequested`).
Item {
    id: composer
    required property PalvioTheme theme
    property Session session
    // The field's text; the thread reads and clears it when it sends.
    property alias text: field.text
    readonly property bool busy: composerModel.busy
    readonly property ComposerModel model: composerModel
    // How long the microphone must be held before recording begins (tests shorten it).
    property int holdDelay: 300
    // "send", "mic" or "recording": what the round button does now.
    readonly property string mode: composerModel.recording ? "recording"
                                   : composerModel.showSend ? "send" : "mic"
    // The recording was started from the keyboard: it ends with a second press, not a release.
    property bool keyRecording: false

    signal sendRequested()
    signal repliesRequested()

    function focusField() {
        field.forceActiveFocus()
    }
    // Puts `t` at the cursor, replacing any selection, and leaves the cursor after it.
    function insertText(t) {
        if (field.selectedText.length > 0)
            field.remove(field.selectionStart, field.selectionEnd)
        const at = field.cursorPosition
        field.insert(at, t)
        field.cursorPosition = at + t.length
    }

    implicitHeight: column.implicitHeight + 16
    implicitWidth: 480

    ComposerModel {
        id: composerModel
        session: composer.session
        text: field.text
        onNotice: (message, durationMs) => {
            notice.duration = durationMs
            notice.show(message)
        }
        onRecordingChanged: if (!recording) composer.keyRecording = false
    }

    Rectangle {
        anchors.fill: parent
        color: composer.theme.surface
        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: 1
            color: composer.theme.outlineVariant
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 8
        anchors.rightMargin: 12
        anchors.bottomMargin: 8
        spacing: 6

        // The quick texts offered for a "/" at the start of the field.
        Flickable {
            id: strip
            objectName: "quickTextStrip"
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.topMargin: 4
            Layout.preferredHeight: 40
            visible: composerModel.quickTexts.length > 0 && !composerModel.recording
            contentWidth: chips.implicitWidth
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Accessible.role: Accessible.List
            Accessible.name: "Quick texts"

            Row {
                id: chips
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                leftPadding: 4
                rightPadding: 4
                Repeater {
                    model: composerModel.quickTexts
                    Chip {
                        id: quickChip
                        required property var modelData
                        objectName: "quickText_" + modelData.cmd.substring(1)
                        theme: composer.theme
                        label: modelData.label
                        leadingIcon: "bolt"
                        tappable: true
                        onTapped: composer.useQuickText(modelData.text)
                        // Tab along the strip keeps the focused chip in sight.
                        onActiveFocusChanged: if (activeFocus) strip.contentX = Math.max(0,
                            Math.min(x - 16, strip.contentWidth - strip.width))
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            Item {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                implicitHeight: composerModel.recording ? bar.implicitHeight : inputRow.implicitHeight

                RowLayout {
                    id: inputRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    visible: !composerModel.recording
                    spacing: 2

                    IconAction {
                        id: attachButton
                        objectName: "attachButton"
                        Layout.alignment: Qt.AlignBottom
                        Layout.bottomMargin: 2
                        theme: composer.theme
                        iconName: "add_circle"
                        iconColor: composer.theme.primary
                        tooltip: "Attach"
                        enabled: !composerModel.busy
                        onClicked: sheet.open()
                    }
                    IconAction {
                        objectName: "repliesButton"
                        Layout.alignment: Qt.AlignBottom
                        Layout.bottomMargin: 2
                        theme: composer.theme
                        iconName: "bolt"
                        iconColor: composer.theme.primary
                        tooltip: "Saved replies and templates"
                        enabled: !composerModel.busy
                        onClicked: composer.repliesRequested()
                    }

                    Rectangle {
                        id: fieldBox
                        Layout.fillWidth: true
                        Layout.leftMargin: 4
                        Layout.preferredHeight: Math.max(48, Math.min(field.implicitHeight,
                                                                      composer.maxFieldHeight))
                        radius: 24
                        color: composer.theme.fieldFill
                        border.width: field.activeFocus ? 1.6 : 1
                        border.color: field.activeFocus ? composer.theme.primary
                                                        : composer.theme.outlineVariant

                        ScrollView {
                            id: scroller
                            anchors.fill: parent
                            anchors.leftMargin: 2
                            anchors.rightMargin: 2
                            clip: true
                            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                            TextArea {
                                id: field
                                objectName: "composerField"
                                leftPadding: 16
                                rightPadding: 14
                                topPadding: 13
                                bottomPadding: 13
                                wrapMode: TextEdit.Wrap
                                placeholderText: "Message…"
                                placeholderTextColor: composer.theme.inkSoft
                                color: composer.theme.ink
                                selectionColor: composer.theme.alpha(composer.theme.primary, 0.3)
                                selectedTextColor: composer.theme.ink
                                font.pointSize: composer.theme.points(15)
                                background: null
                                Accessible.role: Accessible.EditableText
                                Accessible.name: "Message"
                                Accessible.description: "Enter sends, Shift+Enter starts a new line"

                                // Only Enter alone sends; with Shift it goes on to the field,
                                // which starts a new line.
                                Keys.onReturnPressed: event => composer.enterPressed(event)
                                Keys.onEnterPressed: event => composer.enterPressed(event)
                                // Tab moves on instead of typing a tab into the message.
                                Keys.onTabPressed: event => {
                                    field.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                                    event.accepted = true
                                }
                                Keys.onBacktabPressed: event => {
                                    field.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                                    event.accepted = true
                                }
                            }
                        }
                        FocusRing {
                            theme: composer.theme
                            control: field
                            radius: fieldBox.radius
                        }
                    }
                }

                RecordingBar {
                    id: bar
                    objectName: "recordingBar"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    visible: composerModel.recording
                    theme: composer.theme
                    elapsedText: composerModel.elapsedText
                    hint: composer.keyRecording ? "Press Space to send" : "Release to send"
                    onDiscardRequested: {
                        composerModel.discardRecording()
                        actionButton.forceActiveFocus()
                    }
                }
            }

            // Send, or the microphone: the two faces cross-fade over 120 ms. While recording it
            // is the recording bar's send button; it stays the same button so that a held press
            // that started the recording also ends it.
            AbstractButton {
                id: actionButton
                objectName: "actionButton"
                Layout.alignment: Qt.AlignBottom
                implicitWidth: 48
                implicitHeight: 48
                focusPolicy: Qt.StrongFocus
                enabled: !(composer.mode === "send" && composerModel.busy)
                hoverEnabled: composer.theme.hoverable
                // What a press started as: a release acts on that, not on what the button has
                // become meanwhile.
                property string pressMode: ""
                property bool holding: false
                readonly property string label: composer.mode === "send" ? "Send"
                                                : composer.mode === "recording" ? "Send voice note"
                                                : "Record a voice note"

                Accessible.role: Accessible.Button
                Accessible.name: label
                Accessible.description: composer.mode === "mic"
                    ? "Hold to record and let go to send; or press Space to start and again to send"
                    : ""
                Accessible.onPressAction: composer.activate()

                // The keyboard toggles: a first press starts recording, a second sends it.
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                            || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        if (!event.isAutoRepeat)
                            composer.activate()
                    } else if (event.key === Qt.Key_Escape && composerModel.recording) {
                        event.accepted = true
                        composerModel.discardRecording()
                    }
                }
                Keys.onReleased: event => {
                    if (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                            || event.key === Qt.Key_Enter)
                        event.accepted = true
                }

                onPressed: {
                    pressMode = composer.mode
                    if (pressMode === "mic")
                        holdTimer.restart()
                }
                onReleased: composer.endPress(false)
                onCanceled: composer.endPress(true)
                onClicked: {
                    if (pressMode === "send")
                        composer.sendRequested()
                    else if (pressMode === "recording")
                        composerModel.finishRecording()
                }

                Timer {
                    id: holdTimer
                    interval: composer.holdDelay
                    onTriggered: {
                        if (!actionButton.pressed)
                            return
                        composerModel.startRecording()
                        actionButton.holding = composerModel.recording
                    }
                }

                KitToolTip {
                    theme: composer.theme
                    text: actionButton.label
                    hovered: actionButton.hovered
                    pressed: actionButton.pressed
                }
                FocusRing { theme: composer.theme; radius: width / 2 }

                background: Rectangle {
                    radius: width / 2
                    color: actionButton.down ? Qt.darker(composer.theme.primary, 1.15)
                           : actionButton.hovered ? Qt.darker(composer.theme.primary, 1.06)
                           : composer.theme.primary
                    opacity: actionButton.enabled || composerModel.busy ? 1 : 0.55
                }
                contentItem: Item {
                    Item {
                        id: sendFace
                        anchors.fill: parent
                        opacity: composer.mode === "mic" ? 0 : 1
                        Behavior on opacity {
                            NumberAnimation { duration: composer.theme.motion(120) }
                        }
                        KitIcon {
                            anchors.centerIn: parent
                            visible: !composerModel.busy || composer.mode === "recording"
                            name: "arrow_upward"
                            size: 24
                            color: composer.theme.inkOnPrimary
                        }
                        KitSpinner {
                            objectName: "sendSpinner"
                            anchors.centerIn: parent
                            visible: composerModel.busy && composer.mode === "send"
                            width: 22
                            height: 22
                            // White on the light theme's primary; the dark theme's light primary
                            // takes the dark ink, as the arrow does.
                            color: composer.theme.inkOnPrimary
                        }
                    }
                    Item {
                        anchors.fill: parent
                        opacity: 1 - sendFace.opacity
                        KitIcon {
                            anchors.centerIn: parent
                            name: "mic"
                            size: 24
                            color: composer.theme.inkOnPrimary
                        }
                    }
                }
            }
        }
    }

    // The longest the field grows: five lines, then it scrolls. Plain text lines are all of one
    // height, which the field itself tells best.
    readonly property real maxFieldHeight: (field.lineCount > 0 ? field.contentHeight / field.lineCount
                                                                : 20) * 5
                                           + field.topPadding + field.bottomPadding

    PlainNotice {
        id: notice
        objectName: "composerNotice"
        theme: composer.theme
        anchors.bottomMargin: composer.height + 12
    }

    AttachmentSheet {
        id: sheet
        objectName: "attachmentSheet"
        theme: composer.theme
        cameraAvailable: composerModel.cameraAvailable
        onClosed: {
            const kind = result
            result = undefined
            if (kind !== undefined)
                composer.attach(kind)
            else
                actionButton.forceActiveFocus()
        }
    }

    PaymentLinkDialog {
        id: paymentDialog
        objectName: "paymentDialog"
        theme: composer.theme
        model: composerModel
        onClosed: {
            const message = result
            result = undefined
            if (message !== undefined && message.length > 0)
                composerModel.sendPayment(message)
            composer.focusField()
        }
    }

    // Made only when a photo is to be taken: the camera's pipeline is not loaded otherwise.
    Loader {
        id: cameraLoader
        active: false
        sourceComponent: Component {
            CameraCapture {
                objectName: "cameraCapture"
                theme: composer.theme
                onClosed: {
                    const picture = result
                    result = undefined
                    if (picture !== undefined)
                        composerModel.attachCameraPicture(picture)
                    composer.focusField()
                    Qt.callLater(() => cameraLoader.active = false)
                }
            }
        }
    }

    FileDialog {
        id: photoDialog
        objectName: "photoDialog"
        title: "Choose a photo"
        currentFolder: composerModel.picturesFolder
        fileMode: FileDialog.OpenFile
        nameFilters: ["Pictures (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.heic)"]
        onAccepted: composerModel.attachImage(selectedFile)
    }
    FileDialog {
        id: documentDialog
        objectName: "documentDialog"
        title: "Choose a document"
        currentFolder: composerModel.documentsFolder
        fileMode: FileDialog.OpenFile
        nameFilters: ["All files (*)"]
        onAccepted: composerModel.attachDocument(selectedFile)
    }

    // Enter alone (on either keyboard block) sends; with a modifier it is the field's.
    function enterPressed(event) {
        if ((event.modifiers & ~Qt.KeypadModifier) !== Qt.NoModifier) {
            event.accepted = false
            return
        }
        event.accepted = true
        composer.sendRequested()
    }

    function useQuickText(text) {
        field.text = text
        field.cursorPosition = field.length
        field.forceActiveFocus()
    }

    // The round button from the keyboard or a screen reader.
    function activate() {
        if (composer.mode === "send") {
            if (!composerModel.busy)
                composer.sendRequested()
        } else if (composer.mode === "mic") {
            composerModel.startRecording()
            composer.keyRecording = composerModel.recording
        } else {
            composerModel.finishRecording()
        }
    }

    // The pointer let go of (or lost) the round button.
    function endPress(canceled) {
        if (actionButton.pressMode !== "mic")
            return
        if (holdTimer.running) {
            holdTimer.stop()
            if (!canceled)
                composerModel.micTapped()
        } else if (actionButton.holding) {
            actionButton.holding = false
            composerModel.finishRecording()
        }
        actionButton.pressMode = ""
    }

    // What the chosen kind of attachment opens: a file chooser, the camera, the payment dialog,
    // or nothing (the location is sent at once; a refusal is said by the model).
    function attach(kind) {
        switch (composerModel.choose(kind)) {
        case "photo": photoDialog.open(); break
        case "document": documentDialog.open(); break
        case "camera":
            cameraLoader.active = true
            cameraLoader.item.open()
            break
        case "payment": paymentDialog.begin(); break
        default: actionButton.forceActiveFocus()
        }
    }
}
