import QtQuick
import Palvio

// A rounded filter choice with an optional count bubble; selected, it fills with the primary
// colour. Colours change over 140 ms (still when motion is reduced). A Tab stop that Space and
// Enter choose, tinted under the mouse.
Rectangle {
    id: pill
    required property PalvioTheme theme
    property string label
    property bool selected: false
    property int count: 0
    signal tapped()

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 34
    radius: height / 2
    color: selected ? theme.primary : theme.surface
    border.width: 1
    border.color: selected ? theme.primary : theme.outlineVariant
    Behavior on color { ColorAnimation { duration: pill.theme.stateMotion } }
    Behavior on border.color { ColorAnimation { duration: pill.theme.stateMotion } }
    Accessible.role: Accessible.Button
    Accessible.name: count > 0 ? label + ", " + count : label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: tapped()
    activeFocusOnTab: true
    Keys.onSpacePressed: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()

    Rectangle {
        objectName: "pillHover"
        anchors.fill: parent
        radius: pill.radius
        visible: hover.hovered
        color: pill.selected ? pill.theme.alpha("black", 0.08) : pill.theme.alpha(pill.theme.ink, 0.05)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.label
            color: pill.selected ? pill.theme.inkOnPrimary : pill.theme.ink
            font.pointSize: pill.theme.points(13.5)
            font.weight: Font.DemiBold
            Behavior on color { ColorAnimation { duration: pill.theme.stateMotion } }
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            visible: pill.count > 0
            width: Math.max(height, countText.implicitWidth + 10)
            height: 18
            radius: 9
            color: pill.selected ? pill.theme.alpha("white", 0.22)
                                 : pill.theme.alpha(pill.theme.primary, 0.12)
            Text {
                id: countText
                anchors.centerIn: parent
                text: pill.count
                color: pill.selected ? pill.theme.inkOnPrimary : pill.theme.primary
                font.pointSize: pill.theme.points(11)
                font.weight: Font.Bold
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.tapped()
    }
    HoverHandler {
        id: hover
        enabled: pill.theme.hoverable
    }
    FocusRing { theme: pill.theme; radius: pill.radius }
}
