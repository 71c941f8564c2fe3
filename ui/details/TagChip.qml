import QtQuick
import Palvio

// A selectable chip: a check mark and the primary tint while selected. Announced as a check box.
Rectangle {
    id: chip
    required property PalvioTheme theme
    property string label
    property bool checked: false
    signal toggled()

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 34
    radius: 8
    color: checked ? theme.alpha(theme.primary, 0.12) : theme.surface
    border.width: 1
    border.color: checked ? theme.alpha(theme.primary, 0.5) : theme.outlineVariant
    Behavior on color { ColorAnimation { duration: chip.theme.motion(140) } }
    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: toggled()
    Accessible.onToggleAction: toggled()
    Keys.onSpacePressed: toggled()
    Keys.onReturnPressed: toggled()
    Keys.onEnterPressed: toggled()
    FocusRing { theme: chip.theme; radius: chip.radius }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        KitIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.checked
            name: "check"
            size: 16
            color: chip.theme.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            color: chip.checked ? chip.theme.primary : chip.theme.ink
            font.pointSize: chip.theme.points(13)
            font.weight: Font.Medium
        }
    }
    TapHandler { onTapped: chip.toggled() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
