import QtQuick
import Palvio

// A short plain notice of its own, apart from the window's notice: shown for one second by
// show(), or for as long as a screen binds `shown`.
Rectangle {
    id: notice
    required property PalvioTheme theme
    property int duration: 1000
    property string message

    function show(text) {
        message = text
        shown = true
        timer.restart()
    }
    property bool shown: false

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 64
    width: Math.min(label.implicitWidth + 28, parent.width - 32)
    height: label.implicitHeight + 18
    radius: 10
    color: theme.noticeBackground
    visible: shown
    z: 50
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    Text {
        id: label
        objectName: "plainNoticeText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, notice.parent.width - 60)
        text: notice.message
        color: "white"
        font.pointSize: notice.theme.points(14)
        font.weight: Font.Medium
        wrapMode: Text.Wrap
    }
    Timer {
        id: timer
        interval: notice.duration
        onTriggered: notice.shown = false
    }
}
