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
        "stepEditor": { file: "StepEditorSheet.qml", properties: { editorSheets: WindowModels.editorSheets } },
        "runBlocker": { file: "RunBlockerSheet.qml", properties: { editorSheets: WindowModels.editorSheets } },
        "authoringBlocker": { file: "RunBlockerSheet.qml", properties: { source: "authoring", authoring: WindowModels.authoring } },
        "appIdentifier": { file: "AppIdentifierAlert.qml" },
        "editTest": { file: "EditTestDialog.qml", properties: { editorSheets: WindowModels.editorSheets } },
        "saveAsTemplate": { file: "SaveAsTemplateSheet.qml", properties: { editorSheets: WindowModels.editorSheets } },
        "enhancer": { file: "EnhancePopover.qml", properties: { editorSheets: WindowModels.editorSheets } },
        "agentIntegration": { file: "AIIntegrationModalOverlay.qml", closes: true },
        "costDashboard": typeof costDashboards !== "undefined"
                         ? { file: "CostDashboardModal.qml", properties: { host: costDashboards } } : undefined,
        "projectSettings": typeof projectSettings !== "undefined"
                           ? { file: "ProjectSettingsSheet.qml", properties: { host: projectSettings } } : undefined,
        "scheduler": typeof schedulers !== "undefined"
                     ? { file: "SchedulerModal.qml", properties: { host: schedulers } } : undefined,
        // The scheduled run's progress shows and hides itself with the shared progress model.
        "schedulerProgress": typeof schedulerProgress !== "undefined"
                             ? { file: "SchedulerProgressOverlay.qml", properties: { progress: schedulerProgress } } : undefined,
        // The due-run card shows and hides itself with the monitor's prompt.
        "pendingScheduleDialog": typeof dueRunDialog !== "undefined"
                                 ? { file: "DueRunDialog.qml", properties: { dialog: dueRunDialog } } : undefined,
        // The import's progress shows and hides itself with the shared import model.
        "agentImportProgress": typeof importProgress !== "undefined"
                               ? { file: "ImportProgressOverlay.qml", properties: { progress: importProgress } } : undefined })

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
        model: WindowModels.editorSheets !== null ? WindowModels.editorSheets.overlays : []
        delegate: OverlayLoader {}
    }
    // So do AI authoring (its blocker sheet) and the device preview (the app identifier prompt).
    Repeater {
        model: typeof authoring !== "undefined" && authoring !== null ? authoring.overlays : []
        delegate: OverlayLoader {}
    }
    Repeater {
        model: typeof devicePreview !== "undefined" && devicePreview !== null ? devicePreview.overlays : []
        delegate: OverlayLoader {}
    }
}
