import QtQuick
import Palvio

// The soft shadow of the rounded box it is placed in (its parent), drawn around it.
SoftShadow {
    required property shadowStyle shadow

    margin: Math.ceil(shadow.blur * 2 + Math.abs(shadow.dy))
    x: -margin
    y: -margin
    width: parent ? parent.width + 2 * margin : 0
    height: parent ? parent.height + 2 * margin : 0
    color: shadow.color
    blur: shadow.blur
    dx: shadow.dx
    dy: shadow.dy
    z: -1
}
