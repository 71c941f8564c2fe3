import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Palvio

// The full-window picture viewer: black, a close button and "Open original" at the top, the
// picture fitted in the middle, which can be panned and zoomed up to four times.
Popup {
    id: box
    required property PalvioTheme theme
    property string url
    readonly property PanZoom panZoom: zoom

    function show(address) {
        url = address
        zoom.reset()
        open()
    }

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: "black"; visible: !box.theme.covered }
    T.Overlay.modal: Rectangle { color: "black" }

    PanZoom {
        id: zoom
        viewport: Qt.size(stage.width, stage.height)
        fitted: Qt.size(picture.paintedWidth, picture.paintedHeight)
    }

    contentItem: Item {
        visible: !box.theme.covered
        Accessible.role: Accessible.Dialog
        Accessible.name: "Picture"
        Item {
            id: stage
            objectName: "lightboxStage"
            anchors.fill: parent
            clip: true

            CachedNetworkImage {
                id: picture
                objectName: "lightboxPicture"
                width: stage.width
                height: stage.height
                url: box.url
                fillMode: Image.PreserveAspectFit
                scale: zoom.scale
                x: zoom.offsetX
                y: zoom.offsetY
                transformOrigin: Item.Center
            }
            KitSpinner {
                objectName: "lightboxSpinner"
                anchors.centerIn: parent
                visible: picture.status === Image.Loading
                color: "white"
            }
            KitIcon {
                objectName: "lightboxBroken"
                anchors.centerIn: parent
                visible: picture.status === Image.Error
                name: "broken_image"
                size: 64
                color: Qt.rgba(1, 1, 1, 0.54)
            }

            WheelHandler {
                objectName: "lightboxWheel"
                target: null
                onWheel: event => zoom.wheel(event.angleDelta.y, Qt.point(event.x, event.y))
            }
            PinchHandler {
                id: pinch
                target: null
                property real last: 1
                onActiveChanged: last = 1
                onActiveScaleChanged: {
                    zoom.zoomBy(activeScale / last, centroid.position)
                    last = activeScale
                }
            }
            DragHandler {
                id: drag
                target: null
                property point last: Qt.point(0, 0)
                onActiveChanged: last = Qt.point(0, 0)
                onTranslationChanged: {
                    zoom.pan(translation.x - last.x, translation.y - last.y)
                    last = Qt.point(translation.x, translation.y)
                }
            }
        }

        Row {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 8
            layoutDirection: Qt.LeftToRight
            IconAction {
                objectName: "lightboxClose"
                theme: box.theme
                iconName: "close"
                tooltip: "Close"
                iconColor: "white"
                onClicked: box.close()
            }
        }
        IconAction {
            objectName: "lightboxOpen"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            theme: box.theme
            iconName: "open_in_new"
            tooltip: "Open original"
            iconColor: "white"
            // Opening may fail; nothing is said about it.
            onClicked: MediaRules.openExternally(box.url)
        }
    }
}
