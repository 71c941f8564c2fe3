#pragma once

#include "ui/palvio_app_export.h"

#include <QStringList>

namespace palvio {

// Registers the fonts built into the app (Inter for text, Noto Sans Arabic, the Material icon
// font) and makes the app's font the family list Inter, Noto Sans Arabic, Noto Color Emoji, so
// Arabic shapes and emoji are in colour. Safe to call more than once.
PALVIO_APP_EXPORT void installAppFonts();

// The text families in the order they are tried.
PALVIO_APP_EXPORT QStringList appFontFamilies();

// The family name of the icon font.
PALVIO_APP_EXPORT QString iconFontFamily();

} // namespace palvio
