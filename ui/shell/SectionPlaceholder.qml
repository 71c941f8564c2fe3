import QtQuick
import QtQuick.Layouts
import Palvio

// Stands in for a screen that this build does not have yet, marked as such so nobody takes it
// for an empty result. Optional actions let the frame's callbacks be tried out.
Rectangle {
    id: holder
    required property PalvioTheme theme
    property string title
    property string iconName: "construction"
    property string detail
    default property alias actions: actionRow.data

    color: theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: title + " (placeholder)"

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        height: column.implicitHeight + 48
        radius: 14
        color: holder.theme.surface
        border.width: 1
        border.color: holder.theme.alpha(holder.theme.primary, 0.4)

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 8
            StatusBadge {
                Layout.alignment: Qt.AlignHCenter
                theme: holder.theme
                label: "PLACEHOLDER"
                tone: "pending"
            }
            KitIcon {
                Layout.alignment: Qt.AlignHCenter
                name: holder.iconName
                size: 28
                color: holder.theme.alpha(holder.theme.inkSoft, 0.7)
            }
            TypeText {
                objectName: "placeholderTitle"
                Layout.fillWidth: true
                theme: holder.theme
                textStyle: holder.theme.section
                text: holder.title
                Accessible.role: Accessible.Heading
                horizontalAlignment: Text.AlignHCenter
            }
            TypeText {
                Layout.fillWidth: true
                visible: holder.detail.length > 0
                theme: holder.theme
                textStyle: holder.theme.secondary
                text: holder.detail
                horizontalAlignment: Text.AlignHCenter
            }
            Flow {
                id: actionRow
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(implicitWidth, column.width)
                spacing: 8
            }
        }
    }
}
