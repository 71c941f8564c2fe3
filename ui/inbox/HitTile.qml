import QtQuick
import QtQuick.Layouts
import Palvio

// A conversation found by a word in one of its messages: a round search mark, the title and the
// matching text.
ListRow {
    id: hit
    property string hitId
    property string title
    property string subtitle
    signal opened(string conversationId)

    accessibleName: title + ", " + subtitle
    action: function() { hit.opened(hit.hitId) }

    RowLayout {
        width: hit.width - 32
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: hit.theme.alpha(hit.theme.primary, 0.12)
            KitIcon {
                anchors.centerIn: parent
                name: "search"
                size: 20
                color: hit.theme.primary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: hit.title
                color: hit.theme.ink
                font.pointSize: hit.theme.points(15)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                Layout.fillWidth: true
                text: hit.subtitle
                color: hit.theme.inkSoft
                font.pointSize: hit.theme.points(13.5)
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }
        }
    }
}
