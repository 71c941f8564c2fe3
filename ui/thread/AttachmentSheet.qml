import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// "Attach": what to attach, one row per kind. Choosing a row closes the sheet with its kind as
// the result ("camera", "gallery", "document", "location", "payment"); closing it otherwise
// gives none. Every kind is offered; only the camera row is disabled, with a word why, on a
// machine without a camera.
BottomSheet {
    id: sheet
    property bool cameraAvailable: true

    dialogWidth: 440
    // As tall as its rows, within the window.
    height: !parent ? 400 : Math.min(content.implicitHeight + (dialog ? 40 : 48),
                                     parent.height - (dialog ? 96 : 48))
    onOpened: {
        result = undefined
        rows.itemAt(cameraAvailable ? 0 : 1).forceActiveFocus()
    }

    readonly property var kinds: [
        { kind: "camera", label: "Camera", hint: "Take a photo now", icon: "photo_camera" },
        { kind: "gallery", label: "Photo", hint: "From the library", icon: "photo_library" },
        { kind: "document", label: "Document", hint: "PDF, spreadsheet, anything",
          icon: "description" },
        { kind: "location", label: "Location", hint: "Share where you are", icon: "location_on" },
        { kind: "payment", label: "Payment Link", hint: "Generate AmwalPay checkout card",
          icon: "payment" }
    ]

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 2

        Text {
            objectName: "attachTitle"
            Layout.leftMargin: 24
            Layout.bottomMargin: 8
            Layout.topMargin: sheet.dialog ? 4 : 0
            text: "Attach"
            color: sheet.theme.ink
            font.pointSize: sheet.theme.points(17)
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Repeater {
            id: rows
            model: sheet.kinds
            ItemDelegate {
                id: row
                required property var modelData
                required property int index
                readonly property bool offered: modelData.kind !== "camera" || sheet.cameraAvailable
                readonly property string hintText: offered ? modelData.hint : "No camera was found"
                objectName: "attach_" + modelData.kind
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                implicitHeight: 64
                enabled: offered
                hoverEnabled: sheet.theme.hoverable
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.description: hintText
                Accessible.onPressAction: if (enabled) clicked()
                Keys.onReturnPressed: if (enabled) clicked()
                Keys.onEnterPressed: if (enabled) clicked()
                // Arrows move between the rows as well as Tab.
                Keys.onDownPressed: rows.step(index, 1)
                Keys.onUpPressed: rows.step(index, -1)
                onClicked: sheet.finish(modelData.kind)

                background: Rectangle {
                    radius: 12
                    color: row.down ? sheet.theme.alpha(sheet.theme.ink, 0.08)
                           : row.hovered ? sheet.theme.alpha(sheet.theme.ink, 0.04)
                           : "transparent"
                    FocusRing { theme: sheet.theme; control: row; radius: 12; offset: -2 }
                }
                contentItem: RowLayout {
                    spacing: 14
                    opacity: row.offered ? 1 : 0.5
                    Rectangle {
                        Layout.preferredWidth: 44
                        Layout.preferredHeight: 44
                        radius: 14
                        color: sheet.theme.alpha(sheet.theme.primary, 0.12)
                        KitIcon {
                            anchors.centerIn: parent
                            name: row.offered ? row.modelData.icon : "no_photography"
                            size: 22
                            color: sheet.theme.primary
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: row.modelData.label
                            color: sheet.theme.ink
                            font.pointSize: sheet.theme.points(15)
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "attachHint"
                            Layout.fillWidth: true
                            text: row.hintText
                            color: sheet.theme.inkSoft
                            font.pointSize: sheet.theme.points(12)
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            function step(from, by) {
                for (let i = from + by; i >= 0 && i < count; i += by) {
                    if (itemAt(i).enabled) {
                        itemAt(i).forceActiveFocus(Qt.TabFocusReason)
                        return
                    }
                }
            }
        }
    }
}
