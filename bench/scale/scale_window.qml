import QtQuick
import Quarnel

// The project window's editor as the project screen shows it, at the size of the project
// window's editor: the editor screen, and the editor's overlays above it, both made when the
// project opens (the program sets projectOpen), as the project screen makes them.
Window {
    id: root
    property bool projectOpen: false
    width: 1300; height: 900
    visible: true
    color: Theme.windowFill
    Loader { anchors.fill: parent; active: root.projectOpen; source: "qrc:/Quarnel/qml/EditorScreen.qml" }
    Loader {
        anchors.fill: parent
        active: root.projectOpen
        Component.onCompleted: setSource("qrc:/Quarnel/qml/EditorOverlays.qml", { overlays: WindowModels.editorOverlays })
    }
}
