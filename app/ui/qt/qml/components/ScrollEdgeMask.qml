import QtQuick
import Qt5Compat.GraphicalEffects

// The scroll edge fade's effect (ScrollEdgeFade.qml): a file of its own, loaded by name, so that
// the effects' module loads only where the fade is drawn. `effect` masks a layer by `maskSource`.
Item {
    id: holder
    visible: false
    property Item maskSource
    readonly property Component effect: Component {
        OpacityMask { maskSource: holder.maskSource }
    }
}
