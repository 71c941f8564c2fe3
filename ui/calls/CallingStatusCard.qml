import QtQuick
import QtQuick.Layouts
import Palvio

// Whether customers can call the business number: a primary-tinted card when calling is
// switched on, a grey one with the reason when it is not.
Rectangle {
    id: card
    required property PalvioTheme theme
    property bool switchedOn: false
    property string title
    property string text

    implicitHeight: row.implicitHeight + 32
    radius: 20
    color: switchedOn ? theme.alpha(theme.primary, 0.08) : theme.surfaceHighest
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ". " + text

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 14
        Rectangle {
            Layout.alignment: Qt.AlignTop
            width: 42
            height: 42
            radius: 14
            color: card.switchedOn ? card.theme.alpha(card.theme.primary, 0.14)
                                : card.theme.alpha(card.theme.ink, 0.07)
            KitIcon {
                objectName: "callingStatusIcon"
                anchors.centerIn: parent
                name: card.switchedOn ? "phone_in_talk" : "phone_disabled"
                size: 22
                color: card.switchedOn ? card.theme.primary : card.theme.inkSoft
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                objectName: "callingStatusTitle"
                Layout.fillWidth: true
                text: card.title
                color: card.theme.ink
                font.pointSize: card.theme.points(15)
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
            Text {
                objectName: "callingStatusText"
                Layout.fillWidth: true
                text: card.text
                color: card.theme.inkSoft
                font.pointSize: card.theme.points(13)
                lineHeight: 1.25
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
        }
    }
}
