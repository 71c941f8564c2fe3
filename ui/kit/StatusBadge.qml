import QtQuick
import Palvio

// A small rounded label in the colours of a tone ("neutral", "brand", "success", "pending",
// "danger").
Rectangle {
    id: badge
    required property PalvioTheme theme
    property string label
    property string tone: "neutral"
    readonly property var colours: theme.tones[tone] || theme.tones["neutral"]

    implicitWidth: text.implicitWidth + 16
    implicitHeight: text.implicitHeight + 6
    radius: 6
    color: colours.background
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Text {
        id: text
        anchors.centerIn: parent
        text: badge.label
        color: badge.colours.text
        font.pointSize: badge.theme.points(11.5)
        font.weight: Font.Bold
        font.letterSpacing: -0.1
    }
}
