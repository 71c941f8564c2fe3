import QtQuick
import QtQuick.Layouts
import Palvio

// In place of the composer for staff who may only read.
Rectangle {
    id: strip
    required property PalvioTheme theme

    implicitHeight: 48
    color: theme.surface
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Rectangle {
        width: parent.width
        height: 1
        color: strip.theme.alpha(strip.theme.outlineVariant, 0.6)
    }
    RowLayout {
        anchors.centerIn: parent
        spacing: 8
        KitIcon {
            name: "visibility"
            size: 18
            color: strip.theme.inkSoft
        }
        Text {
            id: label
            objectName: "readOnlyText"
            text: "Read-only view · Your role (viewer) cannot send messages"
            color: strip.theme.inkSoft
            font.pointSize: strip.theme.points(13)
        }
    }
}
