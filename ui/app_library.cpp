// The app library has no code of its own: it is the screens' static library linked whole, so
// that every type of the "Palvio" QML module and every resource is in it. This file only gives
// the library its one source.
