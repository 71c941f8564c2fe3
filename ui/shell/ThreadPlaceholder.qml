import QtQuick
import QtQuick.Layouts
import Palvio

// Where the open conversation's thread goes. Until the thread screen exists it names the
// conversation and offers the thread's two actions, back (narrow layout) and details.
Item {
    id: thread
    required property PalvioTheme theme
    property string conversationName
    property bool hasConversation: false
    property bool showBack: false
    signal backRequested()
    signal detailsRequested()

    Rectangle {
        anchors.fill: parent
        color: thread.theme.background
    }
    EmptyState {
        anchors.centerIn: parent
        width: Math.min(parent.width, 420)
        visible: !thread.hasConversation
        theme: thread.theme
        iconName: "forum"
        title: "Pick a conversation"
        message: "Choose a chat on the left to read and answer it here."
    }
    SectionPlaceholder {
        objectName: "threadPlaceholder"
        anchors.fill: parent
        visible: thread.hasConversation
        theme: thread.theme
        title: "Conversation with " + thread.conversationName
        iconName: "forum"
        detail: "The message thread and the composer will be shown here."
        OutlinedButton {
            objectName: "threadBack"
            visible: thread.showBack
            theme: thread.theme
            text: "Back"
            onClicked: thread.backRequested()
        }
        OutlinedButton {
            objectName: "threadDetails"
            theme: thread.theme
            text: "Details"
            onClicked: thread.detailsRequested()
        }
    }
}
