import QtQuick
import QtQuick.Layouts
import Quarnel

// A labelled input of the account forms: the caption with its symbol above a plain field on the
// glass material (white at 5 %, as the shared field's surface is drawn; flat with glass off) under
// a ring that turns accent while the field has focus. `value` is the bound text:
// the field shows it and writes every edit back through `edited`. The field is a bare
// TextInput laid out as the toolkit's TextField was (its paddings, its placeholder, Tab to
// reach it), so that the sign-in, the window's usual first screen, draws without Qt Quick
// Controls.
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
        Symbol { name: field.systemImage; size: Theme.bodySize; color: Theme.secondaryLabel; anchors.verticalCenter: parent.verticalCenter }
        Text { text: field.label; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize }
    }
    GlassMaterial {
        id: surface
        objectName: "authFieldSurface"
        Layout.fillWidth: true
        implicitHeight: input.implicitHeight
        cornerRadius: 10
        tint: Theme.subtleFill
        // The ring is the field's edge.
        edged: false
        ContinuousRectangle {
            objectName: "authFieldRing"
            anchors.fill: parent
            radius: surface.cornerRadius
            color: "transparent"
            border.width: 1
            border.color: input.activeFocus ? Qt.rgba(ComponentLooks.accent.r, ComponentLooks.accent.g, ComponentLooks.accent.b, 0.7)
                                             : Theme.selectedFill
        }
        TextInput {
            id: input
            objectName: field.objectName + "Input"
            anchors.fill: parent
            leftPadding: 12; rightPadding: 12; topPadding: 10; bottomPadding: 10
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            activeFocusOnTab: true
            selectByMouse: true
            text: field.value
            echoMode: field.secure ? TextInput.Password : TextInput.Normal
            color: Theme.label
            selectionColor: ComponentLooks.accent
            font.pixelSize: Theme.bodySize
            Accessible.name: field.label
            Accessible.description: field.placeholder
            onTextEdited: field.edited(text)
            // A hidden field with focus keeps its caret blinking, which redraws the window behind it.
            onVisibleChanged: if (!visible) focus = false
            onAccepted: field.accepted()
            // The text cursor over the field, as over any text field.
            HoverHandler { cursorShape: Qt.IBeamCursor }
            Text {
                objectName: "authFieldPlaceholder"
                x: input.leftPadding; y: input.topPadding
                width: input.width - input.leftPadding - input.rightPadding
                height: input.height - input.topPadding - input.bottomPadding
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: field.placeholder
                color: Theme.at(Theme.secondaryLabel, 0.6)
                font: input.font
                visible: input.length === 0 && input.preeditText === ""
            }
        }
    }
}
