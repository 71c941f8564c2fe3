import QtQuick
import QtQuick.Window

// The square brand mark at a given width, decoded at the displayed size.
Image {
    property real size: 74

    source: "qrc:/palvio/assets/mark.png"
    width: size
    height: size
    sourceSize.width: Math.round(size * Screen.devicePixelRatio)
    fillMode: Image.PreserveAspectFit
    smooth: true
    Accessible.role: Accessible.Graphic
    Accessible.name: "PalVio"
}
