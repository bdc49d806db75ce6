import QtQuick
import Quarnel

// The authoring popover beside a test column with the session's overlay and two reasoning
// tiles. The scene's name picks the state: "authoring" (empty prompt, setup banner with a
// build line and the device connecting), "authoring-preflight", "authoring-error", "authoring-hud", "authoring-paused".
Window {
    id: scene
    // The window's model, as the program hands it to the screens.
    readonly property var authoring: WindowModels.authoring
    width: 1200; height: 840
    visible: true
    color: "#101114"
    readonly property string state: Qt.application.arguments[1]

    AuthorTestsInputPopover {
        x: 40; y: 40
        model: authoring
    }
    Item {
        x: 640; y: 40; width: 420; height: 760
        AuthoringOverlay {
            id: overlay
            width: parent.width
            session: authoringSession
            looks: authoring.looks
        }
        ExplorationReasoningTile {
            y: 240; width: parent.width
            looks: authoring.looks
            title: "QUARNEL THINKING"
            prompt: "Looking for the sign-in button on the welcome screen."
        }
        ExplorationReasoningTile {
            y: 360; width: parent.width
            looks: authoring.looks
            phase: "observed"
            title: "QUARNEL THINKING"
            prompt: "The welcome screen shows two buttons, \"Sign in\" and \"Create account\". The sign-in button sits "
                    + "below the logo; tapping it should open the form with the email and password fields."
        }
    }

    Component.onCompleted: {
        authoringFixture.startPanelSession()
        if (state === "authoring") {
            authoringFixture.showPanelActivity("Building the app…")
            authoringSession.buildMessage = "Building Shop for the emulator (debug)…"
            authoringFixture.setConnectionPhase("connecting")
            return
        }
        authoringFixture.showPanelGoal("Sign in with a known account")
        authoringFixture.showPanelActivity("Tapping \"Sign in\" on the welcome screen")
        if (state === "authoring-paused") authoringSession.togglePause()
        authoring.promptText = "Author a test for the sign-in screen"
        if (state === "authoring-preflight") {
            authoring.startAuthoring()
        } else if (state === "authoring-error") {
            authoringFixture.failRequestsWith("Quarnel's AI service is temporarily unavailable — try again shortly.")
            authoring.startAuthoring()
            authoringFixture.runWorker()
        }
    }
}
