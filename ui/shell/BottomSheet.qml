import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Palvio

// A modal sheet rising from the bottom edge: surface colour, top corners of 20, a drag handle,
// and the dimming barrier of the theme. Dragging it down by a third of its height, pressing
// Escape or tapping outside closes it without a result.
Popup {
    id: sheet
    required property PalvioTheme theme
    // The share of the window's height the sheet takes.
    property real heightFactor: 0.8
    default property alias content: body.data
    // Set by whoever closes the sheet with a result; read once it is closed.
    property var result: undefined

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, 720) : 400
    height: parent ? Math.round(parent.height * heightFactor) : 400
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height + drag.offset : 0
    padding: 0
    topPadding: 0

    function finish(value) {
        result = value
        close()
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(15 / 255, 23 / 255, 42 / 255, 0x8C / 255) }

    enter: Transition {
        NumberAnimation {
            property: "opacity"; from: 0; to: 1; duration: sheet.theme.motion(180)
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "opacity"; from: 1; to: 0; duration: sheet.theme.motion(140)
        }
    }

    background: Rectangle {
        color: sheet.theme.surface
        radius: 20
        // Only the top corners are round: the bottom ones sit below the window's edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 20
            color: parent.color
        }
    }

    contentItem: Item {
        Item {
            id: handleArea
            objectName: "sheetHandle"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: 24
            Rectangle {
                anchors.centerIn: parent
                width: 32
                height: 4
                radius: 2
                color: sheet.theme.alpha(sheet.theme.inkSoft, 0.4)
            }
            DragHandler {
                id: drag
                property real offset: 0
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                onTranslationChanged: offset = Math.max(0, translation.y)
                onActiveChanged: {
                    if (!active) {
                        if (offset > sheet.height / 3)
                            sheet.close()
                        offset = 0
                    }
                }
            }
        }
        Item {
            id: body
            anchors.top: handleArea.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }
}
