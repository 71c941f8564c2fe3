#pragma once

#include <QStringList>

namespace palvio {

// Registers the fonts built into the app (Inter for text, Noto Sans Arabic, the Material icon
// font) and makes the app's font the family list Inter, Noto Sans Arabic, Noto Color Emoji, so
// Arabic shapes and emoji are in colour. Safe to call more than once.
void installAppFonts();

// The text families in the order they are tried.
QStringList appFontFamilies();

// The family name of the icon font.
QString iconFontFamily();

// How much larger the desktop asks text to be than at 96 dots an inch: the font settings'
// scaling factor (1.5 when the desktop's text is at 150 %). Never below 1, at most 2.
qreal desktopTextScale();

// The point size that draws text `px` logical pixels high at the desktop's text scale.
qreal scaledPoints(qreal px);

} // namespace palvio
