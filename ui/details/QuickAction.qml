import QtQuick
import Palvio

// One of the details panel's quick actions: a 40 by 40 rounded tile with an icon above a short
// label, announced as a button with the label. `filled` paints the tile in the primary colour;
// otherwise it is tinted primary at 12 %.
Item {
    id: action
    required property PalvioTheme theme
    property string label
    property string iconName
    property bool filled: false
    signal activated()

    implicitWidth: 72
    implicitHeight: column.implicitHeight + 8
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.focusable: true
    Accessible.onPressAction: activated()
    Keys.onSpacePressed: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()

    FocusRing { theme: action.theme; radius: 12 }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            objectName: "actionTile"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            radius: 12
            color: action.filled ? action.theme.primary : action.theme.alpha(action.theme.primary, 0.12)
            Behavior on color { ColorAnimation { duration: action.theme.motion(140) } }
            KitIcon {
                anchors.centerIn: parent
                name: action.iconName
                size: 20
                color: action.filled ? action.theme.inkOnPrimary : action.theme.primary
                Behavior on color { ColorAnimation { duration: action.theme.motion(140) } }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: action.label
            color: action.theme.ink
            font.pointSize: action.theme.points(11.5)
            font.weight: Font.Medium
        }
    }
    TapHandler { onTapped: action.activated() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
