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
    onClicked: menu.open()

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

    Menu {
        id: menu
        objectName: "sortMenu"
        y: button.height + 4
        x: button.width - width
        padding: 6
        background: Rectangle {
            implicitWidth: 220
            radius: 10
            color: button.theme.surface
            border.width: 1
            border.color: button.theme.outlineVariant
            KitShadow { shadow: button.theme.lift; shapeRadius: 10 }
        }
        SortItem { key: "recent"; text: "Newest first" }
        SortItem { key: "waiting"; text: "Waiting longest first" }
    }

    component SortItem: MenuItem {
        id: item
        required property string key
        objectName: "sort_" + key
        checkable: true
        checked: button.sort === key
        Accessible.name: text
        onTriggered: button.chosen(key)
        // The arrows move the keyboard focus between the rows.
        FocusRing { theme: button.theme; radius: 8; offset: -2 }
        indicator: KitIcon {
            x: item.width - width - 12
            anchors.verticalCenter: parent.verticalCenter
            visible: item.checked
            name: "check"
            size: 18
            color: button.theme.primary
        }
        contentItem: Text {
            leftPadding: 6
            text: item.text
            color: button.theme.ink
            font.pointSize: button.theme.points(14)
            font.weight: item.checked ? Font.DemiBold : Font.Normal
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 40
            radius: 8
            color: item.highlighted ? button.theme.alpha(button.theme.primary, 0.08)
                                    : "transparent"
        }
    }
}
