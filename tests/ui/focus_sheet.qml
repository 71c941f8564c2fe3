import QtQuick
import Palvio

// A button, an icon action, filter pills and a list of conversation tiles, for the focus test:
// keyboard focus, hover and tooltips in both themes.
Window {
    id: window
    property bool dark
    property bool still: true
    property int pressed: 0
    property alias theme: kit
    color: kit.background

    PalvioTheme { id: kit; dark: window.dark; stillness: window.still }

    Column {
        x: 24
        y: 40
        width: parent.width - 48
        spacing: 18

        Row {
            spacing: 12
            FilledButton { objectName: "filled"; theme: kit; text: "Confirm"; onClicked: window.pressed++ }
            OutlinedButton { objectName: "outlined"; theme: kit; text: "Details"; onClicked: window.pressed++ }
            IconAction {
                objectName: "iconAction"
                anchors.verticalCenter: parent.verticalCenter
                theme: kit
                iconName: "refresh"
                tooltip: "Refresh the list"
                onClicked: window.pressed++
            }
        }
        Row {
            spacing: 8
            FilterPill { objectName: "pill"; theme: kit; label: "Unread"; count: 5; onTapped: window.pressed++ }
            FilterPill { objectName: "selectedPill"; theme: kit; label: "All"; count: 24; selected: true }
        }
        Rectangle {
            width: parent.width
            height: 190
            color: kit.surface
            ListView {
                id: tiles
                objectName: "tiles"
                anchors.fill: parent
                anchors.margins: 8
                activeFocusOnTab: true
                model: ListModel {
                    ListElement {
                        conversationId: "cv-1"; title: "Maryam Al Kindi"; phoneText: "+968 9123 4567"
                        preview: "Is the desert tour on Friday?"; previewRtl: false; stamp: "09:41"
                        unreadCount: 2; countText: "2"; botActive: false; selected: false
                        name: "Maryam Al Kindi"
                    }
                    ListElement {
                        conversationId: "cv-2"; title: "Salim Al Harthy"; phoneText: "+968 9876 5432"
                        preview: "Thanks, see you at the hotel"; previewRtl: false; stamp: "Yesterday"
                        unreadCount: 0; countText: ""; botActive: true; selected: false
                        name: "Salim Al Harthy"
                    }
                }
                delegate: ConversationTile {
                    width: ListView.view.width
                    theme: kit
                    onOpened: window.pressed++
                }
            }
        }
    }
}
