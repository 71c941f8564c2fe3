import QtQuick
import Palvio

// The soft shadow of the rounded box it is placed in (its parent), drawn around it.
SoftShadow {
    required property shadowSpec spec

    margin: Math.ceil(spec.blur * 2 + Math.abs(spec.dy))
    x: -margin
    y: -margin
    width: parent ? parent.width + 2 * margin : 0
    height: parent ? parent.height + 2 * margin : 0
    color: spec.color
    blur: spec.blur
    dx: spec.dx
    dy: spec.dy
    z: -1
}
