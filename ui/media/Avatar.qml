import QtQuick
import Palvio

// A round avatar: the picture when there is an address and it loads, the initials otherwise,
// over a flat tint of primary or, with `wash`, a diagonal wash of it.
// An optional badge sits over the lower right edge, 1 beyond the circle, unclipped.
Item {
    id: avatar
    required property PalvioTheme theme
    property string name
    property string url
    property real size: 40
    // The letters shown without a picture; those of the name unless given.
    property string initials: MediaRules.initials(name)
    property bool wash: false
    // The service's address, for pictures given as paths on it.
    property string serviceBaseUrl
    property Component badge: null
    readonly property string address: MediaRules.avatarAddress(url, serviceBaseUrl)
    readonly property bool showsPicture: picture.status === "ready"

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: name

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        visible: !avatar.wash
        color: avatar.theme.alpha(avatar.theme.primary, 0.12)
    }
    // A circle looks the same turned, so turning it makes its vertical gradient run from the
    // top-left to the bottom-right.
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        rotation: -45
        visible: avatar.wash
        gradient: Gradient {
            GradientStop { position: 0; color: avatar.theme.alpha(avatar.theme.primary, 0.22) }
            GradientStop { position: 1; color: avatar.theme.alpha(avatar.theme.primary, 0.12) }
        }
    }
    Text {
        objectName: "avatarInitials"
        anchors.centerIn: parent
        visible: !avatar.showsPicture
        text: avatar.initials
        color: avatar.theme.primary
        font.pixelSize: Math.max(1, Math.round(0.34 * avatar.size))
        font.weight: Font.Bold
        font.letterSpacing: -0.2
    }
    RoundPicture {
        id: picture
        objectName: "avatarPicture"
        anchors.fill: parent
        visible: avatar.showsPicture
        url: avatar.address
    }
    Loader {
        x: avatar.size - width + 1
        y: avatar.size - height + 1
        active: avatar.badge !== null
        sourceComponent: avatar.badge
    }
}
