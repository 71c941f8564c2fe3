import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Palvio

// A voice note in a bubble: play and pause, a slim position slider, the position, the speed
// chip (1x, 1.5x, 2x) and the length.
Rectangle {
    id: bubble
    required property PalvioTheme theme
    property string url
    readonly property AudioBubbleState audio: audioState

    implicitWidth: 240
    implicitHeight: column.implicitHeight + 16
    radius: 10
    color: theme.alpha(theme.surfaceHighest, 0.5)
    Accessible.role: Accessible.Grouping
    Accessible.name: "Voice note, " + audioState.durationText

    AudioBubbleState {
        id: audioState
        url: bubble.url
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 8
        anchors.rightMargin: 10
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            AbstractButton {
                id: play
                objectName: "audioPlay"
                implicitWidth: 34
                implicitHeight: 34
                Accessible.role: Accessible.Button
                Accessible.name: audioState.playing ? "Pause" : "Play"
                Accessible.onPressAction: audioState.toggle()
                onClicked: audioState.toggle()
                contentItem: KitIcon {
                    name: audioState.playing ? "pause_circle_filled" : "play_circle_filled"
                    size: 34
                    color: bubble.theme.primary
                }
                background: null
            }
            Slider {
                id: slider
                objectName: "audioSlider"
                Layout.fillWidth: true
                from: 0
                to: audioState.sliderMax
                value: audioState.sliderValue
                onMoved: audioState.seek(Math.round(value))
                Accessible.name: "Position"
                background: Rectangle {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.availableWidth
                    height: 3
                    radius: 1.5
                    color: bubble.theme.alpha(bubble.theme.primary, 0.2)
                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: 1.5
                        color: bubble.theme.primary
                    }
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: 10
                    height: 10
                    radius: 5
                    color: bubble.theme.primary
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 40
            spacing: 6
            Text {
                objectName: "audioPosition"
                Layout.fillWidth: true
                text: audioState.positionText
                color: bubble.theme.inkSoft
                font.pointSize: bubble.theme.points(10)
            }
            Rectangle {
                objectName: "audioRate"
                implicitWidth: rate.implicitWidth + 10
                implicitHeight: rate.implicitHeight + 4
                radius: 4
                color: bubble.theme.alpha(bubble.theme.primary, audioState.faster ? 0.20 : 0.08)
                border.width: 1
                border.color: bubble.theme.alpha(bubble.theme.primary, audioState.faster ? 0.6 : 0.25)
                Accessible.role: Accessible.Button
                Accessible.name: "Speed " + audioState.rateText
                Accessible.onPressAction: audioState.cycleRate()
                Text {
                    id: rate
                    anchors.centerIn: parent
                    text: audioState.rateText
                    color: bubble.theme.primary
                    font.pointSize: bubble.theme.points(9)
                    font.weight: Font.Bold
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: audioState.cycleRate()
                }
            }
            Text {
                objectName: "audioDuration"
                text: audioState.durationText
                color: bubble.theme.inkSoft
                font.pointSize: bubble.theme.points(10)
            }
        }
    }
}
