import QtQuick
import QtQuick.Layouts
import Palvio

// The top of the inbox: the word mark, the live badge and "New message"; a greeting with the
// day's counts (folded away while the list is scrolled); the search field and the sort button.
Item {
    id: header
    required property PalvioTheme theme
    required property InboxModel model
    signal compose()
    readonly property alias searchField: search

    implicitHeight: column.implicitHeight + 12

    KitShadow { shadow: header.theme.shadow; shapeRadius: 0 }
    Rectangle {
        anchors.fill: parent
        color: header.theme.surface
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        anchors.topMargin: 6
        spacing: 4

        // In a narrow column (the wide layout's list is 340 wide) the word mark gives way,
        // shrinking with its shape kept; the badge and the button always keep their own widths.
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            // The dark artwork would vanish on the dark theme's surface.
            PalvioLogo {
                objectName: "inboxLogo"
                logoHeight: 42
                light: header.theme.dark
                // Filling, so that the layout may narrow it (a non-filling item keeps its
                // width whatever the room), but never past its natural width.
                Layout.fillWidth: true
                Layout.minimumWidth: 72
                Layout.maximumWidth: implicitWidth
                Layout.preferredHeight: logoHeight
                horizontalAlignment: Image.AlignLeft
            }
            LiveBadge {
                objectName: "inboxLive"
                Layout.minimumWidth: implicitWidth
                theme: header.theme
                connected: header.model.connected
            }
            Item { Layout.fillWidth: true }
            IconAction {
                objectName: "newMessage"
                Layout.minimumWidth: implicitWidth
                theme: header.theme
                iconName: "edit"
                tooltip: "New message"
                iconColor: header.theme.primary
                onClicked: header.compose()
            }
        }

        Item {
            id: greetingRow
            objectName: "greetingRow"
            Layout.fillWidth: true
            Layout.preferredHeight: header.model.scrolled ? 0 : greetingContent.implicitHeight
            clip: true
            opacity: header.model.scrolled ? 0 : 1
            Behavior on Layout.preferredHeight {
                NumberAnimation { duration: header.theme.headerMotion; easing.type: Easing.OutCubic }
            }
            Behavior on opacity { NumberAnimation { duration: header.theme.headerMotion } }

            RowLayout {
                id: greetingContent
                width: parent.width
                spacing: 8
                Text {
                    objectName: "greeting"
                    Layout.fillWidth: true
                    text: header.model.greetingLine
                    color: header.theme.ink
                    font.pointSize: header.theme.points(17)
                    font.weight: Font.Bold
                    font.letterSpacing: -0.3
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Rectangle {
                    objectName: "newPill"
                    Layout.minimumWidth: implicitWidth
                    visible: header.model.newPill.length > 0
                    implicitWidth: pillText.implicitWidth + 16
                    implicitHeight: pillText.implicitHeight + 6
                    radius: height / 2
                    color: header.theme.primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: header.model.newPill
                    Text {
                        id: pillText
                        anchors.centerIn: parent
                        text: header.model.newPill
                        color: header.theme.inkOnPrimary
                        font.pointSize: header.theme.points(12)
                        font.weight: Font.Bold
                    }
                }
                StatusBadge {
                    objectName: "handedBadge"
                    Layout.minimumWidth: implicitWidth
                    visible: header.model.handedBadge.length > 0
                    theme: header.theme
                    label: header.model.handedBadge
                    tone: "brand"
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SearchField {
                id: search
                objectName: "inboxSearch"
                Layout.fillWidth: true
                theme: header.theme
                hint: "Search name, number or message"
                onEdited: text => header.model.onQueryChanged(text)
            }
            SortButton {
                objectName: "sortButton"
                Layout.minimumWidth: implicitWidth
                theme: header.theme
                sort: header.model.sort
                onChosen: sort => header.model.sort = sort
            }
        }
    }
}
