import QtQuick
import QtQuick.Window
import Palvio

// The start-up animation: on deep green the brand mark rises and fades in inside a glowing
// circle, then the word mark slides up, a spinner appears and the tagline shows. One 1100 ms
// timeline drives it; with reduced motion the first frame already shows the end.
Item {
    id: splash
    required property PalvioTheme theme
    // False for tests that set the timeline's progress themselves.
    property bool autoStart: true
    readonly property SplashTimeline timeline: timeline
    readonly property color deep: "#0B703F"
    readonly property color bright: "#12944A"

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1)
    }
    function begin() {
        if (splash.theme.stillness)
            timeline.finish()
        else
            timeline.play()
    }

    Accessible.role: Accessible.Animation
    Accessible.name: "PalVio is starting"

    SplashTimeline { id: timeline }

    // Reduced motion jumps to the end before anything is drawn; otherwise the animation starts
    // once the first frame is on screen.
    Component.onCompleted: if (autoStart && theme.stillness) timeline.finish()
    Connections {
        target: splash.Window.window
        enabled: splash.autoStart && !timeline.running && timeline.progress === 0
        function onFrameSwapped() { splash.begin() }
    }

    Rectangle {
        anchors.fill: parent
        color: splash.deep
    }
    RadialGlow {
        objectName: "splashBackground"
        anchors.fill: parent
        filling: true
        centerX: width / 2
        centerY: height / 2 - 0.15 * height / 2
        radius: 1.2 * Math.min(width, height) / 2
        innerColor: splash.mix(splash.deep, splash.bright, 0.45 + 0.55 * timeline.glow)
        outerColor: splash.deep
    }
    RadialGlow {
        objectName: "splashHalo"
        anchors.fill: parent
        visible: timeline.glow > 0
        centerX: width / 2
        centerY: 0.42 * height
        radius: Math.min(width, height) * (0.42 + 0.1 * timeline.glow)
        innerColor: Qt.rgba(1, 1, 1, 0.1 * timeline.glow)
        outerColor: Qt.rgba(1, 1, 1, 0)
    }

    Column {
        anchors.centerIn: parent
        spacing: 0

        Item {
            id: markCircle
            objectName: "splashMark"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 84 + 2 * 20
            height: width
            opacity: timeline.markFade
            transform: Translate { y: 26 * (1 - timeline.markRise) }

            SoftShadow {
                margin: 36 * 2 + 8
                x: -margin
                y: -margin
                width: parent.width + 2 * margin
                height: parent.height + 2 * margin
                shapeRadius: parent.width / 2
                color: Qt.rgba(0x12 / 255, 0x94 / 255, 0x4A / 255, 0.35)
                blur: 36
                spread: 8
                dy: 0
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Qt.rgba(1, 1, 1, 0.08)
                border.color: Qt.rgba(1, 1, 1, 0.18)
                border.width: 1.5
            }
            PalvioMark {
                anchors.centerIn: parent
                size: 84
            }
        }
        Item { width: 1; height: 28 }
        PalvioLogo {
            id: word
            objectName: "splashWord"
            anchors.horizontalCenter: parent.horizontalCenter
            logoHeight: 46
            light: true
            opacity: timeline.wordFade
            transform: Translate { y: 0.3 * word.height * (1 - timeline.wordSlide) }
        }
        Item { width: 1; height: 24 }
        KitSpinner {
            objectName: "splashSpinner"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 22
            height: 22
            stroke: 2.5
            color: Qt.rgba(1, 1, 1, 0.85)
            opacity: timeline.wordFade
        }
    }

    Text {
        objectName: "splashTagline"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 36
        text: "Automate · Connect · Grow"
        color: Qt.rgba(1, 1, 1, 0.65)
        font.pointSize: splash.theme.points(13)
        font.weight: Font.DemiBold
        font.letterSpacing: 2
        opacity: timeline.wordFade
    }
}
