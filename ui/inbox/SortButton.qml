import QtQuick
import QtQuick.Controls.Basic
import Palvio

// The list order: a square button whose menu offers "Newest first" and "Waiting longest first".
// Its icon turns primary while the order is not the default. Space and Enter open the menu.
AbstractButton {
    id: button
    required property PalvioTheme theme
    // "recent" or "waiting".
    property string sort: "recent"
    signal chosen(string sort)

    implicitWidth: 44
    implicitHeight: 44
    hoverEnabled: theme.hoverable
    Accessible.role: Accessible.Button
    Accessible.name: "Sort conversations"
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    onClicked: {
        menu.returnFocus = button.activeFocus ? button : null
        menu.open()
    }

    KitToolTip {
        theme: button.theme
        text: "Sort conversations"
        hovered: button.hovered && !menu.visible
        pressed: button.pressed
    }
    FocusRing { theme: button.theme; radius: 10 }

    background: Rectangle {
        radius: 10
        color: button.hovered ? button.theme.alpha(button.theme.ink, 0.05) : button.theme.fieldFill
        border.width: 1
        border.color: button.theme.outlineVariant
    }
    contentItem: Item {
        KitIcon {
            anchors.centerIn: parent
            name: "tune"
            size: 20
            color: button.sort !== "recent" ? button.theme.primary : button.theme.inkSoft
        }
    }

    ContextMenu {
        id: menu
        objectName: "sortMenu"
        theme: button.theme
        minimumWidth: 220
        y: button.height + 4
        x: button.width - width
        SortItem { key: "recent"; text: "Newest first" }
        SortItem { key: "waiting"; text: "Waiting longest first" }
    }

    component SortItem: ContextMenuItem {
        required property string key
        objectName: "sort_" + key
        theme: button.theme
        choice: true
        checked: button.sort === key
        onTriggered: button.chosen(key)
    }
}
