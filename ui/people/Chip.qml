import QtQuick
import Palvio

// A compact chip: a label and, when deletable, a small delete control. Tappable when `tappable`.
Rectangle {
    id: chip
    required property PalvioTheme theme
    property string label
    property bool deletable: false
    property bool tappable: false
    property string leadingIcon
    signal tapped()
    signal deleted()

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 32
    radius: 8
    color: deletable ? theme.alpha(theme.primary, 0.10) : theme.surface
    border.width: 1
    border.color: deletable ? theme.alpha(theme.primary, 0.3) : theme.outlineVariant
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: label
    Accessible.onPressAction: if (tappable) tapped()
    activeFocusOnTab: tappable
    Keys.onSpacePressed: if (tappable) tapped()
    Keys.onReturnPressed: if (tappable) tapped()
    Keys.onEnterPressed: if (tappable) tapped()
    FocusRing { theme: chip.theme; radius: chip.radius; control: chip.tappable ? chip : null }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        KitIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.leadingIcon.length > 0
            name: chip.leadingIcon
            size: 16
            color: chip.theme.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            color: chip.deletable ? chip.theme.primary : chip.theme.ink
            font.pointSize: chip.theme.points(13)
            font.weight: Font.Medium
        }
        Item {
            id: remove
            objectName: "chipRemove"
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.deletable
            width: 18
            height: 18
            Accessible.role: Accessible.Button
            Accessible.name: "Remove " + chip.label
            Accessible.onPressAction: chip.deleted()
            // A Tab stop of its own, so that a label can be taken off without a mouse.
            activeFocusOnTab: chip.deletable
            Keys.onSpacePressed: chip.deleted()
            Keys.onReturnPressed: chip.deleted()
            Keys.onEnterPressed: chip.deleted()
            FocusRing { theme: chip.theme; radius: 9; offset: 1 }
            KitIcon {
                anchors.centerIn: parent
                name: "cancel"
                size: 16
                color: chip.theme.alpha(chip.theme.primary, 0.8)
            }
            MouseArea {
                objectName: "chipDelete"
                anchors.fill: parent
                anchors.margins: -6
                cursorShape: Qt.PointingHandCursor
                onClicked: chip.deleted()
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        z: -1
        enabled: chip.tappable
        cursorShape: chip.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: chip.tapped()
    }
}
