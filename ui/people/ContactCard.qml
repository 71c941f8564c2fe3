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
    margin: 2
    padding: 14
    verticalPadding: 5
    accessibleName: name + ", " + detail + (whatsappOptIn ? ", WhatsApp" : ", No WhatsApp")
    action: function() { card.tapped(card.subscriber) }
    tabStop: false
    hasMenu: true

    RowLayout {
        width: card.width - 2 * card.padding - 2 * card.margin
        spacing: 12
        Avatar {
            Layout.alignment: Qt.AlignVCenter
            theme: card.theme
            name: card.name
            initials: card.letter
            wash: true
            size: 42
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            // The labels sit beside the name, so that a card is two lines high.
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "contactName"
                    Layout.fillWidth: tags.count === 0
                    Layout.maximumWidth: implicitWidth
                    Layout.minimumWidth: Math.min(implicitWidth, 80)
                    text: card.name
                    color: card.theme.ink
                    font.pointSize: card.theme.points(14.5)
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Row {
                    objectName: "contactTags"
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    visible: card.firstTags.length > 0
                    spacing: 4
                    clip: true
                    Repeater {
                        id: tags
                        model: card.firstTags
                        StatusBadge {
                            required property string modelData
                            theme: card.theme
                            label: modelData
                            accent: "#2563EB"
                        }
                    }
                }
                Item {
                    Layout.fillWidth: true
                    visible: tags.count === 0
                }
            }
            Text {
                Layout.fillWidth: true
                text: card.detail
                color: card.theme.inkSoft
                font.pointSize: card.theme.points(12)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        StatusBadge {
            objectName: "whatsappBadge"
            theme: card.theme
            Layout.alignment: Qt.AlignVCenter
            label: card.whatsappOptIn ? "WhatsApp" : "No WhatsApp"
            icon: card.whatsappOptIn ? "check_circle" : "block"
            accent: card.whatsappOptIn ? "#059669" : card.theme.inkSoft
        }
    }
}
