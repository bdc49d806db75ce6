import QtQuick
import Quarnel

// What a test column shows of the session authoring into it, below its header: nothing while
// no session runs, the setup banner until the first goal starts, then the heads-up display.
Item {
    id: overlay
    objectName: "authoringOverlay"
    required property AuthoringSessionModel session
    required property var looks     // the authoring looks
    readonly property string shown: session.panel

    implicitHeight: shown === "none" ? 0 : loader.implicitHeight + looks.panel.overlayPadTop

    Loader {
        id: loader
        x: overlay.looks.panel.overlayPadX
        y: overlay.looks.panel.overlayPadTop
        width: overlay.width - 2 * overlay.looks.panel.overlayPadX
        active: overlay.shown !== "none"
        sourceComponent: overlay.shown === "hud" ? hudView : bannerView
    }
    Component {
        id: hudView
        AuthoringHUD { session: overlay.session; looks: overlay.looks }
    }
    Component {
        id: bannerView
        AuthoringSetupBanner { session: overlay.session; looks: overlay.looks }
    }
}
