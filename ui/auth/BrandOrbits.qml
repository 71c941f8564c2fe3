import QtQuick
import Palvio

// The brand mark at size 74 with two faint orbits, each carrying a small coloured dot that
// circles slowly (still when motion is reduced).
Item {
    id: orbits
    required property PalvioTheme theme

    implicitWidth: 140
    implicitHeight: 140
    Accessible.role: Accessible.Graphic
    Accessible.name: "PalVio"

    Rectangle {
        anchors.centerIn: parent
        width: 136
        height: 136
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: orbits.theme.alpha(orbits.theme.primary, 0.12)
    }
    Rectangle {
        anchors.centerIn: parent
        width: 104
        height: 104
        radius: width / 2
        color: orbits.theme.alpha(orbits.theme.primary, 0.05)
        border.width: 1
        border.color: orbits.theme.alpha(orbits.theme.primary, 0.16)
    }
    Item {
        id: outer
        anchors.fill: parent
        rotation: 35
        Rectangle {
            x: parent.width / 2 - width / 2
            y: (parent.height - 136) / 2 - height / 2
            width: 9
            height: 9
            radius: 4.5
            color: "#12944A"
            border.width: 2
            border.color: orbits.theme.background
        }
        RotationAnimation on rotation {
            from: 35; to: 395; duration: 18000
            loops: Animation.Infinite
            running: !orbits.theme.stillness && orbits.visible
        }
    }
    Item {
        anchors.fill: parent
        rotation: 215
        Rectangle {
            x: parent.width / 2 - width / 2
            y: (parent.height - 104) / 2 - height / 2
            width: 7
            height: 7
            radius: 3.5
            color: orbits.theme.dark ? "#60A5FA" : "#2563EB"
        }
        RotationAnimation on rotation {
            from: 215; to: -145; duration: 26000
            loops: Animation.Infinite
            running: !orbits.theme.stillness && orbits.visible
        }
    }
    PalvioMark {
        anchors.centerIn: parent
        size: 74
    }
}
