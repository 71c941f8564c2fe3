import QtQuick
import QtQuick.Controls.Basic
import Palvio

// One of the call screen's main buttons: a round button 72 across in its colour with a white
// icon, its label below.
AbstractButton {
    id: button
    required property PalvioTheme theme
    property string iconName
    property color fill
    // Enter presses the button unless the call screen keeps Enter for itself (while ringing).
    property bool takesEnter: true
    // function(step): moves the focus on by `step` among the call screen's buttons, so that Tab
    // never leaves the call screen.
    property var cycle: null

    implicitWidth: Math.max(72, label.implicitWidth)
    implicitHeight: 72 + 8 + label.implicitHeight
    hoverEnabled: theme.hoverable
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: event => { if (takesEnter) clicked(); else event.accepted = false }
    Keys.onTabPressed: event => { if (cycle) cycle(1); else event.accepted = false }
    Keys.onBacktabPressed: event => { if (cycle) cycle(-1); else event.accepted = false }
    Keys.onEnterPressed: event => { if (takesEnter) clicked(); else event.accepted = false }

    background: Item {}
    contentItem: Item {
        Rectangle {
            id: disc
            objectName: "callButtonDisc"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            radius: 36
            color: button.down ? Qt.darker(button.fill, 1.15)
                               : button.hovered ? Qt.lighter(button.fill, 1.08) : button.fill
            KitIcon {
                anchors.centerIn: parent
                name: button.iconName
                size: 30
                color: "white"
            }
            FocusRing { theme: button.theme; control: button; radius: 36 }
        }
        Text {
            id: label
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: disc.bottom
            anchors.topMargin: 8
            text: button.text
            color: Qt.rgba(1, 1, 1, 0.8)
            font.pointSize: button.theme.points(13)
            Accessible.ignored: true
        }
    }
}
