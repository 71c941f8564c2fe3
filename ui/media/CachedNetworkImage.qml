import QtQuick
import Palvio

// A picture from the network through the app's disk cache, decoded at its own size. Anything
// but an http or https address is never fetched and counts as failed. `loading` and `failed`
// draw the two other states.
Item {
    id: root
    property string url
    property int fillMode: Image.PreserveAspectFit
    property Component loading: null
    property Component failed: null
    readonly property bool usable: MediaRules.fetchable(url)
    readonly property int status: usable ? image.status : Image.Error
    readonly property alias paintedWidth: image.paintedWidth
    readonly property alias paintedHeight: image.paintedHeight
    readonly property alias sourceSize: image.sourceSize

    Image {
        id: image
        anchors.fill: parent
        source: root.usable ? root.url : ""
        fillMode: root.fillMode
        asynchronous: true
        cache: true
        smooth: true
        mipmap: true
        visible: status === Image.Ready
    }
    Loader {
        anchors.fill: parent
        active: root.status === Image.Loading && root.loading !== null
        sourceComponent: root.loading
    }
    Loader {
        anchors.fill: parent
        active: root.status === Image.Error && root.failed !== null
        sourceComponent: root.failed
    }
}
