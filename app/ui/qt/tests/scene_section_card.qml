import QtQuick
import Quarnel

// A section card with an icon, a trailing spinner and a line of body text.
Window {
    width: 1200; height: 840
    visible: true
    color: "#101114"
    SectionCard {
        x: 40; y: 40; width: 500
        title: "Local inference"
        icon: Symbol { name: "cpu"; size: 20; color: ComponentLooks.accent }
        trailing: AccentSpinner { size: 40 }
        Text { text: "Models run on this machine."; color: "white"; font.pixelSize: 13 }
    }
}
