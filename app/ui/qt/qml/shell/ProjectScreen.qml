import QtQuick
import QtQuick.Layouts
import Quarnel

// The project screen: the landing (logo with the sign-in form, or with the three large
// actions) or, with a project open, the compact toolbar row above the editor and the device
// preview; the new-project and open-project popovers and the loading card over it all.
// What it makes with the window draws without Qt Quick Controls, as the landing is the usual
// first screen: what needs them (the popovers, the agent's badge, the sign-up screen) is named
// by file and made when first shown.
Item {
    id: screen
    // A screen the window loads by file name, so it takes its models itself and hands them down.
    readonly property ProjectScreenModel projectScreen: WindowModels.projectScreen
    objectName: "projectScreen"
    readonly property var looks: screen.projectScreen.looks
    readonly property bool landing: screen.projectScreen.face !== "project"
    // A project is open, whether or not anyone is signed in (the sign-in form over a project
    // lasts only until the project closes).
    readonly property bool projectOpen: screen.projectScreen.face === "project" || screen.projectScreen.face === "signInOverProject"

    Component.onCompleted: {
        screen.projectScreen.shown()
        screen.offerGlassBackdrop()
    }
    // The agent's badge leaving the toolbar: a copy where it stood shrinks and fades.
    function badgeLeaves(at, controllerName) {
        if (!ShellConstants.animations) return
        leavingBadge.x = at.x
        leavingBadge.y = at.y
        leavingBadge.setSource("AgentControlBadge.qml", { projectScreen: screen.projectScreen, controllerName: controllerName, leaving: true })
    }
    Loader {
        id: leavingBadge
        objectName: "leavingAgentBadge"
        z: 10
        Connections {
            target: leavingBadge.item
            function onGone() { leavingBadge.source = "" }
        }
    }
    Component.onDestruction: {
        screen.projectScreen.gone()
        const window = screen.Window.window
        if (window !== null && window.glassBackdrop === glassBackdrop) window.glassBackdrop = null
    }

    // The glass panel the padded screen is drawn in, rounded, without a tint.
    GlassPanel {
        id: projectPanel
        objectName: "projectPanel"
        anchors.fill: parent
        cornerRadius: WindowModels.shell.looks.projectCornerRadius
        hasTint: false
    }

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: WindowModels.shell.looks.projectPadding
        spacing: looks.bodySpacing

        // The flexible spaces above and below the header centre the landing; with a project
        // open (signed in or not) there are none.
        Item { objectName: "landingSpacerTop"; Layout.fillHeight: true; visible: !screen.projectOpen }

        // The header: the logo over the sign-in form or the toolbar row, a centred stack at the
        // platform's default spacing, across the whole width on the landing; with a project open
        // at its own width (the toolbar row's spacer takes the width the row is offered).
        ColumnLayout {
            id: header
            objectName: "header"
            Layout.fillWidth: !screen.projectOpen || screen.projectScreen.face === "project"
            // A layout grows no wider than its items ask unless told it may.
            Layout.maximumWidth: Number.POSITIVE_INFINITY
            spacing: Theme.defaultSpacing

            Item {
                id: logo
                objectName: "logo"
                visible: screen.projectScreen.showsLogo
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: looks.logoWidth; implicitHeight: logoText.implicitHeight
                opacity: glow.hovering ? looks.logoActiveOpacity : looks.logoIdleOpacity
                Behavior on opacity { enabled: ShellConstants.animations; NumberAnimation { duration: Theme.fadeOutMs; easing.type: Easing.OutQuad } }
                Text {
                    id: logoText
                    anchors.fill: parent
                    horizontalAlignment: Text.AlignHCenter
                    text: looks.wordmark
                    color: looks.accent
                    font.family: "monospace"; font.pixelSize: Theme.wordmarkSize; font.weight: Font.Black; font.letterSpacing: 12
                }
                LogoGlow { id: glow; anchors.fill: parent; source: logoText; glowColor: looks.glow }
            }

            AccountAuthForm {
                account: WindowModels.account
                // It comes and goes over the header's ease-in-out, scaling about its centre and fading.
                readonly property Presence motion: Presence {
                    shown: screen.projectScreen.showsSignInForm
                    enterMs: looks.headerMs; leaveMs: looks.headerMs
                    fromScale: looks.signInFormScale
                }
                visible: motion.present
                // A leaving form takes no more input and lets its field's focus go.
                enabled: motion.shown
                opacity: motion.progress
                scale: motion.scale
                Layout.alignment: Qt.AlignHCenter
            }

            RowLayout {
                id: toolbar
                objectName: "toolbar"
                readonly property bool signedIn: screen.projectScreen.face === "actions" || screen.projectScreen.face === "project"
                // It comes and goes over the header's ease-in-out with a fade, in the sign-in form's
                // place; a leaving row still shows the items it had and takes no more clicks.
                readonly property Presence motion: Presence {
                    shown: toolbar.signedIn
                    enterMs: looks.headerMs; leaveMs: looks.headerMs
                }
                property var shownItems: []
                Component.onCompleted: shownItems = screen.projectScreen.toolbarItems
                Connections {
                    target: screen.projectScreen
                    // Signed out the model lists no items: the leaving row keeps the last ones.
                    function onToolbarChanged() {
                        if (screen.projectScreen.toolbarItems.length > 0) toolbar.shownItems = screen.projectScreen.toolbarItems
                    }
                }
                visible: motion.present
                opacity: motion.progress
                enabled: motion.shown
                Layout.alignment: screen.landing ? Qt.AlignHCenter : Qt.AlignLeft
                Layout.fillWidth: !screen.landing
                spacing: screen.projectScreen.toolbarSpacing
                Repeater {
                    model: toolbar.shownItems
                    delegate: Loader {
                        required property var modelData
                        Layout.fillWidth: modelData.kind === "spacer"
                        sourceComponent: modelData.kind === "projectName" ? nameItem
                                       : modelData.kind === "spacer" ? spacerItem
                                       : modelData.kind === "agentBadge" ? badgeItem : iconItem
                        Component { id: nameItem
                            Text { objectName: "projectName"; text: modelData.text; color: Theme.label
                                   font.family: "monospace"; font.pixelSize: looks.projectNameSize; font.weight: looks.projectNameWeight } }
                        Component { id: spacerItem; Item { implicitWidth: 1; implicitHeight: 1 } }
                        Component { id: badgeItem; Loader {
                            Component.onCompleted: setSource("AgentControlBadge.qml", { projectScreen: screen.projectScreen, controllerName: modelData.text })
                            Component.onDestruction: if (item) screen.badgeLeaves(mapToItem(screen, 0, 0), modelData.text) } }
                        Component { id: iconItem
                            ProjectActionIcon {
                                Component.onCompleted: screen.actionIcons[kind] = this
                                Component.onDestruction: if (screen.actionIcons[kind] === this) delete screen.actionIcons[kind]
                                projectScreen: screen.projectScreen
                                kind: modelData.kind; symbol: modelData.symbol; label: modelData.label
                                compact: modelData.compact; help: modelData.help
                                hovered: screen.projectScreen.hoveredKinds.indexOf(modelData.kind) >= 0
                                effectKey: modelData.kind === "newProject" ? screen.projectScreen.newProjectDialogShown
                                         : modelData.kind === "openProject" ? screen.projectScreen.openProjectDialogShown
                                         : modelData.kind === "settings" && screen.projectScreen.overlays.some((o) => o.kind === "account" && o.shown)
                            } }
                    }
                }
            }
        }

        // The editor and the device preview side by side, once a project is open: made when a
        // project first opens and kept from then on, so that the landing makes none of their panels.
        LayerOnDemand {
            id: workRow
            objectName: "workRow"
            readonly property bool shown: screen.projectScreen.showsEditorAndPreview
            visible: shown
            anchors.fill: undefined
            Layout.fillWidth: true; Layout.fillHeight: true
            needed: shown
            sourceComponent: RowLayout {
                readonly property Item editorPanel: editorPanel
                spacing: looks.workRowSpacing
                GlassPanel {
                    id: editorPanel
                    objectName: "editorPanel"
                    Layout.fillWidth: true; Layout.fillHeight: true
                    cornerRadius: looks.editorRadius
                    tint: looks.editorTint
                    shadow: false
                    // The editor screen, where the window has one: made while a project is
                    // open and gone with it, so its columns, edits and search belong to that
                    // project (and that user) alone.
                    Loader {
                        objectName: "editorScreenLoader"
                        anchors.fill: parent
                        active: WindowModels.editorScreen !== null && screen.projectScreen.showsEditorAndPreview
                        source: "EditorScreen.qml"
                    }
                }
                // The device preview, bare beside the editor's glass, at its own width: the phone
                // or the shown frame and the pane's padding; the editor takes the rest.
                Item {
                    id: previewPanel
                    objectName: "devicePreview"
                    readonly property bool hasPane: WindowModels.devicePreview !== null
                    readonly property real idealWidth: paneLoader.item ? paneLoader.item.implicitWidth : noPaneText.implicitWidth + 32
                    Layout.fillWidth: false; Layout.fillHeight: true
                    Layout.preferredWidth: idealWidth; Layout.minimumWidth: idealWidth; Layout.maximumWidth: idealWidth
                    Text { id: noPaneText; objectName: "noPaneText"; anchors.centerIn: parent; visible: !previewPanel.hasPane; text: looks.noDevice; color: Theme.at(Theme.label, 0.5); font.pixelSize: Theme.bodySize }
                    // The device preview pane, where the window has one; made with the editor.
                    Loader {
                        id: paneLoader
                        anchors.fill: parent
                        active: previewPanel.hasPane && (screen.projectScreen.showsEditorAndPreview || item !== null)
                        Component.onCompleted: setSource("DevicePreviewPane.qml", {
                            model: WindowModels.devicePreview,
                            touchIndicators: WindowModels.components !== null ? WindowModels.components.touchIndicators : null })
                    }
                }
            }
        }

        Item { objectName: "landingSpacerBottom"; Layout.fillHeight: true; visible: !screen.projectOpen }
    }

    // Each popover is made the first time it is shown and kept from then on; it is made hidden
    // and then shown, so that it starts from an empty name and takes the focus as it always has.
    // Each hangs under the button it belongs to, kept inside the window; centred while the
    // button is not drawn.
    property var actionIcons: ({})
    function popoverPlace(kind, width, height, shown) {
        var icon = shown ? actionIcons[kind] : undefined
        if (!icon || !icon.visible) return Qt.point((screen.width - width) / 2, (screen.height - height) / 2)
        var below = icon.mapToItem(screen, icon.width / 2, icon.height)
        return Qt.point(Math.max(0, Math.min(screen.width - width, below.x - width / 2)),
                        Math.min(screen.height - height, below.y + screen.looks.popoverOffset))
    }
    LayerOnDemand {
        id: newProjectHost
        readonly property bool shown: screen.projectScreen.newProjectDialogShown
        anchors.fill: undefined
        readonly property point place: screen.popoverPlace("newProject", width, height, shown)
        x: place.x; y: place.y
        needed: shown
        file: "AddNameDialog.qml"
        initial: ({ objectName: "newProjectPopover", visible: false,
                    title: screen.looks.newProjectTitle, placeholder: screen.looks.newProjectPlaceholder,
                    buttonTitle: screen.looks.newProjectButton, initialName: "" })
        onLoaded: {
            item.addName.connect((name) => screen.projectScreen.confirmNewProjectName(name))
            item.cancelled.connect(() => screen.projectScreen.cancelNewProjectDialog())
            item.visible = Qt.binding(() => newProjectHost.shown)
        }
    }
    LayerOnDemand {
        id: openProjectHost
        readonly property bool shown: screen.projectScreen.openProjectDialogShown
        anchors.fill: undefined
        readonly property point place: screen.popoverPlace("openProject", width, height, shown)
        x: place.x; y: place.y
        needed: shown
        file: "OpenProjectPopover.qml"
        initial: ({ projectScreen: screen.projectScreen, visible: false })
        onLoaded: item.visible = Qt.binding(() => openProjectHost.shown)
    }

    // The loading card dims the window and takes every click while a project loads; named by
    // file and made the first time a project loads, then kept (the landing draws without it).
    // It stands above every modal of the window and of the editor: a modal open as a project
    // starts loading is neither drawn above the card nor clicked through it.
    LayerOnDemand {
        id: loadingLayer
        objectName: "loadingOverlay"
        z: overlayHost.z + 1
        readonly property bool shown: screen.projectScreen.loadingText !== ""
        // It fades in and out over the quick ease-in-out.
        readonly property Presence motion: Presence { shown: loadingLayer.shown }
        visible: motion.present
        opacity: motion.progress
        needed: shown
        file: "ProjectLoadingOverlay.qml"
        initial: ({ projectScreen: screen.projectScreen })
    }

    // The editor's history overlays (run history, analytics, playback), where a program gives
    // their model; by file name, so that they are compiled only once a project is open.
    Loader {
        readonly property bool hasOverlays: WindowModels.editorOverlays !== null
        anchors.fill: parent
        active: hasOverlays && screen.projectScreen.showsEditorAndPreview
        // The file and its model are kept while inactive: each activation makes them anew.
        Component.onCompleted: if (hasOverlays) setSource("EditorOverlays.qml", { overlays: WindowModels.editorOverlays })
        // The editor panel's place, for what floats over the editor alone.
        onLoaded: item.editorArea = Qt.binding(() => {
            const row = workRow.item
            if (!row) return Qt.rect(0, 0, 0, 0)
            const panel = row.editorPanel
            return Qt.rect(body.x + workRow.x + row.x + panel.x, body.y + workRow.y + row.y + panel.y, panel.width, panel.height)
        })
    }

    // Every window-level modal, drawn over the rest of the screen in the presentation's order.
    OverlayHost { id: overlayHost; models: WindowModels }

    // What the glass above the screen's content (its modals, popovers and panels over the
    // editor, the update button) shows blurred: the content, lying on the screen's own panel.
    GlassBackdrop {
        id: glassBackdrop
        sourceItem: body
        floor: projectPanel
        under: Qt.tint(Theme.windowFill, Theme.glassLayer)
    }
    function offerGlassBackdrop() {
        const window = screen.Window.window
        if (window !== null && window.glassBackdrop !== undefined) window.glassBackdrop = glassBackdrop
    }
    Window.onWindowChanged: offerGlassBackdrop()
}
