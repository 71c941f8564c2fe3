import QtQuick
import QtQuick.Layouts
import Palvio

// A sheet of the kit's components, for looking at and for the kit test.
Window {
    id: window
    property bool dark
    property bool still: true
    property int pressed: 0
    property bool panelSelected: false
    property alias theme: kit
    color: kit.background

    PalvioTheme { id: kit; dark: window.dark; stillness: window.still }

    Flickable {
        anchors.fill: parent
        contentHeight: sheet.implicitHeight + 32
        Flow {
            id: sheet
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 16

            Column {
                width: Math.min(380, sheet.width)
                spacing: 10
                PageHeader {
                    objectName: "pageHeader"
                    width: parent.width
                    theme: kit
                    title: "Bookings"
                    subtitle: "Tours and payments of this workspace"
                }
                Flow {
                    width: parent.width
                    spacing: 6
                    StatusBadge { objectName: "badge_neutral"; theme: kit; label: "Closed"; tone: "neutral" }
                    StatusBadge { objectName: "badge_brand"; theme: kit; label: "Needs reply"; tone: "brand" }
                    StatusBadge { objectName: "badge_success"; theme: kit; label: "Paid"; tone: "success" }
                    StatusBadge { objectName: "badge_pending"; theme: kit; label: "Pending"; tone: "pending" }
                    StatusBadge { objectName: "badge_danger"; theme: kit; label: "Failed"; tone: "danger" }
                }
                Flow {
                    width: parent.width
                    spacing: 6
                    StatusBadge { objectName: "pill"; theme: kit; label: "Confirmed"; accent: "#047857"; icon: "check_circle" }
                    StatusBadge { theme: kit; label: "Awaiting proof"; accent: "#B45309"; icon: "schedule" }
                    StatusBadge { theme: kit; label: "VIP"; accent: "#2563EB" }
                    StatusBadge { theme: kit; label: "Cancelled"; accent: "#B91C1C" }
                }
                Panel {
                    objectName: "panel"
                    width: parent.width
                    theme: kit
                    selected: window.panelSelected
                    action: function() { window.pressed++ }
                    accessibleName: "Desert safari"
                    Column {
                        spacing: 2
                        TypeText { theme: kit; textStyle: kit.section; text: "Desert safari" }
                        TypeText { theme: kit; textStyle: kit.secondary; text: "Panel, tappable" }
                    }
                }
                Panel {
                    width: parent.width
                    theme: kit
                    selected: true
                    TypeText { theme: kit; textStyle: kit.body; text: "Selected panel" }
                }
                ListRow {
                    width: parent.width
                    theme: kit
                    action: function() { window.pressed++ }
                    accessibleName: "Salim Al Harthy"
                    RowLayout {
                        width: parent.width
                        spacing: 12
                        Avatar { theme: kit; name: "Salim Al Harthy"; size: 42 }
                        Column {
                            Layout.fillWidth: true
                            TypeText { theme: kit; textStyle: kit.section; text: "Salim Al Harthy" }
                            TypeText { theme: kit; textStyle: kit.secondary; text: "List row with an avatar" }
                        }
                    }
                }
                Row {
                    spacing: 8
                    IconAction { objectName: "iconAction"; theme: kit; iconName: "refresh"; tooltip: "Refresh"; onClicked: window.pressed++ }
                    IconAction { theme: kit; iconName: "more_vert"; tooltip: "More" }
                    FilledButton { objectName: "filled"; theme: kit; text: "Confirm"; onClicked: window.pressed++ }
                    OutlinedButton { objectName: "outlined"; theme: kit; text: "Details"; onClicked: window.pressed++ }
                }
                TextLinkButton { objectName: "textButton"; theme: kit; text: "Text button"; onClicked: window.pressed++ }
            }

            Column {
                width: Math.min(380, sheet.width)
                spacing: 10
                PageHeader {
                    objectName: "actionHeader"
                    width: parent.width
                    theme: kit
                    title: "People"
                    subtitle: "Contacts and labels"
                    actionIcon: "person_add"
                    actionTooltip: "Add a contact"
                    action: function() {}
                }
                Panel {
                    objectName: "raisedPanel"
                    width: parent.width
                    theme: kit
                    raised: true
                    Row {
                        spacing: 12
                        Avatar { theme: kit; name: "Maryam Al Kindi"; initials: "MK"; wash: true; size: 42 }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            Text { text: "Maryam Al Kindi"; color: kit.ink; font.pixelSize: 15; font.weight: Font.Bold }
                            Text { text: "Raised panel with the card lift"; color: kit.inkSoft; font.pixelSize: 13 }
                        }
                    }
                }
                SkeletonRow { objectName: "skeletonRow"; width: parent.width; theme: kit }
                Skeleton { objectName: "skeleton"; theme: kit; blockHeight: 14 }
                Skeleton { objectName: "cardSkeleton"; theme: kit; blockHeight: 72; radius: 20 }
                Row {
                    spacing: 16
                    PalvioMark { objectName: "mark"; size: 74 }
                    PalvioLogo { objectName: "logo"; logoHeight: 36; anchors.verticalCenter: parent.verticalCenter }
                }
            }

            Column {
                width: Math.min(380, sheet.width)
                spacing: 10
                EmptyState {
                    objectName: "emptyFull"
                    width: parent.width
                    theme: kit
                    iconName: "forum"
                    title: "No conversations yet"
                    message: "New WhatsApp chats appear here."
                    actionLabel: "Try again"
                    action: function() { window.pressed++ }
                }
                EmptyState {
                    objectName: "emptyBare"
                    width: parent.width
                    theme: kit
                    iconName: "search_off"
                    title: "Nothing matches"
                    actionLabel: "Try again"
                }
                EmptyState {
                    objectName: "raisedEmpty"
                    raised: true
                    width: parent.width
                    theme: kit
                    iconName: "event_busy"
                    title: "No bookings"
                    message: "Bookings made by customers show here."
                }
            }
        }
    }

    NoticeHost { objectName: "noticeHost"; theme: kit }
}
