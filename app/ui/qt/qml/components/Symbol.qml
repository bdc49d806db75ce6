import QtQuick
import Quarnel

// A symbol name drawn from the icon font through the one symbol table.
Text {
    property string name
    property real size: 14
    font.family: ShellConstants.symbolFont
    font.pixelSize: size
    text: ShellConstants.glyph(name)
    renderType: Text.QtRendering
}
