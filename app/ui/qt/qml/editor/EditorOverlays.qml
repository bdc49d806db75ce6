import QtQuick
import Quarnel

// The editor's overlays over the whole editor: the capture playback, the run history, the test
// analytics, the project analytics, the suite analytics and the suite dialogs, later above
// earlier. Each shows while the overlays model holds its value; the backdrop and the close
// buttons clear it.
Item {
    id: layers
    objectName: "editorOverlays"
    anchors.fill: parent
    required property var overlays

    // The low-disk banner floats at the top, below every modal.
    Rectangle {
        id: banner
        objectName: "lowDiskBanner"
        readonly property var model: layers.overlays.lowDiskBanner
        visible: model !== null && model.shown
        anchors.horizontalCenter: parent.horizontalCenter
        y: 90
        z: 0
        width: Math.min(model ? model.maxWidth : 520, parent.width - 40)
        height: bannerRow.implicitHeight + 20
        radius: 12
        color: Theme.warningBannerFill
        border.color: Theme.at(Theme.orange, 0.6)
        Row {
            id: bannerRow
            x: 14; anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Symbol { name: banner.model ? banner.model.symbol : ""; size: 20; color: Theme.orange; anchors.verticalCenter: parent.verticalCenter }
            Column {
                width: banner.width - 90
                Text { text: banner.model ? banner.model.title : ""; color: Theme.label; font.pixelSize: Theme.bodySize; font.bold: true }
                Text { width: parent.width; text: banner.model ? banner.model.message : ""; color: Theme.bannerText; font.pixelSize: Theme.footnoteSize; wrapMode: Text.Wrap }
            }
        }
        Symbol {
            objectName: "lowDiskClose"
            anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter
            name: "xmark.circle.fill"; size: 18; color: Theme.tertiaryLabel
            MouseArea { anchors.fill: parent; onClicked: banner.model.dismiss() }
        }
    }

    Loader {
        objectName: "playbackLayer"
        anchors.fill: parent
        z: 1
        active: layers.overlays.playback !== null
        sourceComponent: PlaybackModalOverlay {
            onDismissed: layers.overlays.closePlayback()
            CapturePlaybackView { playback: layers.overlays.playback; onCloseRequested: layers.overlays.closePlayback() }
        }
    }
    Loader {
        objectName: "historyLayer"
        anchors.fill: parent
        z: 2
        active: layers.overlays.runHistory !== null
        sourceComponent: PlaybackModalOverlay {
            onDismissed: layers.overlays.closeRunHistory()
            RunHistoryView { history: layers.overlays.runHistory; onCloseRequested: layers.overlays.closeRunHistory() }
        }
    }
    Loader {
        objectName: "analyticsLayer"
        anchors.fill: parent
        z: 3
        active: layers.overlays.testAnalytics !== null
        sourceComponent: PlaybackModalOverlay {
            onDismissed: layers.overlays.closeTestAnalytics()
            TestAnalyticsView { analytics: layers.overlays.testAnalytics; onCloseRequested: layers.overlays.closeTestAnalytics() }
        }
    }
    Loader {
        objectName: "projectAnalyticsLayer"
        anchors.fill: parent
        z: 4
        active: layers.overlays.projectAnalytics !== null
        sourceComponent: PlaybackModalOverlay {
            onDismissed: layers.overlays.closeProjectAnalytics()
            ProjectAnalyticsView { analytics: layers.overlays.projectAnalytics; onCloseRequested: layers.overlays.closeProjectAnalytics() }
        }
    }
    Loader {
        objectName: "suiteAnalyticsLayer"
        anchors.fill: parent
        z: 5
        active: layers.overlays.suiteAnalytics !== null
        sourceComponent: PlaybackModalOverlay {
            onDismissed: layers.overlays.closeSuiteAnalytics()
            SuiteAnalyticsView { analytics: layers.overlays.suiteAnalytics; onCloseRequested: layers.overlays.closeSuiteAnalytics() }
        }
    }
    // The suite dialogs need no open project.
    Loader {
        anchors.fill: parent
        z: 6
        active: layers.overlays.suiteSheets !== null
        sourceComponent: SuiteSheets { sheets: layers.overlays.suiteSheets }
    }
}
