import QtQuick
import QtQuick.Controls.Basic
import Palvio

// The kit's tooltip: light text on the notice colour, radius 6, after half a second of hover;
// nothing on a touch-only machine. Keyboard focus shows it too, after the same delay, so that
// an icon-only control says what it does to someone who tabs to it.
// A press on its control hides it at once and keeps it away until the pointer leaves and comes
// back. Declared inside the control it describes, with `hovered` and `pressed` bound to it.
ToolTip {
    id: tip
    objectName: "kitToolTip"
    required property PalvioTheme theme
    property bool hovered: false
    property bool pressed: false
    // The control whose keyboard focus shows the tooltip; the item the tooltip is declared in.
    property Item control: parent
    // Pressed since the pointer came: quiet until it leaves.
    property bool quiet: false
    readonly property bool wanted: text.length > 0 && !theme.covered
                                   && ((hovered && !quiet && theme.hoverable) || keys.shown)

    KeyFocus {
        id: keys
        item: tip.control
    }

    delay: 500
    timeout: -1
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    font.pointSize: theme.points(12.5)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onPressedChanged: if (pressed) quiet = true
    onHoveredChanged: if (!hovered) quiet = false
    onWantedChanged: wanted ? open() : close()

    contentItem: Text {
        objectName: "kitToolTipText"
        text: tip.text
        font: tip.font
        color: "#F8FAFC"
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        objectName: "kitToolTipBackground"
        radius: 6
        color: tip.theme.noticeBackground
        // On the dark page the notice colour is close to the background: a faint edge.
        border.width: tip.theme.dark ? 1 : 0
        border.color: tip.theme.alpha("#FFFFFF", 0.10)
    }
    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: tip.theme.motion(90)
        }
    }
    exit: null
}
