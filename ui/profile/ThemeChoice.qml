import QtQuick
import QtQuick.Layouts
import Palvio

// The three-way theme choice, "Automatic", "Light" and "Dark", without check marks: the chosen
// one is tinted. Each segment is a Tab stop that Space and Enter choose.
Rectangle {
    id: choice
    required property PalvioTheme theme
    // "system", "light" or "dark".
    property string mode
    signal chosen(string mode)

    implicitHeight: 40
    radius: 10
    color: "transparent"
    border.width: 1
    border.color: theme.outlineVariant
    Accessible.role: Accessible.Grouping
    Accessible.name: "Appearance"

    RowLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0
        Repeater {
            model: [{ key: "system", label: "Automatic" }, { key: "light", label: "Light" },
                    { key: "dark", label: "Dark" }]
            Rectangle {
                id: segment
                required property var modelData
                required property int index
                readonly property bool picked: choice.mode === modelData.key
                objectName: "theme_" + modelData.key
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 9
                color: picked ? choice.theme.alpha(choice.theme.primary, 0.12) : "transparent"
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: picked
                Accessible.onPressAction: choice.chosen(modelData.key)
                activeFocusOnTab: true
                Keys.onSpacePressed: choice.chosen(modelData.key)
                Keys.onReturnPressed: choice.chosen(modelData.key)
                Keys.onEnterPressed: choice.chosen(modelData.key)
                FocusRing { theme: choice.theme; radius: 9; offset: -2 }
                Rectangle {
                    visible: segment.index > 0
                    width: 1
                    height: parent.height
                    color: choice.theme.outlineVariant
                }
                Text {
                    anchors.centerIn: parent
                    text: segment.modelData.label
                    color: segment.picked ? choice.theme.primary : choice.theme.ink
                    font.pointSize: choice.theme.points(14)
                    font.weight: segment.picked ? Font.DemiBold : Font.Medium
                    Accessible.ignored: true
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: choice.chosen(segment.modelData.key)
                }
            }
        }
    }
}
