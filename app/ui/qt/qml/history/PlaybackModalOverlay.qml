import QtQuick

// The dismissable modal of the editor's history overlays: the shared scaffold fitted to its
// content, which draws its own glass. `dismissed` comes from the backdrop and from Escape, as
// with the other modals; the overlay takes the keyboard when it shows.
ModalScaffold {
    id: overlay
    sizing: "fitted"
    appliesGlass: false
    focus: true
    Keys.onEscapePressed: (event) => { event.accepted = true; overlay.dismissed() }
    Component.onCompleted: forceActiveFocus()
}
