import QtQuick
import Palvio

// A square picture of the shared-media grid, cropped to fill; the last tile of a full grid is
// darkened and counts the pictures left out ("+2"). A picture that does not load shows a
// broken-image icon.
Item {
    id: tile
    required property PalvioTheme theme
    property string url
    property string more
    signal activated()

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: more.length > 0 ? more + " more images" : "Open image"
    Accessible.onPressAction: activated()
    Keys.onSpacePressed: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 8
        clip: true
        color: tile.theme.surfaceHighest
        CachedNetworkImage {
            anchors.fill: parent
            url: tile.url
            fillMode: Image.PreserveAspectCrop
            failed: Component {
                Item {
                    KitIcon {
                        anchors.centerIn: parent
                        name: "broken_image"
                        size: 22
                        color: tile.theme.inkSoft
                    }
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            visible: tile.more.length > 0
            color: Qt.rgba(0, 0, 0, 0.55)
            Text {
                objectName: "moreText"
                anchors.centerIn: parent
                text: tile.more
                color: "white"
                font.pointSize: tile.theme.points(16)
                font.weight: Font.Bold
            }
        }
    }
    FocusRing { theme: tile.theme; radius: 8 }
    TapHandler { onTapped: tile.activated() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
