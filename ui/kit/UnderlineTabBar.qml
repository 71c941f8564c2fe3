import QtQuick
import QtQuick.Controls.Basic
import Palvio

// Text tabs over a hairline, the chosen one bold with a short bar under its label. A tab may
// carry a count in a red pill (`counts`, by tab; 0 or none shows nothing), which its spoken name
// gives as "<label>, <count> <countWord>". Each tab is named `tabPrefix` + its index. The bar's
// `currentIndex` is for the owner to bind; a tab chosen by the screen reader's Press (which a
// Controls button ignores unless told) is reported through `picked`.
TabBar {
    id: bar
    required property PalvioTheme theme
    property var labels: []
    property var counts: []
    property string countWord: "waiting"
    property string tabPrefix: "tab_"
    // Width a tab gets beyond its label and padding.
    property real tabInset: 0
    signal picked(int index)

    background: Rectangle {
        color: "transparent"
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: bar.theme.outlineVariant
        }
    }

    Repeater {
        model: bar.labels
        TabButton {
            id: tab
            required property string modelData
            required property int index
            readonly property int badgeCount: bar.counts[index] || 0
            objectName: bar.tabPrefix + index
            text: modelData
            width: implicitWidth
            Accessible.name: badgeCount > 0 ? modelData + ", " + badgeCount + " " + bar.countWord
                                            : modelData
            Accessible.onPressAction: bar.picked(index)
            hoverEnabled: bar.theme.hoverable
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { theme: bar.theme; radius: 8; offset: -2 }
            contentItem: Row {
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: tab.text
                    color: tab.checked ? bar.theme.ink : bar.theme.inkSoft
                    font.pointSize: bar.theme.points(14)
                    font.weight: tab.checked ? Font.Bold : Font.Medium
                }
                Rectangle {
                    objectName: "tabCount"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tab.badgeCount > 0
                    width: Math.max(height, count.implicitWidth + 10)
                    height: count.implicitHeight + 4
                    radius: 10
                    color: bar.theme.error
                    Text {
                        id: count
                        anchors.centerIn: parent
                        text: tab.badgeCount
                        color: "white"
                        font.pointSize: bar.theme.points(11)
                        font.weight: Font.Bold
                    }
                }
            }
            background: Item {
                implicitHeight: 38
                implicitWidth: tab.contentItem.implicitWidth + bar.tabInset
                Rectangle {
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: tab.contentItem.implicitWidth
                    height: 3
                    radius: 1.5
                    visible: tab.checked
                    color: bar.theme.primary
                }
            }
        }
    }
}
