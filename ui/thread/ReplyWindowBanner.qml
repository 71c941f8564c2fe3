import QtQuick
import QtQuick.Layouts
import Palvio

// Under the messages when WhatsApp's 24-hour reply window has closed: a typed reply would not
// be delivered, a template would.
Rectangle {
    id: banner
    required property PalvioTheme theme
    signal templateRequested()

    implicitHeight: row.implicitHeight + 16
    color: theme.tones.pending.background
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message.text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 10
        spacing: 10
        KitIcon {
            name: "lock_clock"
            size: 20
            color: banner.theme.tones.pending.iconColor
        }
        Text {
            id: message
            objectName: "replyWindowText"
            Layout.fillWidth: true
            text: "More than 24 hours since they wrote. A typed reply will not be delivered."
            color: banner.theme.tones.pending.text
            font.pointSize: banner.theme.points(13)
            wrapMode: Text.Wrap
        }
        OutlinedButton {
            objectName: "sendTemplate"
            theme: banner.theme
            text: "Send a template"
            onClicked: banner.templateRequested()
        }
    }
}
