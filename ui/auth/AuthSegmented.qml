import QtQuick
import QtQuick.Controls.Basic
import Palvio

// The two-way switch between "Password" and "One-time code".
Rectangle {
    id: seg
    required property PalvioTheme theme
    // "password" or "code".
    property string selected: "password"
    property bool busy: false
    signal chosen(string method)

    implicitHeight: 48
    radius: 12
    color: theme.dark ? theme.alpha("#FFFFFF", 0.04) : theme.surfaceHighest
    border.width: 1
    border.color: theme.outlineVariant
    Accessible.role: Accessible.PageTabList
    Accessible.name: "Sign-in method"

    Rectangle {
        id: thumb
        y: 4
        x: seg.selected === "code" ? seg.width / 2 : 4
        width: seg.width / 2 - 4
        height: seg.height - 8
        radius: 9
        color: seg.theme.surface
        border.width: 1
        border.color: seg.theme.outlineVariant
        Behavior on x { NumberAnimation { duration: seg.theme.stateMotion; easing.type: Easing.OutCubic } }
        KitShadow { shadow: seg.theme.shadow; shapeRadius: 9 }
    }

    // One side of the switch.
    component Side: TabButton {
        id: side
        property string key
        property string iconName
        readonly property bool current: seg.selected === key
        width: (seg.width - 8) / 2
        height: seg.height - 8
        // A tab, so the screen reader announces it as one; the choice itself is the model's.
        checkable: false
        Accessible.name: text
        Accessible.onPressAction: seg.chosen(key)
        onClicked: seg.chosen(key)
        Keys.onReturnPressed: seg.chosen(key)
        Keys.onEnterPressed: seg.chosen(key)
        hoverEnabled: seg.theme.hoverable
        padding: 0
        background: Rectangle {
            radius: 9
            visible: side.hovered && !side.current
            color: seg.theme.alpha(seg.theme.ink, 0.04)
        }
        // Within the switch's own border.
        FocusRing { theme: seg.theme; radius: 9; offset: 0 }
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 8
                KitIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: side.iconName
                    size: 18
                    color: side.current ? seg.theme.primary : seg.theme.inkSoftOnContainer
                    Behavior on color { ColorAnimation { duration: seg.theme.stateMotion } }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: side.text
                    color: side.current ? seg.theme.ink : seg.theme.inkSoftOnContainer
                    font.pointSize: seg.theme.points(14)
                    font.weight: side.current ? Font.Bold : Font.Medium
                    Behavior on color { ColorAnimation { duration: seg.theme.stateMotion } }
                }
            }
        }
    }

    Row {
        anchors.fill: parent
        anchors.margins: 4
        Side {
            objectName: "method_password"
            key: "password"
            text: "Password"
            iconName: "lock"
        }
        Side {
            objectName: "method_code"
            key: "code"
            text: "One-time code"
            iconName: "dialpad"
        }
    }
}
