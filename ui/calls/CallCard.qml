import QtQuick
import QtQuick.Layouts
import Palvio

// One call of the log: a tile with the call's direction, the caller's name, the summary with the
// date, and a button that copies the caller's number.
Panel {
    id: card
    property string name
    property string line
    property bool inbound: true
    readonly property bool holdsFocus: copyButton.activeFocus
    readonly property color tint: inbound ? Qt.rgba(0x05 / 255, 0x96 / 255, 0x69 / 255, 1)
                                          : Qt.rgba(0x25 / 255, 0x63 / 255, 0xEB / 255, 1)
    signal copyRequested()

    raised: true
    padding: 12
    accessibleName: name + ", " + (inbound ? "incoming call" : "outgoing call") + ", " + line

    RowLayout {
        width: card.width - 2 * card.padding - 2 * card.margin
        spacing: 12
        Rectangle {
            objectName: "directionTile"
            Layout.alignment: Qt.AlignVCenter
            width: 42
            height: 42
            radius: 14
            color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.12)
            KitIcon {
                anchors.centerIn: parent
                name: card.inbound ? "call_received" : "call_made"
                size: 22
                color: card.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                objectName: "callName"
                Layout.fillWidth: true
                text: card.name
                color: card.theme.ink
                font.pointSize: card.theme.points(14.5)
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
            Text {
                objectName: "callLine"
                Layout.fillWidth: true
                text: card.line
                color: card.theme.inkSoft
                font.pointSize: card.theme.points(12)
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }
        IconAction {
            id: copyButton
            objectName: "copyNumber"
            Layout.alignment: Qt.AlignVCenter
            theme: card.theme
            iconName: "content_copy"
            tooltip: "Copy number"
            Accessible.description: card.name
            onClicked: card.copyRequested()
        }
    }
}
