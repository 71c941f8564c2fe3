import QtQuick
import QtQuick.Controls.Basic
import Palvio

// A one-line search: a leading search icon, a hint, and while there is text a clear button
// ("Clear search") that empties the field and reports "" as a change.
TextField {
    id: field
    required property PalvioTheme theme
    property string hint
    // Every change of the text, also "" when cleared.
    signal edited(string text)

    implicitHeight: 44
    leftPadding: 40
    rightPadding: text.length > 0 ? 40 : 14
    placeholderText: hint
    placeholderTextColor: theme.inkSoft
    color: theme.ink
    selectionColor: theme.alpha(theme.primary, 0.3)
    selectedTextColor: theme.ink
    font.pointSize: theme.points(15)
    inputMethodHints: Qt.ImhNoPredictiveText
    Accessible.role: Accessible.EditableText
    Accessible.name: hint
    onTextChanged: edited(text)

    FocusRing { theme: field.theme; radius: 10 }

    background: Rectangle {
        radius: 10
        color: field.theme.fieldFill
        border.width: field.activeFocus ? 1.6 : 1
        border.color: field.activeFocus ? field.theme.primary : field.theme.outlineVariant
    }
    KitIcon {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 20
        color: field.theme.inkSoft
    }
    IconAction {
        objectName: "clearSearch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 36
        implicitHeight: 36
        visible: field.text.length > 0
        theme: field.theme
        iconName: "close"
        tooltip: "Clear search"
        onClicked: {
            field.clear()
            field.edited("")
        }
    }
}
