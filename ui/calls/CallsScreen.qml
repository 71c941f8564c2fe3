import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Palvio

// The calls section: whether calling is switched on for the business number, then the recent
// calls, newest first as the service sends them. Loads each time it is shown; F5, the header's
// refresh and pulling the list down load again, with placeholders while the load runs.
Item {
    id: screen
    required property PalvioTheme theme
    property Session session
    readonly property CallsScreenModel model: calls

    CallsScreenModel {
        id: calls
        session: screen.session
    }

    Clipboard { id: clipboard }

    Shortcut {
        // F5 alone: on this desktop the standard Refresh is F5 too, and the same key twice in one
        // shortcut is ambiguous and never fires.
        sequence: "F5"
        context: Qt.WindowShortcut
        // Not while a call covers the screen.
        enabled: screen.visible
        onActivated: calls.load()
    }

    Rectangle {
        anchors.fill: parent
        color: screen.theme.background
    }

    Column {
        objectName: "callsSkeletons"
        anchors.fill: parent
        anchors.margins: 16
        visible: calls.loading
        Repeater {
            model: 5
            Item {
                width: parent.width
                height: 72 + 8
                Skeleton { theme: screen.theme; blockHeight: 72; radius: 20 }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: !calls.loading

        PageHeader {
            objectName: "callsHeader"
            Layout.fillWidth: true
            theme: screen.theme
            title: "Calls"
            subtitle: "Incoming WhatsApp calls"
            actionIcon: "refresh"
            actionTooltip: "Refresh"
            action: function() { calls.load() }
        }

        ListView {
            id: callList
            objectName: "callList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            leftMargin: 16
            rightMargin: 16
            topMargin: 8
            bottomMargin: 16
            clip: true
            model: calls.calls
            spacing: 8
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: if (contentY - originY < -72) calls.load()
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: "Calls"

            header: Item {
                width: callList.width - callList.leftMargin - callList.rightMargin
                height: statusCard.height + 16
                CallingStatusCard {
                    id: statusCard
                    objectName: "callingStatus"
                    width: parent.width
                    theme: screen.theme
                    switchedOn: calls.callingEnabled
                    title: calls.statusTitle
                    text: calls.statusText
                }
            }

            footer: Item {
                width: callList.width - callList.leftMargin - callList.rightMargin
                height: calls.calls.length === 0 ? noCalls.implicitHeight + 60 : 0
                visible: calls.calls.length === 0
                EmptyState {
                    id: noCalls
                    objectName: "noCalls"
                    raised: true
                    y: 60
                    width: parent.width
                    theme: screen.theme
                    iconName: "phone_missed"
                    title: "No calls yet"
                    message: "Incoming WhatsApp calls will be listed here as they happen."
                }
            }

            delegate: CallCard {
                required property var modelData
                required property int index
                objectName: "callCard_" + index
                width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
                theme: screen.theme
                name: modelData.name
                line: modelData.line
                inbound: modelData.inbound
                onCopyRequested: calls.copyNumber(index)
                // A copy button the keyboard reaches scrolls into sight.
                onHoldsFocusChanged: if (holdsFocus)
                    ListView.view.positionViewAtIndex(index, ListView.Contain)
            }
        }
    }

    // The screen's plain notice.
    PlainNotice {
        objectName: "callsNotice"
        theme: screen.theme
        message: calls.notice
        // Shown for as long as the screen's model holds the notice.
        shown: message.length > 0
        anchors.bottomMargin: 24 + screen.theme.notices.bottomInset
    }
}
