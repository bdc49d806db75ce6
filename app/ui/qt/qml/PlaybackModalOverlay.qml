import QtQuick

// The dismissable modal of the editor's history overlays: the shared scaffold fitted to its
// content, which draws its own glass. `dismissed` comes from the backdrop only.
ModalScaffold {
    id: overlay
    sizing: "fitted"
    appliesGlass: false
}
