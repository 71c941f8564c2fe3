import QtQuick
import Palvio

// Behind the sign-in form: a soft gradient, a faint grid of brand-blue dots and a light wave
// along the top edge.
AuthBackdropArt {
    required property PalvioTheme theme
    dark: theme.dark
    Accessible.ignored: true
}
