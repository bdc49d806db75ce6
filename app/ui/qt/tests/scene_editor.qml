import QtQuick
import Quarnel

// The editor screen alone over the window's fill, at the size of the project window's editor.
Window {
    width: 1300; height: 900
    visible: true
    color: "#101114"
    EditorScreen { anchors.fill: parent }
}
