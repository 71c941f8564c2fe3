import QtQuick
import Palvio

// Text in one step of the type scale (pageTitle, section, body, secondary, label).
Text {
    required property PalvioTheme theme
    // One of the theme's type styles, for example `theme.section`.
    required property typeStyle textStyle

    color: textStyle.color
    font.pointSize: theme.points(textStyle.size)
    font.weight: textStyle.weight
    font.letterSpacing: textStyle.letterSpacing
    lineHeight: textStyle.lineHeight
    lineHeightMode: Text.ProportionalHeight
    wrapMode: Text.Wrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
