import QtQuick
import QtQuick.Controls.Basic
import Palvio

// One entry of a ContextMenu: an optional icon and a label, 34 high. The entry under the mouse
// or chosen with the arrows takes a pale brand tint; the one the keyboard is on is also ringed.
// An entry that is one of a set of choices (`choice`) shows a check at its end while `checked`;
// choosing it does not toggle it, its owner says which choice holds. `shown: false` takes the entry
// out of the menu altogether (no room, no keyboard stop), for commands that do not apply.
MenuItem {
    id: item
    required property PalvioTheme theme
    property string iconName
    property bool shown: true
    property bool choice: false
    // A second, smaller line under the label.
    property string subtitle
    // Information rather than a command (a date, who sent it): read, never chosen.
    property bool informative: false
    readonly property bool hasIcon: iconName.length > 0

    visible: shown
    enabled: shown && !informative
    height: shown ? implicitHeight : 0
    implicitHeight: subtitle.length > 0 ? 48 : 34
    implicitWidth: leftPadding + implicitContentWidth + rightPadding
    leftPadding: 10
    rightPadding: choice ? 40 : 16
    hoverEnabled: theme.hoverable
    Accessible.role: informative ? Accessible.StaticText : Accessible.MenuItem
    Accessible.name: subtitle.length > 0 ? text + ", " + subtitle : text
    Accessible.checkable: choice
    Accessible.checked: checked
    // Qt 6.4's buttons ignore the screen reader's press action unless told.
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    arrow: null
    indicator: KitIcon {
        x: item.mirrored ? 12 : item.width - width - 12
        anchors.verticalCenter: parent.verticalCenter
        visible: item.checked
        name: "check"
        size: 18
        color: item.theme.primary
    }
    contentItem: Item {
        implicitWidth: (item.hasIcon ? glyph.width + 10 : 0) + Math.max(label.implicitWidth, sub.implicitWidth)
        implicitHeight: label.implicitHeight + (item.subtitle.length > 0 ? sub.implicitHeight + 2 : 0)
        KitIcon {
            id: glyph
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            visible: item.hasIcon
            name: item.iconName
            size: 18
            color: item.highlighted ? item.theme.primary : item.theme.inkSoft
        }
        Text {
            id: label
            objectName: "contextMenuItemText"
            anchors.left: item.hasIcon ? glyph.right : parent.left
            anchors.leftMargin: item.hasIcon ? 10 : 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: item.subtitle.length > 0 ? -(sub.implicitHeight + 2) / 2 : 0
            text: item.text
            color: item.theme.ink
            font.pointSize: item.theme.points(13.5)
            font.weight: item.checked ? Font.DemiBold : Font.Normal
            elide: Text.ElideRight
        }
        Text {
            id: sub
            objectName: "contextMenuItemSubtitle"
            visible: item.subtitle.length > 0
            anchors.left: label.left
            anchors.right: parent.right
            anchors.top: label.bottom
            anchors.topMargin: 2
            text: item.subtitle
            color: item.theme.inkSoft
            font.pointSize: item.theme.points(12)
            elide: Text.ElideRight
        }
    }
    background: Rectangle {
        objectName: "contextMenuItemBackground"
        implicitHeight: 34
        radius: 6
        color: item.highlighted ? item.theme.alpha(item.theme.primary, item.theme.dark ? 0.16 : 0.08)
                                : "transparent"
        FocusRing {
            theme: item.theme
            control: item
            radius: 6
            offset: -2
        }
    }
}
