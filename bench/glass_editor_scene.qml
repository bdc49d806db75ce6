import QtQuick
import Quarnel

// The editor screen under a modal, as the project window lays them: the screen the window's one
// blurred backdrop copies, the modal's dimmed backdrop and its panel on the glass (or, with
// `glassShown` off, the same modal without its glass) above it.
Window {
    id: scene
    width: 1300; height: 900
    visible: true
    color: Theme.windowFill
    property Item glassBackdrop: backdrop
    property bool glassShown: true
    Item {
        id: content
        anchors.fill: parent
        EditorScreen { anchors.fill: parent }
    }
    ModalScaffold {
        appliesGlass: scene.glassShown
        Item { implicitWidth: 450; implicitHeight: 430 }
    }
    GlassBackdrop { id: backdrop; sourceItem: content }
}
