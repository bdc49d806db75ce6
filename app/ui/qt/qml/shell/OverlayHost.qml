import QtQuick
import Quarnel

// The window's one overlay host: draws each overlay the presentation lists as shown, in its
// order (later above earlier). A modal plugs in here by its kind; the window is never edited
// for it. Kinds without a view here are drawn elsewhere or not built yet.
Item {
    id: host
    objectName: "overlayHost"
    anchors.fill: parent
    z: 1000
    // Each kind's file, the models it is made with, and whether its `closeRequested` dismisses
    // it. By file name, not as inline components, so that a modal is compiled the first time it
    // is shown rather than with the window.
    readonly property var views: ({
        "account": { file: "AccountPanel.qml", closes: true },
        "cloudSyncBackups": { file: "CloudBackupsModal.qml", closes: true },
        "stepEditor": { file: "StepEditorSheet.qml" },
        "runBlocker": { file: "RunBlockerSheet.qml" },
        "authoringBlocker": { file: "RunBlockerSheet.qml", properties: { source: "authoring" } },
        "appIdentifier": { file: "AppIdentifierAlert.qml", properties: { preview: WindowModels.devicePreview } },
        "editTest": { file: "EditTestDialog.qml" },
        "saveAsTemplate": { file: "SaveAsTemplateSheet.qml" },
        "enhancer": { file: "EnhancePopover.qml" },
        "agentIntegration": { file: "AIIntegrationModalOverlay.qml", closes: true },
        "costDashboard": WindowModels.costDashboards !== null
                         ? { file: "CostDashboardModal.qml", properties: { host: WindowModels.costDashboards } } : undefined,
        "projectSettings": WindowModels.projectSettings !== null
                           ? { file: "ProjectSettingsSheet.qml", properties: { host: WindowModels.projectSettings } } : undefined,
        "scheduler": WindowModels.schedulers !== null
                     ? { file: "SchedulerModal.qml", properties: { host: WindowModels.schedulers } } : undefined,
        // The scheduled run's progress shows and hides itself with the shared progress model.
        "schedulerProgress": WindowModels.schedulerProgress !== null
                             ? { file: "SchedulerProgressOverlay.qml", properties: { progress: WindowModels.schedulerProgress } } : undefined,
        // The due-run card shows and hides itself with the monitor's prompt.
        "pendingScheduleDialog": WindowModels.dueRunDialog !== null
                                 ? { file: "DueRunDialog.qml", properties: { dialog: WindowModels.dueRunDialog } } : undefined,
        // The import's progress shows and hides itself with the shared import model.
        "agentImportProgress": WindowModels.importProgress !== null
                               ? { file: "ImportProgressOverlay.qml", properties: { progress: WindowModels.importProgress } } : undefined })

    // One overlay of either list: its file is set once, made while the overlay is shown.
    component OverlayLoader: Loader {
        required property var modelData
        readonly property var view: host.views[modelData.kind]
        anchors.fill: parent
        active: modelData.shown && view !== undefined
        Component.onCompleted: if (view !== undefined) setSource(view.file, view.properties ?? {})
        onLoaded: if (view.closes) item.closeRequested.connect(() => projectScreen.dismissOverlay(modelData.kind))
    }

    Repeater {
        model: projectScreen.overlays
        delegate: OverlayLoader {
            required property int index
            z: index
        }
    }

    // The editor's sheets list their own overlays (a window without them lists none).
    Repeater {
        model: typeof editorSheets !== "undefined" ? editorSheets.overlays : []
        delegate: OverlayLoader {}
    }
    // So do AI authoring (its blocker sheet) and the device preview (the app identifier prompt).
    Repeater {
        model: typeof authoring !== "undefined" && authoring !== null ? authoring.overlays : []
        delegate: OverlayLoader {}
    }
    Repeater {
        model: WindowModels.devicePreview !== null ? WindowModels.devicePreview.overlays : []
        delegate: OverlayLoader {}
    }
}
