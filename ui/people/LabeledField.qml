import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// A filled text field with its label above and an optional supporting line below.
ColumnLayout {
    id: root
    required property PalvioTheme theme
    property string label
    property string supporting
    property alias text: input.text
    property alias enabledInput: input.enabled
    property alias inputMethodHints: input.inputMethodHints
    property alias echoMode: input.echoMode
    property alias field: input
    // Room kept free at the field's end for a button laid over it.
    property real endInset: 16
    signal edited(string text)
    signal accepted()

    spacing: 4

    Text {
        text: root.label
        color: root.theme.inkSoft
        font.pointSize: root.theme.points(12.5)
        font.weight: Font.DemiBold
    }
    TextField {
        id: input
        objectName: root.objectName.length > 0 ? root.objectName + "Input" : ""
        Layout.fillWidth: true
        leftPadding: 16
        rightPadding: root.endInset
        topPadding: 14
        bottomPadding: 14
        color: enabled ? root.theme.ink : root.theme.inkSoft
        selectionColor: root.theme.alpha(root.theme.primary, 0.3)
        selectedTextColor: root.theme.ink
        font.pointSize: root.theme.points(15)
        Accessible.name: root.label
        Accessible.description: root.supporting
        onTextEdited: root.edited(text)
        onAccepted: root.accepted()
        FocusRing { theme: root.theme; radius: 10 }
        background: Rectangle {
            radius: 10
            color: input.enabled ? root.theme.fieldFill : root.theme.surfaceHighest
            border.width: input.activeFocus ? 1.6 : 1
            border.color: input.activeFocus ? root.theme.primary : root.theme.outlineVariant
        }
    }
    Text {
        Layout.fillWidth: true
        visible: root.supporting.length > 0
        text: root.supporting
        color: root.theme.inkSoft
        font.pointSize: root.theme.points(12)
        wrapMode: Text.Wrap
    }
}
