import QtQuick
import Quarnel

// An effect made only where the scene graph draws shader effects: `file` (beside the caller,
// loaded by name with `properties` as its first values) is made while `shown` holds there. The
// effects' module such a file imports, and Qt's shader compiler under it, then never load under
// the software renderer (the one a start without a display gets), which would draw nothing of
// the effect. A caller that binds the item's properties does so in `onLoaded`.
Loader {
    property string file
    property var properties: ({})
    property bool shown: true
    active: shown && ShellConstants.shaderEffectsDrawn
    Component.onCompleted: setSource(file, properties)
}
