import QtQuick

// A Material icon by its name ("lock", "dialpad"): the icon font draws the named glyph through
// its ligatures. Decoration only; the control that holds it carries the accessible name.
Text {
    property string name
    property real size: 20

    text: name
    width: size
    height: size
    font.family: "Material Icons"
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
