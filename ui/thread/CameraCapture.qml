import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtMultimedia
import Palvio

// Takes one photo with this machine's camera: a live preview and "Take photo". Closes with the
// picture (an image) as the result; "Cancel" or Escape close it with none. The camera runs only
// while the dialog is open.
BottomSheet {
    id: capture
    property string failure

    dialogWidth: 640
    heightFactor: 0.85
    onOpened: {
        result = undefined
        failure = ""
        shutter.forceActiveFocus()
    }

    CaptureSession {
        id: session
        camera: Camera {
            id: camera
            active: capture.opened
            onErrorOccurred: (error, errorString) => capture.failure = "The camera could not be started"
        }
        imageCapture: ImageCapture {
            id: imageCapture
            onImageCaptured: (requestId, preview) => capture.finish(preview)
            onErrorOccurred: (requestId, error, message) => capture.failure = "The photo could not be taken"
        }
        videoOutput: preview
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        anchors.topMargin: capture.dialog ? 8 : 0
        spacing: 12

        Text {
            Layout.rightMargin: capture.dialog ? 40 : 0
            text: "Take a photo"
            color: capture.theme.ink
            font.pointSize: capture.theme.points(18)
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 14
            color: "black"
            clip: true
            VideoOutput {
                id: preview
                objectName: "cameraPreview"
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: "Camera preview"
            }
            Text {
                anchors.centerIn: parent
                width: parent.width - 40
                visible: capture.failure.length > 0
                text: capture.failure
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pointSize: capture.theme.points(14)
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Item { Layout.fillWidth: true }
            OutlinedButton {
                objectName: "cameraCancel"
                theme: capture.theme
                text: "Cancel"
                onClicked: capture.close()
            }
            FilledButton {
                id: shutter
                objectName: "cameraShutter"
                theme: capture.theme
                text: "Take photo"
                enabled: imageCapture.readyForCapture
                onClicked: imageCapture.capture()
            }
        }
    }
}
