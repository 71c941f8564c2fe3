import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// The thread's header: back (narrow layout), the customer and who is answering (opens the
// details), and the three actions.
Rectangle {
    id: header
    required property PalvioTheme theme
    required property ThreadScreen screen
    property bool showBack: false
    signal backRequested()
    signal detailsRequested()
    signal searchRequested()
    signal copyRequested()

    implicitHeight: 64
    color: theme.surface

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: header.theme.alpha(header.theme.outlineVariant, 0.6)
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: header.showBack ? 4 : 12
        anchors.rightMargin: 8
        spacing: 4

        IconAction {
            objectName: "threadBack"
            visible: header.showBack
            theme: header.theme
            iconName: "arrow_back"
            tooltip: "Back"
            onClicked: header.backRequested()
        }

        AbstractButton {
            id: who
            objectName: "threadWho"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            hoverEnabled: header.theme.hoverable
            Accessible.role: Accessible.Button
            Accessible.name: header.screen.title + ", " + header.screen.answering + ". Details"
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: header.detailsRequested()

            FocusRing { theme: header.theme; radius: 10; offset: -1 }
            background: Rectangle {
                radius: 10
                color: who.hovered ? header.theme.alpha(header.theme.ink, 0.04) : "transparent"
            }
            contentItem: RowLayout {
                spacing: 10
                Avatar {
                    Layout.leftMargin: 4
                    theme: header.theme
                    name: header.screen.title
                    initials: header.screen.initials
                    size: 40
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    // The name, then the phone in a lighter style: two texts, so that an
                    // Arabic name does not turn the number around.
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        // The name keeps its room first; the number gives way.
                        Text {
                            objectName: "threadTitle"
                            // Whole pixels: the layout rounds a width down, and a name cut
                            // by a quarter pixel would end in an ellipsis.
                            Layout.fillWidth: true
                            Layout.preferredWidth: Math.ceil(implicitWidth)
                            Layout.maximumWidth: Math.ceil(implicitWidth)
                            Layout.minimumWidth: Math.min(Math.ceil(implicitWidth), 96)
                            text: header.screen.title
                            color: header.theme.ink
                            font.pointSize: header.theme.points(15.5)
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            id: phone
                            objectName: "threadPhone"
                            // Nothing preferred: the layout gives it only what the name
                            // leaves over.
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            Layout.preferredWidth: 0
                            visible: header.screen.phoneText.length > 0
                            text: header.screen.phoneText
                            color: header.theme.inkSoft
                            font.pointSize: header.theme.points(14)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    RowLayout {
                        spacing: 4
                        KitIcon {
                            name: header.screen.botActive ? "smart_toy" : "person"
                            size: 14
                            color: header.screen.botActive ? header.theme.primary : header.theme.inkSoft
                        }
                        Text {
                            objectName: "threadAnswering"
                            text: header.screen.answering
                            color: header.theme.inkSoft
                            font.pointSize: header.theme.points(12.5)
                        }
                    }
                }
            }
        }

        IconAction {
            objectName: "threadSearch"
            theme: header.theme
            iconName: "search"
            tooltip: "Search in conversation"
            onClicked: header.searchRequested()
        }
        IconAction {
            objectName: "threadCopyNumber"
            theme: header.theme
            iconName: "content_copy"
            tooltip: "Copy number"
            enabled: header.screen.phone.length > 0
            onClicked: header.copyRequested()
        }
        IconAction {
            objectName: "threadDetails"
            theme: header.theme
            iconName: "info"
            tooltip: "Details"
            onClicked: header.detailsRequested()
        }
    }
}
