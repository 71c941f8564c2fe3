import QtQuick
import QtQuick.Layouts
import Palvio

// The placeholder of one list row: a round picture, a short bar and a bar across the rest.
Item {
    id: row
    required property PalvioTheme theme

    implicitHeight: 40 + 24
    implicitWidth: 320

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 12

        Skeleton {
            theme: row.theme
            blockWidth: 40
            blockHeight: 40
            radius: 999
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 8
            Skeleton {
                theme: row.theme
                blockWidth: 130
                blockHeight: 13
                radius: 8
            }
            Skeleton {
                theme: row.theme
                blockHeight: 11
                radius: 8
            }
        }
    }
}
