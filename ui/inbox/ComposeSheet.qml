import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// "New message": pick a contact to write to. Contacts with a chat open it; the others can only
// be reached with an approved template, which the sheet says.
BottomSheet {
    id: sheet
    property Session session
    // Called with the conversation id of the chosen contact.
    property var openConversation: null
    readonly property ComposeModel model: composeModel

    heightFactor: 0.8
    onOpened: {
        search.text = ""
        composeModel.query = ""
        composeModel.load()
        search.forceActiveFocus()
    }

    ComposeModel {
        id: composeModel
        session: sheet.session
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            Layout.fillWidth: true
            theme: sheet.theme
            title: "New message"
            subtitle: "Pick who to write to"
        }
        SearchField {
            id: search
            objectName: "composeSearch"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            theme: sheet.theme
            hint: "Search name or number"
            onEdited: text => composeModel.query = text
        }

        Column {
            Layout.fillWidth: true
            visible: composeModel.loading
            Repeater {
                model: 6
                SkeletonRow { width: parent.width; theme: sheet.theme }
            }
        }

        EmptyState {
            objectName: "composeEmpty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !composeModel.loading && composeModel.contacts.count === 0
            theme: sheet.theme
            iconName: "person_search"
            title: "Nobody matches that"
        }

        ListView {
            id: contacts
            objectName: "composeContacts"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Clear of the dialog's round bottom corners, which the last row would cross.
            Layout.bottomMargin: sheet.dialog ? 16 : 0
            visible: !composeModel.loading && composeModel.contacts.count > 0
            clip: true
            reuseItems: true
            model: composeModel.contacts
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            delegate: ListRow {
                id: row
                required property int index
                required property string name
                required property string phone
                required property string conversationId
                width: ListView.view.width
                theme: sheet.theme
                accessibleName: name + ", " + phone
                                + (conversationId.length === 0 ? ", template only" : "")
                action: function() { sheet.choose(row.index) }
                // Tab moves from row to row; the list scrolls so that the focused row, and its
                // ring, stay in sight.
                onActiveFocusChanged: if (activeFocus) contacts.positionViewAtIndex(row.index, ListView.Contain)
                // A pooled row is only culled; hidden, a screen reader no longer reads a contact
                // that the search took away.
                ListView.onPooled: visible = false
                ListView.onReused: visible = true

                RowLayout {
                    width: row.width - 32
                    spacing: 12
                    Avatar {
                        theme: sheet.theme
                        name: row.name
                        size: 40
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        Text {
                            objectName: "composeName"
                            Layout.fillWidth: true
                            // Set, not left to the text: an Arabic name would otherwise align to
                            // the far end, away from its avatar. Mirrored layouts flip it.
                            horizontalAlignment: Text.AlignLeft
                            text: row.name
                            color: sheet.theme.ink
                            font.pointSize: sheet.theme.points(15)
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        TypeText {
                            Layout.fillWidth: true
                            theme: sheet.theme
                            textStyle: sheet.theme.secondary
                            text: row.phone
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }
                    }
                    StatusBadge {
                        visible: row.conversationId.length === 0
                        theme: sheet.theme
                        label: "Template only"
                        tone: "pending"
                    }
                }
            }
        }
    }

    // Closes first, then opens the chat or says why there is none.
    function choose(row) {
        const outcome = composeModel.pick(row)
        sheet.close()
        if (outcome.conversationId !== undefined) {
            if (typeof sheet.openConversation === "function")
                sheet.openConversation(outcome.conversationId)
        } else if (outcome.notice !== undefined) {
            sheet.theme.notify(outcome.notice, "pending")
        }
    }
}
