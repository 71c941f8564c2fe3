import QtQuick
import QtQuick.Layouts
import Palvio

// The customer of the open conversation beside the thread (or in a sheet on a narrow window):
// identity and badges, the quick actions, the CRM record, the shared pictures, the reply window
// and the private notes. The model holds every rule; this lays it out and forwards input.
Rectangle {
    id: panel
    required property PalvioTheme theme
    property Session session
    // Only the wide layout can hide the panel; the sheet has its own ways to close.
    property bool closable: false
    readonly property DetailsPanelModel model: panelModel
    readonly property var view: panelModel.view
    signal closeRequested()
    // A booking row was chosen. The booking detail sheet that answers it is not part of this
    // panel; whoever places the panel connects it there.
    signal orderRequested(string orderId)

    color: theme.surface

    DetailsPanelModel {
        id: panelModel
        session: panel.session
        onNotice: message => panel.theme.notify(message, "neutral")
        onFailed: message => panel.theme.notify(message, "danger")
        onNoteNotSaved: (message, text) => {
            panel.theme.notify(message, "danger")
            noteDialog.resume(text)
        }
    }
    Clipboard { id: clipboard }

    function copyNumber() {
        clipboard.copy(view.phone || "")
        theme.notify("Number copied", "neutral")
    }
    function manageTags() {
        if (panelModel.beginTags())
            tagSheet.open()
    }
    function addNote() {
        if (panelModel.beginNote())
            noteDialog.begin()
    }
    function showOrders() {
        ordersSheet.orders = view.orders || []
        ordersSheet.subtitle = view.bookingsSubtitle || ""
        ordersSheet.open()
    }

    Flickable {
        id: scroller
        objectName: "detailsScroller"
        anchors.fill: parent
        visible: panel.view.hasConversation === true
        contentHeight: content.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content
            x: 16
            y: 8
            width: scroller.width - 32
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                TypeText {
                    Layout.fillWidth: true
                    theme: panel.theme
                    textStyle: panel.theme.section
                    text: "Details"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                IconAction {
                    objectName: panel.closable ? "detailsClose" : ""
                    visible: panel.closable
                    theme: panel.theme
                    iconName: "close"
                    tooltip: "Close"
                    onClicked: panel.closeRequested()
                }
            }

            // Identity.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Avatar {
                    Layout.alignment: Qt.AlignHCenter
                    theme: panel.theme
                    name: panel.view.name || ""
                    size: 88
                }
                Text {
                    objectName: "detailsName"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: panel.view.name || ""
                    color: panel.theme.ink
                    font.pointSize: panel.theme.points(18)
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                TypeText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    theme: panel.theme
                    textStyle: panel.theme.secondary
                    text: panel.view.phone || ""
                    visible: text.length > 0
                }
                Flow {
                    objectName: "badgeRow"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    visible: badgeRepeater.count > 0
                    spacing: 6
                    // Centres the badges: Flow has no alignment of its own.
                    leftPadding: Math.max(0, (width - implicitBadgesWidth) / 2)
                    property real implicitBadgesWidth: {
                        let total = 0
                        for (let i = 0; i < badgeRepeater.count; ++i) {
                            const item = badgeRepeater.itemAt(i)
                            if (item)
                                total += item.width + (i > 0 ? spacing : 0)
                        }
                        return Math.min(total, width)
                    }
                    Repeater {
                        id: badgeRepeater
                        model: panel.view.badges || []
                        StatusBadge {
                            required property var modelData
                            objectName: "badge"
                            theme: panel.theme
                            label: modelData.label
                            tone: modelData.tone
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.label
                        }
                    }
                }
            }

            // Quick actions.
            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                QuickAction {
                    objectName: "actionCopy"
                    Layout.fillWidth: true
                    theme: panel.theme
                    label: "Copy"
                    iconName: "content_copy"
                    onActivated: panel.copyNumber()
                }
                QuickAction {
                    objectName: "actionBot"
                    Layout.fillWidth: true
                    theme: panel.theme
                    label: panel.view.botActive ? "Bot on" : "You reply"
                    iconName: panel.view.botActive ? "smart_toy" : "person"
                    filled: !panel.view.botActive
                    onActivated: panelModel.toggleBot()
                }
                QuickAction {
                    objectName: "actionTags"
                    Layout.fillWidth: true
                    theme: panel.theme
                    label: "Tags"
                    iconName: "sell"
                    onActivated: panel.manageTags()
                }
                QuickAction {
                    objectName: "actionNote"
                    Layout.fillWidth: true
                    theme: panel.theme
                    label: "Note"
                    iconName: "edit_note"
                    onActivated: panel.addNote()
                }
            }

            // Customer record.
            Skeleton {
                objectName: "recordSkeleton"
                Layout.fillWidth: true
                visible: panel.view.showSkeleton === true
                shown: visible
                theme: panel.theme
                blockHeight: 74
                radius: 14
            }
            Panel {
                objectName: "noRecord"
                Layout.fillWidth: true
                // Its width comes from the column, never from its content.
                Layout.preferredWidth: 1
                visible: panel.view.noRecord === true
                theme: panel.theme
                accessibleName: noRecordText.text
                TypeText {
                    id: noRecordText
                    width: parent.width
                    wrapMode: Text.Wrap
                    theme: panel.theme
                    textStyle: panel.theme.secondary
                    text: "No customer record yet. One is created the first time they book."
                }
            }
            Panel {
                id: recordPanel
                objectName: "recordPanel"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: panel.view.hasProfile === true
                theme: panel.theme
                action: panel.view.hasOrders ? panel.showOrders : null
                accessibleName: (panel.view.bookingsValue || "") + " " + (panel.view.bookingsLabel || "")
                                + ", " + (panel.view.spentText || "") + " spent, "
                                + (panel.view.pointsText || "") + " points"
                                + (panel.view.hasOrders ? ", See all bookings" : "")
                ColumnLayout {
                    width: parent.width
                    height: implicitHeight
                    spacing: 12
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        DetailStat {
                            objectName: "statBookings"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            theme: panel.theme
                            value: panel.view.bookingsValue || ""
                            label: panel.view.bookingsLabel || ""
                        }
                        Rectangle { width: 1; height: 34; color: panel.theme.outlineVariant }
                        DetailStat {
                            objectName: "statSpent"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            theme: panel.theme
                            value: panel.view.spentText || ""
                            label: "spent"
                        }
                        Rectangle { width: 1; height: 34; color: panel.theme.outlineVariant }
                        DetailStat {
                            objectName: "statPoints"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            theme: panel.theme
                            value: panel.view.pointsText || ""
                            label: "points"
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        visible: panel.view.hasOrders === true
                        height: 1
                        color: panel.theme.outlineVariant
                    }
                    RowLayout {
                        objectName: "seeAllBookings"
                        Layout.fillWidth: true
                        visible: panel.view.hasOrders === true
                        Text {
                            Layout.fillWidth: true
                            text: "See all bookings"
                            color: panel.theme.primary
                            font.pointSize: panel.theme.points(13)
                            font.weight: Font.DemiBold
                        }
                        KitIcon { name: "chevron_right"; size: 18; color: panel.theme.primary }
                    }
                }
            }

            // Shared media.
            RowLayout {
                Layout.fillWidth: true
                TypeText {
                    Layout.fillWidth: true
                    theme: panel.theme
                    textStyle: panel.theme.label
                    text: "Shared media"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                TypeText {
                    objectName: "imagesCount"
                    theme: panel.theme
                    textStyle: panel.theme.label
                    text: panel.view.imagesText || ""
                }
            }
            TypeText {
                objectName: "noMedia"
                Layout.fillWidth: true
                visible: !(panel.view.imageCount > 0)
                wrapMode: Text.Wrap
                theme: panel.theme
                textStyle: panel.theme.secondary
                text: "Nothing shared in this conversation yet."
            }
            Grid {
                id: grid
                objectName: "mediaGrid"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: panel.view.imageCount > 0
                columns: 3
                spacing: 6
                // From the column's width, not the grid's own, which follows its tiles.
                readonly property real tile: Math.floor((content.width - 2 * spacing) / 3)
                Repeater {
                    id: tiles
                    model: panel.view.tiles || []
                    MediaTile {
                        required property var modelData
                        required property int index
                        objectName: "mediaTile" + index
                        theme: panel.theme
                        width: grid.tile
                        height: grid.tile
                        url: modelData.url
                        more: modelData.more
                        onActivated: lightbox.show(modelData.url)
                    }
                }
            }
            TypeText {
                objectName: "otherAttachments"
                Layout.fillWidth: true
                visible: text.length > 0
                theme: panel.theme
                textStyle: panel.theme.secondary
                text: panel.view.otherAttachmentsText || ""
            }

            // Reply window.
            Rectangle {
                objectName: "replyWindow"
                Layout.fillWidth: true
                implicitHeight: windowRow.implicitHeight + 24
                radius: 14
                color: panel.view.sessionOpen
                       ? (panel.theme.dark ? panel.theme.alpha("#EFF4FF", 0.08) : "#EFF4FF")
                       : panel.theme.alpha(panel.theme.tones["danger"].background, 0.5)
                Accessible.role: Accessible.StaticText
                Accessible.name: windowText.text
                RowLayout {
                    id: windowRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 10
                    KitIcon {
                        name: panel.view.sessionOpen ? "schedule" : "lock_clock"
                        size: 20
                        color: panel.view.sessionOpen ? panel.theme.primary : panel.theme.error
                    }
                    Text {
                        id: windowText
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: panel.view.replyWindowText || ""
                        color: panel.theme.ink
                        font.pointSize: panel.theme.points(13)
                    }
                }
            }

            // Private notes.
            TypeText {
                Layout.fillWidth: true
                theme: panel.theme
                textStyle: panel.theme.label
                text: "Private notes"
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            TypeText {
                objectName: "noNotes"
                Layout.fillWidth: true
                visible: notesRepeater.count === 0
                wrapMode: Text.Wrap
                theme: panel.theme
                textStyle: panel.theme.secondary
                text: "Nothing yet. Notes are only ever seen by staff."
            }
            Repeater {
                id: notesRepeater
                model: panel.view.notes || []
                Rectangle {
                    required property var modelData
                    objectName: "note"
                    Layout.fillWidth: true
                    implicitHeight: noteColumn.implicitHeight + 20
                    radius: 10
                    color: panel.theme.alpha(panel.theme.surfaceHighest, 0.5)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.content + ", " + modelData.byline
                    ColumnLayout {
                        id: noteColumn
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 4
                        Text {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: modelData.content
                            color: panel.theme.ink
                            font.pointSize: panel.theme.points(13.5)
                        }
                        TypeText {
                            objectName: "noteByline"
                            Layout.fillWidth: true
                            theme: panel.theme
                            textStyle: panel.theme.label
                            text: modelData.byline
                        }
                    }
                }
            }
        }
    }

    MediaLightbox {
        id: lightbox
        objectName: "detailsLightbox"
        theme: panel.theme
    }

    BottomSheet {
        id: ordersSheet
        objectName: "ordersSheet"
        theme: panel.theme
        heightFactor: 0.8
        property var orders: []
        property string subtitle
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            PageHeader {
                Layout.fillWidth: true
                theme: panel.theme
                title: "Bookings"
                subtitle: ordersSheet.subtitle
            }
            ListView {
                objectName: "ordersList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: ordersSheet.orders
                activeFocusOnTab: false
                delegate: OrderRow {
                    required property var modelData
                    objectName: "orderRow"
                    width: ListView.view.width
                    theme: panel.theme
                    record: modelData
                    onTapped: panel.orderRequested(modelData.id)
                }
            }
        }
    }

    TagSheet {
        id: tagSheet
        objectName: "tagSheet"
        theme: panel.theme
        presets: panelModel.presetTags
        selected: panel.view.workingTags || []
        onToggled: tag => panelModel.toggleTag(tag)
    }

    NoteDialog {
        id: noteDialog
        objectName: "noteDialog"
        theme: panel.theme
        onSaved: text => panelModel.saveNote(text)
    }
}
