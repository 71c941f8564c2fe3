import QtQuick
import QtQuick.Layouts
import Palvio

// Shown in place of the input row while a voice note records: "Discard", a red dot, the time
// so far and how to send. The send button beside it is the composer's round button, which stays
// where it was so that the press that started the recording can end it.
Rectangle {
    id: bar
    required property PalvioTheme theme
    // "mm:ss".
    property string elapsedText: "00:00"
    property string hint: "Release to send"
    signal discardRequested()

    implicitHeight: 48
    radius: 24
    color: theme.alpha(theme.error, 0.08)
    Accessible.role: Accessible.Grouping
    Accessible.name: "Recording a voice note"

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 2
        anchors.rightMargin: 16
        spacing: 8

        IconAction {
            objectName: "discardButton"
            theme: bar.theme
            iconName: "delete"
            iconColor: bar.theme.errorInk
            tooltip: "Discard"
            onClicked: bar.discardRequested()
        }
        Rectangle {
            objectName: "recordingDot"
            width: 10
            height: 10
            radius: 5
            color: bar.theme.error
        }
        // Tabular figures: each digit sits in a cell of the widest digit's width, so the time
        // does not jitter as it counts.
        Row {
            objectName: "recordingTime"
            Accessible.role: Accessible.StaticText
            Accessible.name: bar.elapsedText
            Repeater {
                model: bar.elapsedText.split("")
                Text {
                    required property string modelData
                    width: modelData === ":" ? implicitWidth : digits.advanceWidth
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    color: bar.theme.ink
                    font: digits.font
                    Accessible.ignored: true
                }
            }
        }
        Text {
            objectName: "recordingHint"
            Layout.fillWidth: true
            text: bar.hint
            color: bar.theme.inkSoft
            font.pointSize: bar.theme.points(13.5)
            elide: Text.ElideRight
        }
    }

    TextMetrics {
        id: digits
        font.family: Qt.application.font.family
        font.pointSize: bar.theme.points(15)
        font.weight: Font.DemiBold
        text: "0"
    }
}
