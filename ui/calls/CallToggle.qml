import QtQuick
import QtQuick.Controls.Basic
import Palvio

// A switch of the running call: a round button 58 across, white with a dark icon when on, a
// faint white with a white icon when off, its label below.
AbstractButton {
    id: toggle
    required property PalvioTheme theme
    property string iconName
    property bool on: false
    // function(step): moves the focus on by `step` among the call screen's buttons, so that Tab
    // never leaves the call screen.
    property var cycle: null

    checkable: false
    implicitWidth: Math.max(58, label.implicitWidth)
    implicitHeight: 58 + 6 + label.implicitHeight
    hoverEnabled: theme.hoverable
    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.checked: on
    Accessible.name: text
    Accessible.onPressAction: clicked()
    Accessible.onToggleAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onTabPressed: event => { if (cycle) cycle(1); else event.accepted = false }
    Keys.onBacktabPressed: event => { if (cycle) cycle(-1); else event.accepted = false }
    Keys.onEnterPressed: clicked()

    background: Item {}
    contentItem: Item {
        Rectangle {
            id: disc
            objectName: "callToggleDisc"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 58
            height: 58
            radius: 29
            color: toggle.on ? "white" : Qt.rgba(1, 1, 1, toggle.hovered ? 0.2 : 0.14)
            KitIcon {
                anchors.centerIn: parent
                name: toggle.iconName
                size: 24
                color: toggle.on ? "#0B1220" : "white"
            }
            FocusRing { theme: toggle.theme; control: toggle; radius: 29 }
        }
        Text {
            id: label
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: disc.bottom
            anchors.topMargin: 6
            text: toggle.text
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pointSize: toggle.theme.points(12)
            Accessible.ignored: true
        }
    }
}
