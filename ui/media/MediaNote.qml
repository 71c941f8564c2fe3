import QtQuick
import Palvio

// A small line for media shown as text ("Open Document", "Attachment was not saved"); tappable
// only when it has an action.
Rectangle {
    id: note
    required property PalvioTheme theme
    property string iconName: "description"
    property string text
    property var action: null
    readonly property bool tappable: typeof action === "function"

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 12
    radius: height / 2
    color: theme.alpha(theme.surfaceHighest, 0.8)
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: text
    Accessible.onPressAction: if (tappable) action()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        KitIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: note.iconName
            size: 17
            color: note.theme.inkSoft
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: note.text
            color: note.theme.inkSoft
            font.pointSize: note.theme.points(13)
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: note.tappable
        cursorShape: note.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: note.action()
    }
}
