import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Palvio

// A modal sheet over the dimming barrier of the theme, in the surface colour. On a narrow
// window it rises from the bottom edge with top corners of 20 and a drag handle; dragging it down
// by a third of its height, pressing Escape or tapping outside closes it without a result. On a
// window 900 wide or more it is a centred dialog with the same content instead: all corners
// round, no handle, the window's shadow and a close button; only Escape or its buttons close
// it, so a stray click beside it never throws away what was typed.
Popup {
    id: sheet
    required property PalvioTheme theme
    // The share of the window's height the sheet takes.
    property real heightFactor: 0.8
    // The dialog's width on a wide window.
    property real dialogWidth: 560
    default property alias content: body.data
    // Set by whoever closes the sheet with a result; read once it is closed.
    property var result: undefined
    readonly property bool dialog: parent !== null && parent.width >= 900

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: dialog ? Popup.CloseOnEscape : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: !parent ? 400 : dialog ? Math.min(parent.width - 96, dialogWidth)
                                  : Math.min(parent.width, 720)
    height: !parent ? 400 : dialog ? Math.min(Math.round(parent.height * heightFactor),
                                              parent.height - 96)
                                   : Math.round(parent.height * heightFactor)
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: !parent ? 0 : dialog ? Math.round((parent.height - height) / 2)
                            : parent.height - height + drag.offset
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
        objectName: "sheetBackground"
        visible: !sheet.theme.covered
        color: sheet.theme.surface
        radius: 20
        KitShadow {
            visible: sheet.dialog
            shadow: sheet.theme.lift
            shapeRadius: 20
        }
        // As a sheet only the top corners are round: the bottom ones sit below the window's edge.
        Rectangle {
            visible: !sheet.dialog
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 20
            color: parent.color
        }
    }

    contentItem: Item {
        // Under a call the sheet keeps its content but shows and reads out none of it.
        visible: !sheet.theme.covered
        Item {
            id: handleArea
            objectName: "sheetHandle"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: sheet.dialog ? 20 : 24
            visible: !sheet.dialog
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
                enabled: !sheet.dialog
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
        // A dialog does not close on a click beside it, so it has its own close button.
        IconAction {
            objectName: "sheetClose"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            z: 1
            visible: sheet.dialog
            theme: sheet.theme
            iconName: "close"
            tooltip: "Close"
            onClicked: sheet.close()
        }
    }
}
