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

} // namespace palvio
