import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// One alert of the workspace: its label (14.5) and description (12) beside a switch. The switch
// shows `isOn` as the model has it: a flip is only asked for (`switched`), and a refused one
// turns back when the model puts the old value back.
Item {
    id: row
    required property PalvioTheme theme
    property string title
    property string detail
    property bool isOn
    signal switched(bool value)

    implicitHeight: Math.max(60, texts.implicitHeight + 24)

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 12
        ColumnLayout {
            id: texts
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: row.title
                color: row.theme.ink
                font.pointSize: row.theme.points(14.5)
                font.weight: Font.Medium
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Text {
                Layout.fillWidth: true
                visible: row.detail.length > 0
                text: row.detail
                color: row.theme.inkSoft
                font.pointSize: row.theme.points(12)
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
        }
        Switch {
            id: toggle
            objectName: "alertSwitch"
            Layout.alignment: Qt.AlignVCenter
            checked: row.isOn
            Accessible.name: row.title
            Accessible.description: row.detail
            Keys.onReturnPressed: toggle.flip()
            Keys.onEnterPressed: toggle.flip()
            onToggled: {
                const value = checked
                // The model decides what the switch shows, also after the user's flip.
                checked = Qt.binding(() => row.isOn)
                row.switched(value)
            }
            function flip() {
                toggle.toggle()
                toggle.toggled()
            }
            FocusRing {
                anchors.fill: toggle.indicator
                theme: row.theme
                control: toggle
                radius: 13
            }
            indicator: Rectangle {
                implicitWidth: 46
                implicitHeight: 26
                x: toggle.leftPadding
                y: parent.height / 2 - height / 2
                radius: 13
                color: toggle.checked ? row.theme.primary : row.theme.surfaceHighest
                border.width: toggle.checked ? 0 : 1
                border.color: row.theme.outlineVariant
                Rectangle {
                    x: toggle.checked ? parent.width - width - 3 : 3
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    radius: 10
                    color: "white"
                    Behavior on x { NumberAnimation { duration: row.theme.stateMotion } }
                }
            }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: row.theme.alpha(row.theme.outlineVariant, 0.7)
    }
}
