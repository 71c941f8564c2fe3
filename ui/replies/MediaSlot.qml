import QtQuick
import QtQuick.Layouts
import Palvio

// A box that picks a file when pressed: empty it shows an icon and its prompt; while a file is
// going up, a small spinner; with a document, a green check and "File attached"; with a picture,
// the picture itself, 130 high. Disabled while anything is uploading.
Item {
    id: slot
    required property PalvioTheme theme
    property string prompt
    property bool document: false
    // Filled, the slot shows the picture; otherwise a check and "File attached".
    property bool picture: !document
    property bool uploading: false
    property bool filled: false
    // The picture to show when filled (not for a document).
    property string image
    signal picked()

    readonly property bool showsImage: filled && picture
    implicitHeight: showsImage ? 130 : 62
    enabled: !uploading
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: filled ? (picture ? prompt + ", picture chosen" : prompt + ", File attached")
                            : prompt
    Accessible.description: uploading ? "Uploading" : ""
    Accessible.onPressAction: if (enabled) slot.picked()
    Keys.onSpacePressed: if (enabled) slot.picked()
    Keys.onReturnPressed: if (enabled) slot.picked()
    Keys.onEnterPressed: if (enabled) slot.picked()

    Rectangle {
        id: box
        anchors.fill: parent
        radius: 12
        clip: true
        color: hover.hovered && slot.enabled ? slot.theme.alpha(slot.theme.primary, 0.06)
                                              : slot.theme.fieldFill
        border.width: 1
        border.color: slot.theme.outlineVariant
        opacity: slot.enabled || slot.uploading ? 1 : 0.55

        CachedNetworkImage {
            id: picture
            anchors.fill: parent
            visible: slot.showsImage
            url: slot.showsImage ? slot.image : ""
            fillMode: Image.PreserveAspectCrop
            failed: Component {
                Item {
                    KitIcon {
                        anchors.centerIn: parent
                        name: "broken_image"
                        size: 28
                        color: slot.theme.inkSoft
                    }
                }
            }
        }

        RowLayout {
            anchors.centerIn: parent
            visible: !slot.showsImage && !slot.uploading
            spacing: 8
            KitIcon {
                name: slot.filled ? "check_circle"
                                  : slot.document ? "upload_file" : "add_photo_alternate"
                size: 22
                color: slot.filled ? slot.theme.tones["success"].text : slot.theme.primary
            }
            Text {
                text: slot.filled ? "File attached" : slot.prompt
                color: slot.filled ? slot.theme.ink : slot.theme.primary
                font.pointSize: slot.theme.points(14)
                font.weight: Font.DemiBold
            }
        }
        KitSpinner {
            anchors.centerIn: parent
            width: 22
            height: 22
            visible: slot.uploading
            color: slot.theme.primary
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: slot.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: slot.picked()
    }
    HoverHandler {
        id: hover
        enabled: slot.theme.hoverable
    }
    FocusRing { theme: slot.theme; control: slot; radius: 12 }
}
