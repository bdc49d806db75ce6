import QtQuick
import Quarnel

// The window's one overlay host: draws each overlay the presentation lists as shown, in its
// order (later above earlier). A modal plugs in here by its kind; the window is never edited
// for it. Kinds without a view here are drawn elsewhere or not built yet. Each overlay is one
// ModalLayer: a modal the model closes leaves with its motion, still showing what it showed.
Item {
    id: host
    // The window's models (the `WindowModels` singleton): a modal of any area plugs in here and
    // is made with its own. A model the program did not make is null: its overlays never show.
    required property var models
    readonly property ProjectScreenModel projectScreen: host.models.projectScreen
    readonly property CloudBackupsModel cloudBackups: host.models.cloudBackups
    readonly property AgentIntegrationModel agentIntegration: host.models.agentIntegration
    readonly property var authoring: host.models.authoring
    readonly property EditorSheetsModel editorSheets: host.models.editorSheets
    readonly property var devicePreview: host.models.devicePreview
    objectName: "overlayHost"
    anchors.fill: parent
    z: 1000
    // Each kind's file, the models it is made with, and whether its `closeRequested` dismisses
    // it. By file name, not as inline components, so that a modal is compiled the first time it
    // is shown rather than with the window. A modal whose model clears what it shows as it closes
    // names the property it reads it by (`holds`), what it reads (`model`) and which values are
    // those of an open modal (`shows`): its layer keeps the last of them while it leaves.
    readonly property var views: ({
        "account": { file: "AccountPanel.qml", closes: true,
                     properties: { projectScreen: host.projectScreen, cloudBackups: host.cloudBackups,
                                   localSupport: host.models.localSupport } },
        "cloudSyncBackups": { file: "CloudBackupsModal.qml", closes: true, properties: { cloudBackups: host.cloudBackups } },
        "stepEditor": { file: "StepEditorSheet.qml", properties: { editorSheets: host.editorSheets },
                        holds: "state", model: () => host.editorSheets.stepEditor, shows: (v) => v.shown },
        "runBlocker": { file: "RunBlockerSheet.qml", properties: { editorSheets: host.editorSheets },
                        holds: "reason", model: () => host.editorSheets.runBlocker, shows: (v) => v.id !== "" },
        "authoringBlocker": { file: "RunBlockerSheet.qml", properties: { source: "authoring", authoring: host.authoring },
                              holds: "reason", model: () => host.authoring.actionableFailure, shows: (v) => v.id !== "" },
        "appIdentifier": { file: "AppIdentifierAlert.qml", properties: { preview: host.devicePreview },
                           holds: "prompt", model: () => host.devicePreview.appIdentifierPrompt, shows: (v) => v.shown },
        "editTest": { file: "EditTestDialog.qml", properties: { editorSheets: host.editorSheets },
                      holds: "form", model: () => host.editorSheets.editTest,
                      shows: (v) => v.runCount > 0 || v.name !== "" || v.description !== "" || v.parameters.length > 0 },
        "saveAsTemplate": { file: "SaveAsTemplateSheet.qml", properties: { editorSheets: host.editorSheets },
                            holds: "form", model: () => host.editorSheets.saveAsTemplate, shows: (v) => v.title !== "" },
        "enhancer": { file: "EnhancePopover.qml", properties: { editorSheets: host.editorSheets } },
        "agentIntegration": { file: "AIIntegrationModalOverlay.qml", closes: true,
                              properties: { agentIntegration: host.agentIntegration } },
        "costDashboard": host.models.costDashboards !== null
                         ? { file: "CostDashboardModal.qml", properties: { host: host.models.costDashboards } } : undefined,
        "projectSettings": host.models.projectSettings !== null
                           ? { file: "ProjectSettingsSheet.qml", properties: { host: host.models.projectSettings } } : undefined,
        "scheduler": host.models.schedulers !== null
                     ? { file: "SchedulerModal.qml", properties: { host: host.models.schedulers } } : undefined,
        // The scheduled run's progress shows and hides itself with the shared progress model.
        "schedulerProgress": host.models.schedulerProgress !== null
                             ? { file: "SchedulerProgressOverlay.qml", presenter: host.models.schedulerProgress,
                                 properties: { progress: host.models.schedulerProgress } } : undefined,
        // The due-run card shows and hides itself with the monitor's prompt; drawn with Qt Quick
        // Controls, it is made when first presented (`onDemand`).
        "pendingScheduleDialog": host.models.dueRunDialog !== null
                                 ? { file: "DueRunDialog.qml", presenter: host.models.dueRunDialog, onDemand: true,
                                     properties: { dialog: host.models.dueRunDialog } } : undefined,
        // The import's progress shows and hides itself with the shared import model; made when
        // first presented, like the due-run card.
        "agentImportProgress": host.models.importProgress !== null
                               ? { file: "ImportProgressOverlay.qml", presenter: host.models.importProgress,
                                   onDemand: true, properties: { progress: host.models.importProgress } } : undefined })

    // The window's first frame is on screen (a window that does not say so never holds an
    // overlay back for it).
    readonly property bool afterFirstFrame: Window.window !== null && Window.window.firstFrameShown !== false

    // Whether an overlay of a list needs its loader now: shown, with a view here, and not one that
    // waits for the first frame unless it is presented.
    function needsLoader(overlay) {
        const view = host.views[overlay.kind]
        return overlay.shown && view !== undefined && (view.presenter === undefined || view.presenter.presented)
    }
    // A list's loaders are made once the first frame is on screen, or before it as soon as one of
    // its overlays needs its loader: the landing draws none of its hidden overlays, so its first
    // frame does not wait for their loaders (each a delegate with its bindings).
    function listed(overlays) {
        return host.afterFirstFrame || overlays.some(host.needsLoader) ? overlays : []
    }

    // One overlay of either list: its file is set once, made while the overlay is shown and kept
    // while it leaves. An overlay that shows and hides itself with its `presenter` is listed as
    // shown from the start: it is made once the window's first frame is on screen, or as soon as
    // it is presented if that comes first, and kept, so that the first screen draws without its
    // toolkit and it still fades in as it always has. One drawn with Qt Quick Controls
    // (`onDemand`) waits for its first presentation, so that a window that never shows it never
    // loads them: made after the first frame, it is made as not arrived yet (its `arrived`
    // property) and arrives a turn of the event loop later, so that its fade in runs as before.
    // A list's delegates are made once, by position (each list keeps its kinds in one order):
    // the list changes as a modal opens or closes, and a leaving modal outlives that change.
    component OverlayLoader: ModalLayer {
        required property int index
        required property var overlays
        readonly property var modelData: overlays[index]
        readonly property var view: host.views[modelData.kind]
        needed: view === undefined || view.presenter === undefined
                || (host.afterFirstFrame && !view.onDemand) || view.presenter.presented
        file: view !== undefined ? view.file : ""
        initial: view !== undefined ? (view.properties ?? {}) : ({})
        arrives: view !== undefined && view.onDemand === true && host.afterFirstFrame
        shown: modelData.shown && view !== undefined
        holder: view !== undefined && view.holds !== undefined ? view.holds : ""
        model: view !== undefined && view.model !== undefined ? view.model() : null
        shows: view !== undefined && view.shows !== undefined ? view.shows : ((value) => value !== null && value !== undefined)
        onLoaded: if (view.closes) item.closeRequested.connect(() => host.projectScreen.dismissOverlay(modelData.kind))
    }

    Repeater {
        model: host.listed(host.projectScreen.overlays).length
        delegate: OverlayLoader { overlays: host.projectScreen.overlays; z: index }
    }

    // The editor's sheets list their own overlays (a window without them lists none).
    Repeater {
        model: host.editorSheets !== null ? host.listed(host.editorSheets.overlays).length : 0
        delegate: OverlayLoader { overlays: host.editorSheets.overlays }
    }
    // So do AI authoring (its blocker sheet) and the device preview (the app identifier prompt).
    Repeater {
        model: host.authoring !== null ? host.listed(host.authoring.overlays).length : 0
        delegate: OverlayLoader { overlays: host.authoring.overlays }
    }
    Repeater {
        model: host.devicePreview !== null ? host.listed(host.devicePreview.overlays).length : 0
        delegate: OverlayLoader { overlays: host.devicePreview.overlays }
    }
}
