import QtQuick
import Quarnel

// One modal of a host (the window's overlay host, the editor's overlays): made while its model
// shows it, and kept, with the last model object it showed, until it has left. A model closes a
// modal the moment it says so, and often clears what the modal reads at the same moment (or a
// moment before); the layer keeps the modal, its `presented` turned off so that it zooms back
// and fades out over its own ease, and keeps handing it `held`, the last model object it was
// shown with, until its `present` falls. Then the modal goes and `released` hands the model
// back. A modal without `present` (one that shows and hides itself) goes at once. Shown again
// while it leaves, it is made afresh; another modal shown meanwhile never waits for it.
LayerOnDemand {
    id: modalLayer
    // What the model says: the modal is to show.
    property bool shown: false
    // The model object the modal shows, where it has one: null, or a value `shows` refuses, once
    // the model has closed it.
    property var model: null
    // Whether a value of `model` is one the modal is shown with (not a closed one).
    property var shows: (value) => value !== null && value !== undefined
    // The last model object the modal was shown with: what the modal reads, also as it leaves.
    property var held: null
    // The modal's property that is handed `held` in place of its own binding ("" for none).
    property string holder: ""
    // Whether the modal is made only with a model object: then it waits for one (its model may
    // say it is shown a moment before it hands over the object).
    property bool needsModel: holder !== ""
    // The modal has left (or was made afresh) and no longer reads this model object.
    signal released(var model)
    // The modal leaves and is kept until it has.
    readonly property bool leaving: live && !shown
    // Whether the modal is made: while shown, and while it leaves.
    property bool live: false
    active: made && live

    function present() { return item !== null && item.present === true }
    // `held` is owed back until it is released; it stays `held`, for the bindings of a modal on
    // its way out, until another takes its place.
    property bool owes: false
    function letGo() {
        if (!owes) return
        owes = false
        released(held)
    }
    function take(value) {
        if (!shown || !shows(value) || (value === held && owes)) return
        letGo()
        held = value
        owes = true
    }
    function finish() {
        if (!live) return
        live = false
        letGo()
    }
    function start() {
        if (needsModel && !shows(model)) return
        take(model)
        live = true
    }
    onModelChanged: {
        if (shown && !live) start()
        else take(model)
    }
    onShownChanged: {
        if (!shown) {
            if (!present()) finish()
            return
        }
        // Shown again as it leaves: made afresh, as it would be had it already gone.
        if (live) finish()
        start()
    }
    onLoaded: {
        if (item.hasOwnProperty("presented")) item.presented = Qt.binding(() => modalLayer.shown)
        if (holder !== "") item[holder] = Qt.binding(() => modalLayer.held)
    }
    Connections {
        target: modalLayer.item
        ignoreUnknownSignals: true
        function onPresentChanged() { if (!modalLayer.shown && !modalLayer.present()) modalLayer.finish() }
    }
    Component.onCompleted: if (shown) start()
    Component.onDestruction: if (leaving) letGo()
}
