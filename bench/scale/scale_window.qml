import QtQuick
import Quarnel

// The project window's editor as the project screen shows it, at the size of the project
// window's editor: the editor screen, and the editor's overlays above it.
Window {
    width: 1300; height: 900
    visible: true
    color: Theme.windowFill
    EditorScreen { anchors.fill: parent }
    EditorOverlays { overlays: WindowModels.editorOverlays }
}
