import QtQuick

// A symbol name drawn from the icon font through the one symbol table.
Text {
    property string name
    property real size: 14
    font.family: shell.looks.symbolFont
    font.pixelSize: size
    text: shell.symbols[name] !== undefined ? shell.symbols[name] : ""
    renderType: Text.QtRendering
}
