import QtQuick
import QtQuick.Controls
import Quarnel

// The tests section's add button: a thin plus in a circle that opens the new-test sheet. The
// plus turns once each time the sheet opens or closes.
Item {
    id: button
    objectName: "addTestButton"
    required property EditorScreenModel editorScreen
    readonly property var looks: EditorLooks.editor
    readonly property bool adding: button.editorScreen.isAddingTest
    width: looks.addTestFrame; height: looks.addTestFrame
    onAddingChanged: turn.restart()

    Symbol {
        id: plus
        anchors.centerIn: parent
        name: button.looks.addTestSymbol; size: button.looks.addTestSymbolSize; color: Theme.label
        font.weight: Font.Thin
        RotationAnimator { id: turn; target: plus; from: 0; to: 360; duration: Theme.rippleMs; easing.type: Easing.InOutQuad }
    }
    readonly property string helpText: looks.addTestHelp
    readonly property bool showsHelp: area.containsMouse
    HelpTip { visible: parent.showsHelp; text: parent.helpText }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.editorScreen.isAddingTest = true
    }
}
