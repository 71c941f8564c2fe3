import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// Searching in the conversation, in place of the header: the field takes the focus at once,
// the count of listed messages follows the text, and the close button ends the search.
Rectangle {
    id: bar
    required property PalvioTheme theme
    required property ThreadScreen screen
    signal closeRequested()

    implicitHeight: 64
    color: theme.surface

    function focusField() { field.forceActiveFocus(Qt.ShortcutFocusReason) }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: bar.theme.alpha(bar.theme.outlineVariant, 0.6)
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 8
        SearchField {
            id: field
            objectName: "threadSearchField"
            Layout.fillWidth: true
            theme: bar.theme
            hint: "Search messages, orders, phone…"
            text: bar.screen.searchText
            onEdited: text => bar.screen.searchText = text
            Keys.onEscapePressed: bar.closeRequested()
        }
        Text {
            objectName: "threadFound"
            visible: bar.screen.foundText.length > 0
            text: bar.screen.foundText
            color: bar.theme.inkSoft
            font.pointSize: bar.theme.points(13)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        IconAction {
            objectName: "threadSearchClose"
            theme: bar.theme
            iconName: "close"
            tooltip: "Close search"
            onClicked: bar.closeRequested()
        }
    }
}
