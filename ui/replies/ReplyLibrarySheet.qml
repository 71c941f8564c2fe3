import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// "Replies": suggestions for the open conversation, the workspace's saved replies and its
// approved templates. A suggestion or a saved reply closes the sheet with its text as the result,
// for the message field; a template opens the template composer, and once that sent it this
// sheet closes too, with no text.
BottomSheet {
    id: sheet
    required property Session session
    // Where the composer's file chooser starts.
    property url picturesFolder
    property url documentsFolder
    readonly property ReplyLibrary library: library
    readonly property TemplateComposerSheet composerSheet: composerSheet

    heightFactor: 0.85
    dialogWidth: 640

    // Opens afresh: on the Templates tab when `templatesFirst`, else on Suggested.
    function begin(templatesFirst) {
        result = undefined
        search.text = ""
        library.query = ""
        library.open(templatesFirst)
        open()
    }

    onOpened: search.forceActiveFocus()

    ReplyLibrary {
        id: library
        session: sheet.session
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.bottomMargin: 16
        spacing: 12

        PageHeader {
            Layout.fillWidth: true
            Layout.rightMargin: sheet.dialog ? 36 : 0
            theme: sheet.theme
            title: "Replies"
            subtitle: "Suggested, saved, and approved"
        }

        SearchField {
            id: search
            objectName: "repliesSearch"
            Layout.fillWidth: true
            theme: sheet.theme
            hint: "Search replies"
            onEdited: (text) => library.query = text
            // Down from the search goes to the tabs, as from a list's filter.
            Keys.onDownPressed: {
                const current = tabs.itemAt(tabs.currentIndex)
                if (current)
                    current.forceActiveFocus(Qt.TabFocusReason)
            }
        }

        UnderlineTabBar {
            id: tabs
            objectName: "repliesTabs"
            Layout.fillWidth: true
            Accessible.name: "Kinds of reply"
            theme: sheet.theme
            labels: ["Suggested", "Saved", "Templates"]
            tabPrefix: "repliesTab_"
            tabInset: 24
            currentIndex: library.tab
            onCurrentIndexChanged: library.tab = currentIndex
            onPicked: index => library.tab = index
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: library.tab

            // Suggested
            Item {
                Column {
                    objectName: "suggestionSkeletons"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 10
                    visible: library.suggesting
                    Repeater {
                        model: 3
                        Item {
                            width: parent.width
                            height: 64
                            Skeleton { theme: sheet.theme; blockHeight: 64; radius: 14 }
                        }
                    }
                }
                EmptyState {
                    objectName: "noSuggestions"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 420)
                    visible: !library.suggesting && library.suggestions.length === 0
                    theme: sheet.theme
                    iconName: "auto_awesome"
                    title: "Nothing to suggest"
                    message: "Suggestions are written from the last few messages. They need an AI key configured, and something to reply to."
                    actionLabel: "Try again"
                    action: function() { library.suggestAgain() }
                }
                ScrollView {
                    anchors.fill: parent
                    visible: !library.suggesting && library.suggestions.length > 0
                    contentWidth: availableWidth
                    Column {
                        width: parent.width
                        spacing: 10
                        Repeater {
                            model: library.suggesting ? [] : library.suggestions
                            Panel {
                                required property string modelData
                                required property int index
                                objectName: "suggestion_" + index
                                width: parent.width
                                height: suggestionRow.implicitHeight + 28
                                theme: sheet.theme
                                padding: 14
                                accessibleName: modelData
                                action: function() { sheet.finish(modelData) }
                                RowLayout {
                                    id: suggestionRow
                                    width: parent.width
                                    spacing: 12
                                    KitIcon {
                                        Layout.alignment: Qt.AlignTop
                                        name: "auto_awesome"
                                        size: 20
                                        color: sheet.theme.primary
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: modelData
                                        wrapMode: Text.Wrap
                                        color: sheet.theme.ink
                                        font.pointSize: sheet.theme.points(14)
                                        textFormat: Text.PlainText
                                    }
                                }
                            }
                        }
                        OutlinedButton {
                            objectName: "suggestAgain"
                            theme: sheet.theme
                            text: "Suggest again"
                            iconName: "refresh"
                            onClicked: library.suggestAgain()
                        }
                    }
                }
            }

            // Saved
            Item {
                Column {
                    objectName: "savedSkeletons"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    visible: library.loading
                    Repeater {
                        model: 6
                        SkeletonRow { width: parent.width; theme: sheet.theme }
                    }
                }
                EmptyState {
                    objectName: "savedFailed"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 420)
                    visible: !library.loading && library.loadError.length > 0
                    theme: sheet.theme
                    iconName: "cloud_off"
                    title: library.loadError
                    actionLabel: "Try again"
                    action: function() { library.retryLoad() }
                }
                EmptyState {
                    objectName: "noSaved"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 420)
                    visible: !library.loading && library.loadError.length === 0
                             && library.savedReplies.length === 0
                    theme: sheet.theme
                    iconName: "bolt"
                    title: "No saved replies"
                    message: "Add them in the dashboard under Canned responses."
                }
                ScrollView {
                    anchors.fill: parent
                    visible: !library.loading && library.loadError.length === 0
                             && library.savedReplies.length > 0
                    contentWidth: availableWidth
                    Column {
                        width: parent.width
                        Repeater {
                            model: library.savedReplies
                            ListRow {
                                required property var modelData
                                required property int index
                                objectName: "saved_" + index
                                width: parent.width
                                theme: sheet.theme
                                accessibleName: modelData.title + ", " + modelData.category + ", "
                                                + modelData.content
                                action: function() { sheet.finish(modelData.content) }
                                ColumnLayout {
                                    width: parent.width
                                    spacing: 4
                                    RowLayout {
                                        Layout.fillWidth: true
                                        spacing: 8
                                        Text {
                                            Layout.fillWidth: true
                                            text: modelData.title
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            color: sheet.theme.ink
                                            font.pointSize: sheet.theme.points(14.5)
                                            font.weight: Font.DemiBold
                                            textFormat: Text.PlainText
                                        }
                                        StatusBadge {
                                            theme: sheet.theme
                                            label: modelData.category
                                            tone: "neutral"
                                        }
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: modelData.content
                                        wrapMode: Text.Wrap
                                        elide: Text.ElideRight
                                        maximumLineCount: 2
                                        color: sheet.theme.inkSoft
                                        font.pointSize: sheet.theme.points(13.5)
                                        textFormat: Text.PlainText
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // Templates
            Item {
                Column {
                    objectName: "templateSkeletons"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    visible: library.loading
                    Repeater {
                        model: 6
                        SkeletonRow { width: parent.width; theme: sheet.theme }
                    }
                }
                EmptyState {
                    objectName: "noTemplates"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 420)
                    visible: !library.loading && library.templateRows.length === 0
                    theme: sheet.theme
                    iconName: "description"
                    title: "No approved templates"
                    message: "Only templates Meta has approved can be sent. Submit one in the dashboard and it appears here."
                }
                ScrollView {
                    anchors.fill: parent
                    visible: !library.loading && library.templateRows.length > 0
                    contentWidth: availableWidth
                    Column {
                        width: parent.width
                        Repeater {
                            model: library.templateRows
                            TemplateRow {
                                required property var modelData
                                width: parent.width
                                theme: sheet.theme
                                row: modelData
                                onChosen: sheet.chooseTemplate(modelData.index)
                            }
                        }
                    }
                }
            }
        }

        Text {
            objectName: "repliesFootnote"
            Layout.fillWidth: true
            text: "Suggestions and saved replies land in the message box so you can change them. Templates are sent exactly as approved."
            wrapMode: Text.Wrap
            color: sheet.theme.inkSoft
            font.pointSize: sheet.theme.points(12)
        }
    }

    function chooseTemplate(index) {
        composerSheet.begin(library, index)
    }

    TemplateComposerSheet {
        id: composerSheet
        objectName: "templateComposerSheet"
        theme: sheet.theme
        session: sheet.session
        picturesFolder: sheet.picturesFolder
        documentsFolder: sheet.documentsFolder
        onClosed: {
            const wasSent = result === true
            result = undefined
            if (wasSent)
                sheet.finish(undefined)
        }
    }
}
