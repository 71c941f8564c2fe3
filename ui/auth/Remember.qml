import QtQuick
import QtQuick.Controls.Basic
import Palvio

// The "Remember me" check.
// A check box, so the screen reader announces it as one; the value is the model's.
CheckBox {
    id: check
    required property PalvioTheme theme
    property bool on: true

    text: "Remember me"
    implicitHeight: 44
    implicitWidth: row.implicitWidth + 8
    hoverEnabled: theme.hoverable
    checked: on
    // The model holds the value: after a press the check follows it again.
    onClicked: checked = Qt.binding(() => check.on)
    padding: 0
    spacing: 0
    Accessible.name: text
    Accessible.onPressAction: clicked()
    Accessible.onToggleAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        anchors.fill: undefined
        anchors.verticalCenter: parent.verticalCenter
        x: -4
        width: row.implicitWidth + 8
        height: 28
        theme: check.theme
        radius: 8
        offset: 0
    }

    indicator: Item {}
    background: Item {}
    contentItem: Item {
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                radius: 6
                color: check.on ? check.theme.primary : check.theme.fieldFill
                border.width: check.on ? 0 : 1.5
                border.color: check.hovered ? check.theme.primary : check.theme.alpha(check.theme.inkSoft, 0.6)
                Behavior on color { ColorAnimation { duration: check.theme.stateMotion } }
                KitIcon {
                    anchors.centerIn: parent
                    visible: check.on
                    name: "check"
                    size: 16
                    color: check.theme.inkOnPrimary
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: check.text
                color: check.theme.ink
                font.pointSize: check.theme.points(14)
                font.weight: Font.Medium
            }
        }
    }
}
