import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Palvio

// The call screen over the whole signed-in app while the session's call service is not idle:
// the caller, the call's state or clock, the mute and speaker switches while the call runs, and
// Decline and Answer while it rings (End otherwise). It takes the keyboard focus when it
// appears and gives it back where it was when it goes; Tab cycles its own buttons only, Enter
// answers and Escape declines a ringing call. Nothing under it takes a click meanwhile. A call
// that ends before anyone meant it to (it could not be answered, the connection dropped) leaves
// the reason in the window's notice.
FocusScope {
    id: overlay
    required property PalvioTheme theme
    property Session session
    readonly property CallOverlayModel model: call
    readonly property bool shown: call.shown
    readonly property bool ringing: call.state === "ringing"
    readonly property bool active: call.state === "active"
    // The layer holding the call screen is up. Set once the focus it will give back is noted.
    property bool covering: false

    visible: shown
    Accessible.role: Accessible.Dialog
    Accessible.name: "Call with " + call.name

    CallOverlayModel {
        id: call
        session: overlay.session
        // A call that ended early says why once the screen is gone.
        onEndedEarly: (reason, tone) => overlay.theme.notify(reason, tone)
    }

    // Where the focus was before the call screen took it.
    property Item returnFocus: null
    // The window the call screen covers. Out of it while no call shows (its layer is closed),
    // the screen learns where the focus is from here.
    property Window hostWindow: null

    onShownChanged: {
        if (shown) {
            const window = overlay.hostWindow || overlay.Window.window
            const current = window ? window.activeFocusItem : null
            returnFocus = current && !overlay.holds(current) ? current : null
            covering = true
            overlay.forceActiveFocus()
            Qt.callLater(overlay.focusFirst)
        } else {
            const back = returnFocus
            returnFocus = null
            covering = false
            // The call screen lets go of the focus: a scope above it that takes the focus back
            // would otherwise hand it straight down to the hidden call screen again.
            overlay.focus = false
            // The app under the overlay shows again first; then the focus goes back, or, with
            // nothing to go back to, to the app's first control.
            Qt.callLater(function() {
                if (back && back.visible) {
                    back.forceActiveFocus()
                    return
                }
                const window = overlay.hostWindow || overlay.Window.window
                if (!window)
                    return
                const current = window.activeFocusItem
                if (current && current.visible && current !== window.contentItem
                        && !overlay.holds(current))
                    return
                const next = window.contentItem.nextItemInFocusChain(true)
                if (next && !overlay.holds(next))
                    next.forceActiveFocus(Qt.TabFocusReason)
            })
        }
    }
    onRingingChanged: if (shown) Qt.callLater(overlay.focusFirst)
    onActiveChanged: if (shown) Qt.callLater(overlay.focusFirst)

    function holds(item) {
        for (let up = item; up; up = up.parent) {
            if (up === overlay)
                return true
        }
        return false
    }

    // The buttons on screen, in Tab order.
    function stops() {
        return [muteToggle, speakerToggle, declineButton, answerButton, endButton]
            .filter(b => b.visible)
    }
    function focusFirst() {
        if (!overlay.shown)
            return
        const list = stops()
        const current = list.indexOf(overlay.Window.activeFocusItem)
        if (current >= 0)
            return
        // A ringing call offers Answer first; otherwise End.
        const first = answerButton.visible ? answerButton : endButton
        first.forceActiveFocus(Qt.TabFocusReason)
    }
    function cycle(step) {
        const list = stops()
        if (list.length === 0)
            return
        const at = list.indexOf(overlay.Window.activeFocusItem)
        const next = at < 0 ? 0 : (at + step + list.length) % list.length
        list[next].forceActiveFocus(step > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    Keys.onTabPressed: cycle(1)
    Keys.onBacktabPressed: cycle(-1)
    Keys.onEscapePressed: if (overlay.ringing) call.decline()
    Keys.onReturnPressed: event => { if (overlay.ringing) call.answer(); else event.accepted = false }
    Keys.onEnterPressed: event => { if (overlay.ringing) call.answer(); else event.accepted = false }

    Rectangle {
        objectName: "callBackground"
        anchors.fill: parent
        color: "#0B1220"
    }
    // Every click, wheel turn and hover stops here.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    readonly property real bottomSpace: 48
    readonly property real free: Math.max(0, height - caller.height - controls.height - bottomSpace)

    Column {
        id: caller
        y: overlay.free * 2 / 5
        width: parent.width
        spacing: 0
        Avatar {
            objectName: "callAvatar"
            anchors.horizontalCenter: parent.horizontalCenter
            theme: overlay.theme
            name: call.name
            size: 108
            wash: true
        }
        Item { width: 1; height: 18 }
        Text {
            objectName: "callerName"
            width: parent.width - 48
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: call.name
            color: "white"
            font.pointSize: overlay.theme.points(26)
            font.weight: Font.Bold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 8 }
        Text {
            objectName: "callStatus"
            anchors.horizontalCenter: parent.horizontalCenter
            text: call.statusLine
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pointSize: overlay.theme.points(15)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { width: 1; height: 6; visible: callFrom.visible }
        Text {
            id: callFrom
            objectName: "callFrom"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: call.from.length > 0
            text: call.from
            color: Qt.rgba(1, 1, 1, 0.45)
            font.pointSize: overlay.theme.points(13)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Column {
        id: controls
        y: caller.y + caller.height + overlay.free * 3 / 5
        width: parent.width
        spacing: 36

        Row {
            objectName: "callSwitches"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: overlay.active
            spacing: 32
            CallToggle {
                id: muteToggle
                objectName: "muteToggle"
                theme: overlay.theme
                cycle: overlay.cycle
                visible: overlay.active
                on: call.muted
                iconName: call.muted ? "mic_off" : "mic"
                text: call.muted ? "Unmute" : "Mute"
                onClicked: call.toggleMute()
            }
            CallToggle {
                id: speakerToggle
                objectName: "speakerToggle"
                theme: overlay.theme
                cycle: overlay.cycle
                visible: overlay.active
                on: call.speaker
                iconName: call.speaker ? "volume_up" : "hearing"
                text: "Speaker"
                onClicked: call.toggleSpeaker()
            }
        }

        Item {
            width: parent.width
            height: endButton.implicitHeight
            // Decline and Answer spread evenly across the width.
            CallButton {
                id: declineButton
                objectName: "declineCall"
                x: (parent.width - width - answerButton.width) / 3
                visible: overlay.ringing
                theme: overlay.theme
                cycle: overlay.cycle
                fill: "#DC2626"
                iconName: "call_end"
                text: "Decline"
                takesEnter: false
                onClicked: call.decline()
            }
            CallButton {
                id: answerButton
                objectName: "answerCall"
                x: 2 * (parent.width - width - declineButton.width) / 3 + declineButton.width
                visible: overlay.ringing
                theme: overlay.theme
                cycle: overlay.cycle
                fill: "#16A34A"
                iconName: "call"
                text: "Answer"
                takesEnter: false
                onClicked: call.answer()
            }
            CallButton {
                id: endButton
                objectName: "endCall"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !overlay.ringing
                theme: overlay.theme
                cycle: overlay.cycle
                fill: "#DC2626"
                iconName: "call_end"
                text: "End"
                onClicked: call.end()
            }
        }
    }
}
