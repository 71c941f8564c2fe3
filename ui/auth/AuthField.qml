import QtQuick
import QtQuick.Layouts
import Palvio

// A filled sign-in field: a leading icon, a label that floats up once there is text or focus,
// an optional trailing control, and an error line under it. Radius 10, padding 16 by 14, border
// in the outline variant, primary 1.6 wide when focused, red 1.4 (1.6 focused) on error.
ColumnLayout {
    id: field
    required property PalvioTheme theme
    property string label
    property string iconName
    property string errorText
    property alias text: input.text
    property alias input: input
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias maximumLength: input.maximumLength
    property bool editable: true
    // Controls at the right end of the field (an eye button).
    default property alias trailing: trailingHolder.data

    signal accepted()
    signal edited(string text)

    readonly property bool focused: input.activeFocus
    readonly property bool floated: focused || input.text.length > 0
    readonly property bool failing: errorText.length > 0

    spacing: 6

    Rectangle {
        id: frame
        objectName: "fieldFrame"
        Layout.fillWidth: true
        // Taller with the desktop's text scale, so the floated label never meets the text.
        implicitHeight: Math.round(58 * field.theme.textScale)
        radius: 10
        color: field.theme.fieldFill
        opacity: field.editable ? 1 : 0.6
        border.width: field.failing ? (field.focused ? 1.6 : 1.4) : (field.focused ? 1.6 : 1)
        border.color: field.failing ? field.theme.danger
                                    : field.focused ? field.theme.primary : field.theme.outlineVariant
        Behavior on border.color { ColorAnimation { duration: field.theme.stateMotion } }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            onPressed: (mouse) => { input.forceActiveFocus(); mouse.accepted = false }
        }
        KitIcon {
            id: leading
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            name: field.iconName
            size: 20
            color: field.failing ? field.theme.errorInk
                                 : field.focused ? field.theme.primary : field.theme.inkSoft
        }
        Text {
            id: caption
            anchors.left: leading.right
            anchors.leftMargin: 12
            y: field.floated ? Math.round(9 * field.theme.textScale) : (frame.height - height) / 2
            text: field.label
            color: field.failing ? field.theme.errorInk
                                 : field.focused ? field.theme.primary : field.theme.inkSoft
            font.pointSize: field.theme.points(field.floated ? 11.5 : 15)
            font.weight: field.floated ? Font.DemiBold : Font.Normal
            // A password field reports no name of its own to the screen reader, so its label is
            // read instead; other fields carry the label as their name.
            Accessible.ignored: input.echoMode !== TextInput.Password
            Accessible.role: Accessible.StaticText
            Accessible.name: field.label
            Behavior on y { NumberAnimation { duration: field.theme.stateMotion; easing.type: Easing.OutCubic } }
            Behavior on font.pointSize { NumberAnimation { duration: field.theme.stateMotion } }
        }
        TextInput {
            id: input
            objectName: "input"
            anchors.left: leading.right
            anchors.leftMargin: 12
            anchors.right: trailingHolder.left
            anchors.rightMargin: trailingHolder.width > 0 ? 4 : 16
            y: Math.round(27 * field.theme.textScale)
            height: Math.round(22 * field.theme.textScale)
            verticalAlignment: TextInput.AlignVCenter
            color: field.theme.ink
            selectionColor: field.theme.alpha(field.theme.primary, 0.3)
            selectedTextColor: field.theme.ink
            font.pointSize: field.theme.points(15)
            clip: true
            selectByMouse: true
            readOnly: !field.editable
            activeFocusOnTab: field.editable
            // Always drawn: an unfloated field is empty and unfocused, so there is nothing to
            // hide, and an item at opacity 0 is reported as not showing to a screen reader.
            passwordCharacter: "\u2022"
            Accessible.role: Accessible.EditableText
            Accessible.name: field.label
            Accessible.description: field.failing ? field.errorText : field.label
            Accessible.passwordEdit: echoMode === TextInput.Password
            onAccepted: field.accepted()
            onTextEdited: field.edited(text)
        }
        FocusRing {
            theme: field.theme
            control: input
            radius: frame.radius
        }
        Row {
            id: trailingHolder
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Text {
        objectName: "fieldError"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        visible: field.failing
        text: field.errorText
        color: field.theme.errorInk
        font.pointSize: field.theme.points(12.5)
        font.weight: Font.Medium
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
