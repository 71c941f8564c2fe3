import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// The input row under the thread: the message field and the send button.
Rectangle {
    id: composer
    required property PalvioTheme theme
    property Session session
    property alias text: field.text
    readonly property bool busy: session ? session.chat.sending : false
    signal sendRequested()
    signal repliesRequested()

    function focusField() { field.forceActiveFocus() }
    function insertText(t) { field.text = t; field.cursorPosition = field.length }

    implicitHeight: row.implicitHeight + 16
    color: theme.surface

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        TextArea {
            id: field
            objectName: "composerField"
            Layout.fillWidth: true
            placeholderText: "Message…"
            wrapMode: TextEdit.Wrap
            font.pointSize: composer.theme.points(15)
            Accessible.name: "Message"
            Keys.onReturnPressed: event => {
                if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return }
                composer.sendRequested()
            }
        }
        IconAction {
            objectName: "composerSend"
            theme: composer.theme
            iconName: "arrow_upward"
            tooltip: "Send"
            onClicked: composer.sendRequested()
        }
    }
}
