import QtQuick

// A layer of the window that is made the first time it is needed and kept from then on, so
// that a layer hidden at the start costs the first frame nothing and, once made, hides and
// shows as it always has (its fades included).
Loader {
    property bool needed: false
    anchors.fill: parent
    active: false
    onNeededChanged: if (needed) active = true
    Component.onCompleted: if (needed) active = true
}
