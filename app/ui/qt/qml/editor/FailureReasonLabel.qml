import QtQuick
import QtQuick.Layouts
import Quarnel

// A red information symbol beside a red, wrapping failure text; only `lineLimit` (0 for none)
// truncates it.
RowLayout {
    id: label
    property string reason
    property int lineLimit: 0
    readonly property var looks: ComponentLooks.widgets
    readonly property alias lineCount: text.lineCount
    readonly property alias truncated: text.truncated
    spacing: looks.failureSpacing
    Symbol {
        Layout.alignment: Qt.AlignTop
        name: label.looks.failureSymbol
        size: Theme.bodySize
        color: label.looks.failureIcon
    }
    Text {
        id: text
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        text: label.reason
        color: label.looks.failureText
        font.pixelSize: Theme.bodySize
        wrapMode: Text.Wrap
        maximumLineCount: label.lineLimit > 0 ? label.lineLimit : 2147483647
        elide: label.lineLimit > 0 ? Text.ElideRight : Text.ElideNone
    }
}
