import QtQuick
import QtQuick.Window

// The word mark at a given height; `light` picks the form for dark and coloured backgrounds.
// Decoded at the displayed size, so a small logo never decodes the full image.
Image {
    id: logo
    property real logoHeight: 36
    property bool light: false

    source: light ? "qrc:/palvio/assets/logo-light.png" : "qrc:/palvio/assets/logo.png"
    height: logoHeight
    width: implicitWidth > 0 && implicitHeight > 0 ? logoHeight * implicitWidth / implicitHeight
                                                   : logoHeight * 3.55
    sourceSize.height: Math.round(logoHeight * Screen.devicePixelRatio)
    fillMode: Image.PreserveAspectFit
    smooth: true
    Accessible.role: Accessible.Graphic
    Accessible.name: "PalVio"
}
