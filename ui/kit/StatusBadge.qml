import QtQuick
import Palvio

// A small label. By tone ("neutral", "brand", "success", "pending", "danger"): rounded 6 in the
// tone's colours. With an `accent` colour instead: a pill with the text, and an optional icon,
// in that colour over the same colour at 12 %.
Rectangle {
    id: badge
    required property PalvioTheme theme
    property string label
    property string tone: "neutral"
    property color accent: "transparent"
    property string icon
    readonly property bool accented: accent.a > 0
    readonly property var colours: theme.tones[tone] || theme.tones["neutral"]
    readonly property color ink: accented ? accent : colours.text

    implicitWidth: row.implicitWidth + (accented ? 2 * (icon.length > 0 ? 7 : 9) : 16)
    implicitHeight: row.implicitHeight + 6
    radius: accented ? height / 2 : 6
    color: accented ? Qt.rgba(accent.r, accent.g, accent.b, 0.12) : colours.background
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        KitIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: badge.icon.length > 0
            name: badge.icon
            size: 11
            color: badge.ink
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: badge.label
            color: badge.ink
            font.pointSize: badge.theme.points(badge.accented ? 11 : 11.5)
            font.weight: Font.Bold
            font.letterSpacing: badge.accented ? 0 : -0.1
        }
    }
}
