import QtQuick

// A layer of the window that is made the first time it is needed and kept from then on, so
// that a layer hidden at the start costs the first frame nothing and, once made, hides and
// shows as it always has (its fades included). Its file is its `source` or, with initial
// properties, its `file` and `initial`, set as it is made. A layer made at the moment it first
// shows would show at once, without its fade in: made while `arrives` holds, its item (which
// then has an `arrived` property) is made as not arrived yet and arrives a turn of the event
// loop later, so that what it binds to `arrived` changes, and animates, as if it had been made
// before. A layer that is made and also shows only at times (an overlay) binds `active` to
// `made` and its own condition, so that it is made again each time it shows.
Loader {
    property bool needed: false
    property bool arrives: false
    property string file: ""
    property var initial: ({})
    property bool made: false
    anchors.fill: parent
    active: made
    function make() {
        if (made) return
        if (file !== "") setSource(file, arrives ? Object.assign({ arrived: false }, initial) : initial)
        made = true
    }
    onNeededChanged: if (needed) make()
    Component.onCompleted: if (needed) make()
    onLoaded: if (file !== "" && item.hasOwnProperty("arrived") && !item.arrived)
                  Qt.callLater(() => { if (item) item.arrived = true })
}
