import QtQuick
import Quarnel

// An expansive modal on the glass surface over a screen's content, at the window's minimum size.
Window {
    width: 1200; height: 840
    visible: true
    color: "#101114"
    Rectangle { x: 40; y: 40; width: 300; height: 120; color: "#272931" }
    ModalScaffold {
        sizing: "expansive"
        cornerRadius: 16
        ModalHeader { systemImage: "sparkles"; title: "Project settings"; implicitWidth: 600; implicitHeight: 70 }
    }
}
