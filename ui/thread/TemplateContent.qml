import QtQuick
import QtQuick.Controls.Basic
import Palvio

// The card a template or interactive message shows in its bubble: a label, the header picture,
// the carousel's cards, the body with its links and the buttons. Everything shown is worked out
// by the thread's rows; pictures that fail take no space. The card strip is a list, so a
// carousel of hundreds of cards builds only the few on screen.
Rectangle {
    id: card
    objectName: "templateContent"
    required property PalvioTheme theme
    required property ThreadScreen screen
    required property string body
    required property string styled
    required property string header
    required property var cards
    required property var buttons

    implicitWidth: 280
    implicitHeight: column.implicitHeight + 20
    radius: 12
    color: theme.alpha(theme.primary, theme.dark ? 0.14 : 0.07)
    border.width: 1
    border.color: theme.alpha(theme.primary, theme.dark ? 0.35 : 0.22)

    Column {
        id: column
        x: 10
        y: 10
        width: card.width - 20
        spacing: 8

        Row {
            objectName: "templateLabel"
            spacing: 5
            KitIcon {
                name: "dashboard"
                size: 14
                color: card.theme.primary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: "TEMPLATE MESSAGE"
                color: card.theme.primary
                font.pointSize: card.theme.points(10)
                font.weight: Font.Bold
                font.letterSpacing: 0.6
                anchors.verticalCenter: parent.verticalCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // Loading keeps its 140 pixels so the bubble does not jump; a failure gives them back.
        CachedNetworkImage {
            id: headerImage
            objectName: "templateHeaderImage"
            readonly property bool shown: card.header.length > 0 && status !== Image.Error
            visible: shown
            width: column.width
            height: shown ? 140 : 0
            url: card.header
            fillMode: Image.PreserveAspectCrop
            clip: true
            loading: Component {
                Rectangle {
                    radius: 8
                    color: card.theme.alpha(card.theme.surfaceHighest, 0.7)
                }
            }
        }

        ListView {
            id: strip
            objectName: "templateCards"
            visible: count > 0
            width: column.width
            height: visible ? 180 : 0
            orientation: ListView.Horizontal
            model: card.cards
            spacing: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // One Tab stop; Left and Right move between the cards.
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            Accessible.role: Accessible.List
            Accessible.name: count === 1 ? "1 card" : count + " cards"
            ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
            FocusRing {
                theme: card.theme
                control: strip
                radius: 10
                offset: -2
            }

            delegate: Rectangle {
                id: tile
                objectName: "templateCard"
                required property int index
                required property var modelData
                readonly property bool current: ListView.isCurrentItem && strip.activeFocus
                width: 180
                height: 180
                radius: 10
                color: card.theme.surface
                border.width: current ? 2 : 1
                border.color: current ? card.theme.primary : card.theme.outlineVariant
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.title + (modelData.body.length > 0 ? ", " + modelData.body : "")
                Accessible.selected: current

                Column {
                    x: 1
                    y: 1
                    width: parent.width - 2
                    spacing: 6
                    CachedNetworkImage {
                        id: cardImage
                        readonly property bool shown: tile.modelData.image.length > 0
                                                      && status !== Image.Error
                        visible: shown
                        width: parent.width
                        height: shown ? 75 : 0
                        url: tile.modelData.image
                        fillMode: Image.PreserveAspectCrop
                        clip: true
                    }
                    Text {
                        x: 9
                        width: parent.width - 18
                        topPadding: cardImage.shown ? 0 : 8
                        text: tile.modelData.title
                        color: card.theme.ink
                        font.pointSize: card.theme.points(13)
                        font.weight: Font.Bold
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    Text {
                        x: 9
                        width: parent.width - 18
                        text: tile.modelData.body
                        color: card.theme.inkSoft
                        font.pointSize: card.theme.points(12.5)
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
                TapHandler {
                    onTapped: strip.currentIndex = tile.index
                }
            }
        }

        Text {
            id: bodyText
            objectName: "templateBody"
            visible: card.body.length > 0
            width: column.width
            text: card.styled.length > 0 ? card.styled : card.body
            textFormat: card.styled.length > 0 ? Text.StyledText : Text.PlainText
            wrapMode: Text.Wrap
            color: card.theme.ink
            linkColor: card.theme.primary
            font.pointSize: card.theme.points(14)
            lineHeight: 1.38
            lineHeightMode: Text.ProportionalHeight
            onLinkActivated: link => MediaRules.openExternally(
                                 card.screen.linkTarget(card.body, parseInt(link)))
            HoverHandler {
                cursorShape: bodyText.hoveredLink.length > 0 ? Qt.PointingHandCursor
                                                         : Qt.ArrowCursor
            }
        }

        Flow {
            objectName: "templateButtons"
            visible: card.buttons.length > 0
            width: column.width
            spacing: 6
            Repeater {
                model: card.buttons
                delegate: Button {
                    id: action
                    objectName: "templateButton"
                    required property var modelData
                    readonly property string url: modelData.url
                    text: modelData.text
                    hoverEnabled: card.theme.hoverable
                    activeFocusOnTab: true
                    focusPolicy: Qt.StrongFocus
                    implicitHeight: 32
                    width: Math.min(implicitWidth, column.width)
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 4
                    bottomPadding: 4
                    Accessible.role: Accessible.Button
                    Accessible.name: text.length > 0 ? text : "Action"
                    Accessible.description: url.length > 0 ? "Opens " + url : ""
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    // Only http and https addresses are handed to the system; failures are
                    // ignored, and a button without an address does nothing.
                    onClicked: if (url.length > 0) MediaRules.openExternally(url)
                    contentItem: Text {
                        text: action.text
                        color: card.theme.primary
                        font.pointSize: card.theme.points(12.5)
                        font.weight: Font.DemiBold
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    background: Rectangle {
                        radius: 8
                        color: action.down ? card.theme.alpha(card.theme.primary, 0.12)
                               : action.hovered ? card.theme.alpha(card.theme.primary, 0.06)
                               : "transparent"
                        border.width: 1
                        border.color: card.theme.alpha(card.theme.primary, 0.45)
                    }
                    FocusRing { theme: card.theme; radius: 8 }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
        }
    }
}
