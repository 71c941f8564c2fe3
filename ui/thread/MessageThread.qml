import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// The open conversation: its header (or the search in it), the messages from the bottom up with
// the typing bubble under the newest, the reply-window banner, and the composer or, for a
// viewer, the read-only strip.
FocusScope {
    id: thread
    required property PalvioTheme theme
    property Session session
    // The narrow layout shows a back arrow.
    property bool showBack: false
    signal backRequested()
    signal detailsRequested()
    readonly property ThreadScreen screen: screenModel
    readonly property bool searchInUse: screenModel.searching
    readonly property alias list: messages

    ThreadScreen {
        id: screenModel
        session: thread.session
    }
    Clipboard { id: clipboard }

    function openSearch() {
        screenModel.searching = true
        searchLoader.item.focusField()
    }
    function closeSearch() {
        screenModel.closeSearch()
        messages.forceActiveFocus(Qt.OtherFocusReason)
    }
    // Sends what the composer holds; the field is emptied first and takes the focus again.
    function send() {
        const text = composer.text
        if (text.trim().length === 0)
            return
        composer.text = ""
        screenModel.send(text)
        composer.focusField()
    }
    function copyNumber() {
        clipboard.copy(screenModel.phone)
        plainNotice.duration = 2000
        plainNotice.show("Number copied")
    }
    // Saved replies and templates; Templates first from the closed reply window's banner.
    function openReplies(templatesFirst) {
        if (!screenModel.hasConversation)
            return
        repliesSheet.begin(templatesFirst)
    }

    Rectangle {
        anchors.fill: parent
        color: thread.theme.background
    }

    EmptyState {
        objectName: "pickConversation"
        anchors.centerIn: parent
        width: Math.min(parent.width, 420)
        visible: !screenModel.hasConversation
        theme: thread.theme
        iconName: "forum"
        title: "Pick a conversation"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: screenModel.hasConversation

        Loader {
            id: searchLoader
            Layout.fillWidth: true
            sourceComponent: screenModel.searching ? searchBar : header
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            KitSpinner {
                objectName: "threadLoading"
                anchors.centerIn: parent
                visible: screenModel.loadingThread
                implicitWidth: 32
                implicitHeight: 32
                color: thread.theme.primary
            }

            ListView {
                id: messages
                objectName: "messageList"
                anchors.fill: parent
                visible: !screenModel.loadingThread
                model: screenModel.rows
                // Newest at the bottom: the list is built from there up, lazily.
                verticalLayoutDirection: ListView.BottomToTop
                cacheBuffer: 600
                spacing: 2
                topMargin: 8
                bottomMargin: 8
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                // One Tab stop: Up and Down move between messages, the Menu key opens the
                // message's menu, Enter opens its picture or document.
                activeFocusOnTab: true
                keyNavigationEnabled: true
                highlightMoveDuration: 0
                currentIndex: -1
                Accessible.role: Accessible.List
                Accessible.name: "Messages"
                onActiveFocusChanged: {
                    // Focus that went to a control inside a bubble made that bubble current.
                    if (activeFocus && currentIndex < 0 && count > 0
                            && Window.activeFocusItem === messages)
                        currentIndex = 0
                }
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Menu
                            || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                        if (currentItem)
                            thread.showMenu(currentItem, null)
                        event.accepted = true
                    }
                }
                Keys.onReturnPressed: activateCurrent()
                Keys.onEnterPressed: activateCurrent()
                function activateCurrent() {
                    if (!currentItem)
                        return
                    if (currentItem.mediaKind === "image")
                        lightbox.show(currentItem.mediaAddress)
                    else if (currentItem.mediaKind === "document" || currentItem.mediaKind === "video")
                        MediaRules.openExternally(currentItem.mediaAddress)
                }

                // How far the reader has scrolled back from the newest message.
                function offsetFromNewest() {
                    return Math.max(0, originY + contentHeight - contentY - height)
                }

                header: Item {
                    width: ListView.view.width
                    height: screenModel.typingShown ? typingBubble.implicitHeight : 0
                    TypingBubble {
                        id: typingBubble
                        objectName: "typingBubble"
                        visible: screenModel.typingShown
                        theme: thread.theme
                    }
                }

                delegate: MessageBubble {
                    width: ListView.view.width
                    theme: thread.theme
                    screen: screenModel
                    current: ListView.isCurrentItem
                    onMenuRequested: (item, position) => thread.showMenu(item, position)
                    onPictureOpened: url => lightbox.show(url)
                }

                NumberAnimation {
                    id: glide
                    target: messages
                    property: "contentY"
                    duration: thread.theme.motion(220)
                    easing.type: Easing.OutCubic
                }
            }
        }

        ReplyWindowBanner {
            objectName: "replyWindowBanner"
            Layout.fillWidth: true
            visible: !screenModel.sessionOpen
            theme: thread.theme
            onTemplateRequested: thread.openReplies(true)
        }

        ReadOnlyStrip {
            objectName: "readOnlyStrip"
            Layout.fillWidth: true
            visible: screenModel.viewer
            theme: thread.theme
        }

        Composer {
            id: composer
            objectName: "composer"
            Layout.fillWidth: true
            visible: !screenModel.viewer
            theme: thread.theme
            session: thread.session
            onSendRequested: thread.send()
            onRepliesRequested: thread.openReplies(false)
        }
    }

    Component {
        id: header
        ThreadHeader {
            theme: thread.theme
            screen: screenModel
            showBack: thread.showBack
            onBackRequested: thread.backRequested()
            onDetailsRequested: thread.detailsRequested()
            onSearchRequested: thread.openSearch()
            onCopyRequested: thread.copyNumber()
        }
    }
    Component {
        id: searchBar
        ThreadSearchBar {
            theme: thread.theme
            screen: screenModel
            onCloseRequested: thread.closeSearch()
        }
    }

    // Keeping the newest message in view: after the frame that shows a change, another
    // conversation jumps to the newest message, and a new message glides there unless the
    // reader has scrolled back.
    function follow() {
        if (!screenModel.hasConversation)
            return
        messages.forceLayout()
        const what = screenModel.followTail(screenModel.conversationId,
                                            thread.session ? thread.session.chat.threadModel.count : 0,
                                            messages.offsetFromNewest())
        if (what === ThreadScreen.Jump) {
            glide.stop()
            messages.positionViewAtBeginning()
        } else if (what === ThreadScreen.Glide) {
            const from = messages.contentY
            messages.positionViewAtBeginning()
            const to = messages.contentY
            if (Math.abs(to - from) < 0.5)
                return
            messages.contentY = from
            glide.stop()
            glide.from = from
            glide.to = to
            glide.start()
        }
    }
    Connections {
        target: thread.session ? thread.session.chat.threadModel : null
        function onCountChanged() { Qt.callLater(thread.follow) }
    }
    Connections {
        target: screenModel
        function onThreadChanged() { Qt.callLater(thread.follow) }
    }

    // One menu for every message: the list makes and drops bubbles as it scrolls, so the menu
    // is told whose it is.
    function showMenu(item, position) {
        messageMenu.messageId = item.messageId
        messageMenu.content = item.content
        messageMenu.translatable = item.menuTranslate
        messageMenu.translated = item.translation.length > 0
        messageMenu.dateLine = item.dateLine
        messageMenu.senderLine = item.senderLine
        messageMenu.failed = item.failed && item.local
        messageMenu.returnFocus = messages
        if (position)
            messageMenu.openAt(position.x + item.x - messages.contentX,
                               position.y + item.y - messages.contentY)
        else
            messageMenu.openFor(item)
    }

    ContextMenu {
        id: messageMenu
        objectName: "messageMenu"
        parent: messages
        theme: thread.theme
        minimumWidth: 220
        property string messageId
        property string content
        property bool translatable
        property bool translated
        property string dateLine
        property string senderLine
        property bool failed

        ContextMenuItem {
            objectName: "menuRetry"
            theme: thread.theme
            shown: messageMenu.failed
            text: "Try again"
            iconName: "refresh"
            onTriggered: screenModel.retry(messageMenu.messageId)
        }
        ContextMenuItem {
            objectName: "menuDiscard"
            theme: thread.theme
            shown: messageMenu.failed
            text: "Discard"
            iconName: "delete"
            onTriggered: screenModel.discard(messageMenu.messageId)
        }
        ContextMenuItem {
            objectName: "menuTranslate"
            theme: thread.theme
            shown: messageMenu.translatable
            text: messageMenu.translated ? "Hide translation" : "Translate"
            subtitle: messageMenu.translated ? "" : "Into English"
            iconName: "translate"
            onTriggered: screenModel.toggleTranslation(messageMenu.messageId)
        }
        ContextMenuItem {
            objectName: "menuCopy"
            theme: thread.theme
            shown: messageMenu.content.length > 0
            text: "Copy text"
            iconName: "content_copy"
            onTriggered: {
                clipboard.copy(messageMenu.content)
                thread.theme.notify("Copied", "neutral")
            }
        }
        ContextMenuItem {
            objectName: "menuDate"
            theme: thread.theme
            // Information, not a command: read by the screen reader, skipped by the arrows.
            informative: true
            text: messageMenu.dateLine
            subtitle: messageMenu.senderLine
            iconName: "schedule"
        }
    }

    MediaLightbox {
        id: lightbox
        objectName: "lightbox"
        theme: thread.theme
    }

    PlainNotice {
        id: plainNotice
        objectName: "threadNotice"
        theme: thread.theme
    }

    ReplyLibrarySheet {
        id: repliesSheet
        objectName: "repliesSheet"
        theme: thread.theme
        session: thread.session
        picturesFolder: composer.model.picturesFolder
        documentsFolder: composer.model.documentsFolder
        onClosed: {
            const text = result
            result = undefined
            if (text !== undefined && text.length > 0)
                composer.useQuickText(text)
            else if (composer.visible)
                composer.focusField()
        }
    }
}
