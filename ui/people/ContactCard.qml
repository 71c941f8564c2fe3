import QtQuick
import QtQuick.Layouts
import Palvio

// One contact: letter avatar, name, phone and email, up to three labels, and whether WhatsApp
// may reach them. The list is the Tab stop; its current card takes the focus and the ring. A right
// click asks for the card's menu.
Panel {
    id: card
    required property string name
    required property string detail
    required property string letter
    required property bool whatsappOptIn
    required property var firstTags
    required property var subscriber
    signal tapped(var subscriber)

    raised: true
    margin: 4
    padding: 14
    accessibleName: name + ", " + detail + (whatsappOptIn ? ", WhatsApp" : ", No WhatsApp")
    action: function() { card.tapped(card.subscriber) }
    tabStop: false
    hasMenu: true

    RowLayout {
        width: card.width - 2 * card.padding - 2 * card.margin
        spacing: 12
        Avatar {
            Layout.alignment: Qt.AlignTop
            theme: card.theme
            name: card.name
            initials: card.letter
            wash: true
            size: 42
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                objectName: "contactName"
                Layout.fillWidth: true
                text: card.name
                color: card.theme.ink
                font.pointSize: card.theme.points(14.5)
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                Layout.fillWidth: true
                text: card.detail
                color: card.theme.inkSoft
                font.pixelSize: 12
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Flow {
                objectName: "contactTags"
                Layout.fillWidth: true
                Layout.topMargin: 3
                visible: card.firstTags.length > 0
                spacing: 4
                Repeater {
                    model: card.firstTags
                    StatusBadge {
                        required property string modelData
                        theme: card.theme
                        label: modelData
                        accent: "#2563EB"
                    }
                }
            }
        }
        StatusBadge {
            objectName: "whatsappBadge"
            theme: card.theme
            Layout.alignment: Qt.AlignTop
            label: card.whatsappOptIn ? "WhatsApp" : "No WhatsApp"
            icon: card.whatsappOptIn ? "check_circle" : "block"
            accent: card.whatsappOptIn ? "#059669" : card.theme.inkSoft
        }
    }
}
