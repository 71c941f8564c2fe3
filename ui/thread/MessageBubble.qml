import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// One message of the thread: the day label above it when it begins a day, then the bubble at
// the sender's side with its media, text, translation, time and delivery state. A focus scope:
// a template's buttons and card strip take the focus inside it, and the row holding them
// becomes the list's current one, which the list then gives the focus without taking it from
// them.
FocusScope {
    id: row
    required property PalvioTheme theme
    required property ThreadScreen screen
    required property int index
    required property string messageId
    required property string content
    required property string kind
    required property string status
    required property string translation
    required property string reason
    required property bool local
    required property bool outgoing
    required property bool bot
    required property bool failed
    required property bool showDay
    required property string dayLabel
    required property string timeText
    required property bool rtl
    required property bool translationRtl
    required property string styled
    required property bool canTranslate
    required property bool menuTranslate
    required property string mediaKind
    required property string mediaAddress
    required property string statusIcon
    required property string statusLine
    required property bool translating
    required property string dateLine
    required property string senderLine
    required property string accessibleText
    required property bool isTemplate
    required property string templateBody
    required property string templateStyled
    required property string templateHeader
    required property var templateCards
    required property var templateButtons
    // The list's current row; the list gives it the focus, which the keyboard rings.
    property bool current: false
    signal menuRequested(Item item, point position)
    signal pictureOpened(string url)

    readonly property real maxWidth: Math.min(460, width * 0.82)
    readonly property real innerMax: maxWidth - 24
    readonly property color fill: failed ? Qt.tint(theme.background, theme.alpha(theme.error, theme.dark ? 0.28 : 0.14))
                                  : outgoing ? Qt.tint(theme.background, theme.alpha(theme.primary, theme.dark ? 0.18 : 0.10))
                                  : theme.surface

    implicitHeight: column.implicitHeight + 6
    onActiveFocusChanged: {
        if (activeFocus && ListView.view && ListView.view.currentIndex !== index)
            ListView.view.currentIndex = index
    }
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleText
    Accessible.selected: current

    Column {
        id: column
        width: parent.width
        spacing: 4

        Item {
            objectName: "dayLabel"
            visible: row.showDay
            width: parent.width
            height: visible ? 36 : 0
            Rectangle {
                anchors.centerIn: parent
                width: dayText.implicitWidth + 20
                height: dayText.implicitHeight + 8
                radius: height / 2
                color: row.theme.alpha(row.theme.surfaceHighest, 0.9)
                Text {
                    id: dayText
                    anchors.centerIn: parent
                    text: row.dayLabel
                    color: row.theme.inkSoft
                    font.pointSize: row.theme.points(12)
                    font.weight: Font.Medium
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
        }

        Item {
            width: parent.width
            height: bubble.height

            Rectangle {
                id: bubble
                objectName: "bubble"
                x: row.outgoing ? parent.width - width - 12 : 12
                width: Math.min(row.maxWidth, Math.max(body.implicitWidth, 64) + 24)
                height: body.implicitHeight + 20
                radius: 16
                color: row.fill
                FocusRing {
                    theme: row.theme
                    control: row
                    radius: 16
                }

                // The corner at the sender's side, below, is nearly square.
                Rectangle {
                    x: row.outgoing ? parent.width - width : 0
                    anchors.bottom: parent.bottom
                    width: 16
                    height: 16
                    radius: 4
                    color: row.fill
                    border.width: 0
                }

                ColumnLayout {
                    id: body
                    x: 12
                    y: 10
                    width: bubble.width - 24
                    spacing: 0

                    Loader {
                        id: media
                        objectName: "bubbleMedia"
                        // A template shows its media as its header picture.
                        active: row.mediaKind.length > 0 && !row.isTemplate
                        visible: active
                        Layout.bottomMargin: row.content.length > 0 ? 6 : 0
                        sourceComponent: row.mediaKind === "image" ? pictureMedia
                                       : row.mediaKind === "audio" ? audioMedia
                                       : row.mediaKind === "video" ? videoMedia
                                       : row.mediaKind === "document" ? documentMedia
                                       : unsavedMedia
                    }

                    Text {
                        id: bodyText
                        objectName: "bubbleText"
                        visible: row.content.length > 0 && !row.isTemplate
                        Layout.preferredWidth: Math.min(implicitWidth, row.innerMax)
                        Layout.alignment: row.rtl ? Qt.AlignRight : Qt.AlignLeft
                        text: row.styled.length > 0 ? row.styled : row.content
                        textFormat: row.styled.length > 0 ? Text.StyledText : Text.PlainText
                        horizontalAlignment: row.rtl ? Text.AlignRight : Text.AlignLeft
                        LayoutMirroring.enabled: row.rtl
                        wrapMode: Text.Wrap
                        color: row.theme.ink
                        linkColor: row.theme.primary
                        font.pointSize: row.theme.points(15)
                        lineHeight: 1.42
                        lineHeightMode: Text.ProportionalHeight
                        onLinkActivated: link => MediaRules.openExternally(
                                             row.screen.linkTarget(row.content, parseInt(link)))
                        HoverHandler {
                            cursorShape: bodyText.hoveredLink.length > 0 ? Qt.PointingHandCursor
                                                                     : Qt.ArrowCursor
                        }
                    }

                    Loader {
                        objectName: "bubbleTemplate"
                        active: row.isTemplate
                        visible: active
                        Layout.preferredWidth: Math.min(280, row.innerMax)
                        sourceComponent: TemplateContent {
                            theme: row.theme
                            screen: row.screen
                            body: row.templateBody
                            styled: row.templateStyled
                            header: row.templateHeader
                            cards: row.templateCards
                            buttons: row.templateButtons
                        }
                    }

                    // The translation under the text, behind a thin rule at its leading side.
                    Item {
                        objectName: "bubbleTranslation"
                        visible: row.translation.length > 0
                        Layout.topMargin: 6
                        Layout.preferredWidth: Math.min(translated.implicitWidth + 10, row.innerMax)
                        Layout.alignment: row.translationRtl ? Qt.AlignRight : Qt.AlignLeft
                        implicitHeight: translated.implicitHeight
                        Rectangle {
                            x: row.translationRtl ? parent.width - 2 : 0
                            width: 2
                            height: parent.height
                            color: row.theme.primary
                        }
                        Text {
                            id: translated
                            x: row.translationRtl ? 0 : 10
                            width: parent.width - 10
                            text: row.translation
                            horizontalAlignment: row.translationRtl ? Text.AlignRight : Text.AlignLeft
                            wrapMode: Text.Wrap
                            color: row.theme.ink
                            font.pointSize: row.theme.points(14)
                            font.italic: true
                        }
                    }

                    RowLayout {
                        objectName: "bubbleFooter"
                        Layout.alignment: Qt.AlignRight
                        Layout.topMargin: 4
                        spacing: 4
                        KitIcon {
                            visible: row.bot
                            name: "smart_toy"
                            size: 13
                            color: row.theme.inkSoft
                        }
                        Text {
                            text: row.timeText
                            color: row.theme.inkSoft
                            font.pointSize: row.theme.points(11.5)
                        }
                        KitIcon {
                            objectName: "statusIcon"
                            visible: row.statusIcon.length > 0
                            name: row.statusIcon
                            size: 14
                            color: row.failed ? row.theme.errorInk : row.theme.inkSoft
                        }
                        AbstractButton {
                            id: translateLink
                            objectName: "translateLink"
                            visible: row.canTranslate
                            hoverEnabled: row.theme.hoverable
                            focusPolicy: Qt.NoFocus
                            Accessible.role: Accessible.Button
                            Accessible.name: row.translation.length > 0 ? "Hide translation"
                                                                        : "Translate"
                            Accessible.onPressAction: clicked()
                            onClicked: row.screen.toggleTranslation(row.messageId)
                            contentItem: RowLayout {
                                spacing: 2
                                KitIcon {
                                    name: "translate"
                                    size: 13
                                    color: row.theme.primary
                                }
                                Text {
                                    text: row.translation.length > 0 ? "Hide" : "Translate"
                                    color: row.translation.length > 0 ? row.theme.primary
                                                                      : row.theme.inkSoft
                                    font.pointSize: row.theme.points(11.5)
                                    font.weight: row.translation.length > 0 ? Font.Bold : Font.Medium
                                    font.underline: translateLink.hovered
                                }
                            }
                            background: null
                            HoverHandler { cursorShape: Qt.PointingHandCursor }
                        }
                    }
                }
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: (point, button) => row.menuRequested(row, row.mapFromItem(bubble.parent, point.position))
            }
            TapHandler {
                acceptedButtons: Qt.LeftButton
                onLongPressed: row.menuRequested(row, row.mapFromItem(bubble.parent, point.position))
            }
        }

        // Under the bubble: why it is not delivered, or that its translation is on its way.
        Row {
            objectName: "bubbleState"
            visible: row.statusLine.length > 0 || row.translating
            x: row.outgoing ? parent.width - width - 14 : 14
            spacing: 6
            KitSpinner {
                visible: row.translating
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 12
                implicitHeight: 12
                stroke: 1.5
                color: row.theme.primary
            }
            Text {
                objectName: "bubbleStateText"
                text: row.translating ? "Translating"
                      : row.failed && row.reason.length > 0 ? row.statusLine + " · " + row.reason
                      : row.statusLine
                color: row.failed ? row.theme.errorInk : row.theme.inkSoft
                font.pointSize: row.theme.points(11.5)
                font.weight: row.failed ? Font.Medium : Font.Normal
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Component {
        id: pictureMedia
        Item {
            implicitWidth: 240
            implicitHeight: picture.status === Image.Error ? brokenNote.implicitHeight : 180
            CachedNetworkImage {
                id: picture
                anchors.fill: parent
                visible: status !== Image.Error
                url: row.mediaAddress
                fillMode: Image.PreserveAspectCrop
                clip: true
                loading: Component {
                    Rectangle {
                        color: row.theme.alpha(row.theme.surfaceHighest, 0.7)
                        radius: 10
                        KitSpinner {
                            anchors.centerIn: parent
                            implicitWidth: 24
                            implicitHeight: 24
                            color: row.theme.primary
                        }
                    }
                }
            }
            MediaNote {
                id: brokenNote
                visible: picture.status === Image.Error
                theme: row.theme
                iconName: "broken_image"
                text: "Image could not be loaded"
            }
            TapHandler {
                enabled: picture.status === Image.Ready
                onTapped: row.pictureOpened(row.mediaAddress)
            }
            HoverHandler {
                enabled: picture.status === Image.Ready
                cursorShape: Qt.PointingHandCursor
            }
        }
    }
    Component {
        id: audioMedia
        AudioPlayerBubble {
            theme: row.theme
            url: row.mediaAddress
        }
    }
    Component {
        id: videoMedia
        VideoBubble { url: row.mediaAddress }
    }
    Component {
        id: documentMedia
        MediaNote {
            theme: row.theme
            iconName: "description"
            text: "Open Document"
            action: () => MediaRules.openExternally(row.mediaAddress)
        }
    }
    Component {
        id: unsavedMedia
        MediaNote {
            theme: row.theme
            iconName: "hide_image"
            text: "Attachment was not saved"
        }
    }
}
