import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// A labelled input of the account forms: the caption with its symbol above a plain field on a
// faint surface whose ring turns accent while the field has focus. `value` is the bound text:
// the field shows it and writes every edit back through `edited`.
ColumnLayout {
    id: field
    property string label
    property string systemImage
    property string placeholder
    property string value
    property bool secure: false
    property alias input: input
    signal edited(string text)
    signal accepted()
    spacing: 6
    Layout.fillWidth: true
    Row {
        spacing: 4
        Symbol { name: field.systemImage; size: 13; color: Theme.tertiaryLabel; anchors.verticalCenter: parent.verticalCenter }
        Text { text: field.label; color: Theme.tertiaryLabel; font.pixelSize: Theme.bodySize }
    }
    TextField {
        id: input
        objectName: field.objectName + "Input"
        Layout.fillWidth: true
        text: field.value
        echoMode: field.secure ? TextInput.Password : TextInput.Normal
        placeholderText: field.placeholder
        placeholderTextColor: Theme.at(Theme.label, 0.6 * 0.6)
        color: Theme.label
        selectionColor: ComponentLooks.accent
        font.pixelSize: Theme.bodySize
        leftPadding: 12; rightPadding: 12; topPadding: 10; bottomPadding: 10
        onTextEdited: field.edited(text)
        // A hidden field with focus keeps its caret blinking, which redraws the window behind it.
        onVisibleChanged: if (!visible) focus = false
        onAccepted: field.accepted()
        background: Rectangle {
            objectName: "authFieldRing"
            radius: 10
            color: Theme.subtleFill
            border.width: 1
            border.color: input.activeFocus ? Qt.rgba(ComponentLooks.accent.r, ComponentLooks.accent.g, ComponentLooks.accent.b, 0.7)
                                             : Theme.selectedFill
        }
    }
}
