import QtQuick

// The window's one overlay host: draws each overlay the presentation lists as shown, in its
// order (later above earlier). A modal plugs in here by its kind; the window is never edited
// for it. Kinds without a view here are drawn elsewhere or not built yet.
Item {
    id: host
    objectName: "overlayHost"
    anchors.fill: parent
    z: 1000
    readonly property var views: ({ "account": accountView, "cloudSyncBackups": cloudBackupsView,
                                    "stepEditor": stepEditorView, "runBlocker": runBlockerView,
                                    "editTest": editTestView, "saveAsTemplate": saveAsTemplateView,
                                    "enhancer": enhancerView,
                                    "agentIntegration": agentIntegrationView,
                                    "costDashboard": typeof costDashboards !== "undefined" ? costDashboardView : undefined,
                                    "projectSettings": typeof projectSettings !== "undefined" ? projectSettingsView : undefined,
                                    "scheduler": typeof schedulers !== "undefined" ? schedulerView : undefined,
                                    "schedulerProgress": typeof schedulerProgress !== "undefined" ? schedulerProgressView : undefined,
                                    "pendingScheduleDialog": typeof dueRunDialog !== "undefined" ? dueRunView : undefined,
                                    "agentImportProgress": typeof importProgress !== "undefined" ? importProgressView : undefined })

    Repeater {
        model: projectScreen.overlays
        delegate: Loader {
            required property var modelData
            required property int index
            anchors.fill: parent
            z: index
            active: modelData.shown && host.views[modelData.kind] !== undefined
            sourceComponent: host.views[modelData.kind] ?? null
        }
    }

    // The editor's sheets list their own overlays (a window without them lists none).
    Repeater {
        model: typeof editorSheets !== "undefined" ? editorSheets.overlays : []
        delegate: Loader {
            required property var modelData
            anchors.fill: parent
            active: modelData.shown && host.views[modelData.kind] !== undefined
            sourceComponent: host.views[modelData.kind] ?? null
        }
    }
    Component { id: stepEditorView; StepEditorSheet {} }
    Component { id: runBlockerView; RunBlockerSheet {} }
    Component { id: editTestView; EditTestDialog {} }
    Component { id: saveAsTemplateView; SaveAsTemplateSheet {} }
    Component { id: enhancerView; EnhancePopover {} }

    Component {
        id: cloudBackupsView
        CloudBackupsModal { onCloseRequested: projectScreen.dismissOverlay("cloudSyncBackups") }
    }
    // The import's progress shows and hides itself with the shared import model.
    Component {
        id: importProgressView
        ImportProgressOverlay { progress: importProgress }
    }
    // The due-run card shows and hides itself with the monitor's prompt.
    Component {
        id: dueRunView
        DueRunDialog { dialog: dueRunDialog }
    }
    Component {
        id: schedulerView
        SchedulerModal { host: schedulers }
    }
    // The scheduled run's progress shows and hides itself with the shared progress model.
    Component {
        id: schedulerProgressView
        SchedulerProgressOverlay { progress: schedulerProgress }
    }
    Component {
        id: projectSettingsView
        ProjectSettingsSheet { host: projectSettings }
    }
    Component {
        id: costDashboardView
        CostDashboardModal { host: costDashboards }
    }
    Component {
        id: agentIntegrationView
        AIIntegrationModalOverlay { onCloseRequested: projectScreen.dismissOverlay("agentIntegration") }
    }
    Component {
        id: accountView
        AccountPanel { onCloseRequested: projectScreen.dismissOverlay("account") }
    }
}
