import QtQuick
import Quarnel

// The editor screen under a modal, as the project window lays them: the screen the window's one
// blurred backdrop copies, the modal's dimmed backdrop and its panel on the glass (or, with
// `glassShown` off, the same modal without its glass) above it, and with `sheetShown` a sheet on
// the glass over the modal's content.
Window {
    id: scene
    width: 1300; height: 900
    visible: true
    color: Theme.windowFill
    property Item glassBackdrop: backdrop
    property bool glassShown: true
    // A sheet on the glass over the modal's content, its own glass showing that content.
    property bool sheetShown: false
    Item {
        id: content
        anchors.fill: parent
        EditorScreen { anchors.fill: parent }
    }
    ModalScaffold {
        appliesGlass: scene.glassShown
        Item { implicitWidth: 450; implicitHeight: 430 }
        sheets: GlassPanel { visible: scene.sheetShown; anchors.centerIn: parent; width: 300; height: 240 }
    }
    GlassBackdrop { id: backdrop; sourceItem: content }
}
