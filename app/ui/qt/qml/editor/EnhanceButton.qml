import QtQuick
import QtQuick.Controls
import Quarnel

// The wand in a step card's top-trailing corner: shown for tap and visual-assert steps of a
// test; a press opens the enhancer's popover over it, attached to the whole button, its outer
// inset included.
Item {
    id: button
    objectName: "enhanceButton"
    required property EditorSheetsModel editorSheets
    property string testId
    property string stepId
    visible: button.editorSheets.showsEnhanceButton(testId, stepId)
    implicitWidth: visible ? face.width + 12 : 0
    implicitHeight: visible ? face.height + 12 : 0

    ContinuousRectangle {
        id: face
        x: 6; y: 6
        width: wand.implicitWidth + 8
        height: wand.implicitHeight + 8
        radius: 6
        color: Theme.at(Theme.black, 0.22)
        Symbol { id: wand; objectName: "wandSymbol"; anchors.centerIn: parent; name: "wand.and.stars"; size: 14
                 font.weight: Font.DemiBold; color: Theme.at(Theme.label, 0.9) }
        HelpTip { visible: area.containsMouse; text: button.editorSheets.texts.enhancer.wandHelp }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                var top = button.mapToItem(null, button.width / 2, 0)
                button.editorSheets.openEnhancer(button.testId, button.stepId, top.x, top.y, button.height)
            }
        }
    }
}
