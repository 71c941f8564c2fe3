import QtQuick
import Palvio

// One statistic of the customer record: the value on one line over its label.
Column {
    id: stat
    required property PalvioTheme theme
    property string value
    property string label
    spacing: 2
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: stat.value
        // A large amount shrinks to fit its third of a narrow panel rather than being cut.
        fontSizeMode: Text.HorizontalFit
        minimumPointSize: stat.theme.points(11)
        color: stat.theme.ink
        font.pointSize: stat.theme.points(16)
        font.weight: Font.Bold
    }
    TypeText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        theme: stat.theme
        textStyle: stat.theme.label
        text: stat.label
    }
}
