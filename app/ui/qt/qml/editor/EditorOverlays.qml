import QtQuick
import QtQuick.Controls
import Quarnel

// The editor's overlays over the editor's content: the capture playback, the run history, the test
// analytics, the project analytics, the suite analytics and the suite dialogs, later above
// earlier. Each shows while the overlays model holds its value; the backdrop and the close
// buttons clear it, and it leaves with its motion.
Item {
    id: layers
    objectName: "editorOverlays"
    anchors.fill: parent
    required property var overlays
    // The editor screen's place in this item: the low-disk banner floats over it alone.
    property rect editorArea: Qt.rect(0, 0, width, height)

    // The low-disk banner floats at the top of the editor screen's content, below every modal,
    // casting a soft shadow. It slides down from the top edge, fading in, as shedding starts and
    // back up as it ends; its close button hides it at once for the rest of the episode.
    Item {
        id: banner
        objectName: "lowDiskBanner"
        readonly property var model: layers.overlays.lowDiskBanner
        readonly property bool shown: model !== null && model.shown
        // Set by the close button, so that the banner goes without sliding; the next episode
        // clears it.
        property bool closedHere: false
        onShownChanged: if (shown) closedHere = false
        readonly property real shownY: layers.editorArea.y + (model ? model.topPadding : 0)
        visible: opacity > 0 && !closedHere
        x: layers.editorArea.x + (layers.editorArea.width - width) / 2
        y: shown ? shownY : -height
        opacity: shown ? 1 : 0
        Behavior on y { NumberAnimation { duration: Theme.shortMs; easing.type: Easing.InOutQuad } }
        Behavior on opacity { NumberAnimation { duration: Theme.shortMs; easing.type: Easing.InOutQuad } }
        z: 0
        // A glass shape drawn above it (a modal opened over the editor) shows it blurred.
        readonly property GlassLevel glassLevel: GlassLevel { modal: banner }
        // At most 520 wide, narrower only when the editor is.
        width: Math.min(model ? model.maxWidth : 520, layers.editorArea.width)
        height: bannerRow.implicitHeight + 20
        ShapeShadow {
            objectName: "lowDiskShadow"
            y: banner.model ? banner.model.shadowOffsetY : 0
            width: parent.width; height: parent.height
            color: Theme.at(Theme.black, banner.model ? banner.model.shadowOpacity : 0)
            glowRadius: banner.model ? banner.model.shadowRadius : 0
            spread: 0
            cornerRadius: 8 + glowRadius
        }
        // The project's translucent glass, tinted orange, outlined in orange inside its shape.
        GlassPanel {
            objectName: "lowDiskMaterial"
            anchors.fill: parent
            cornerRadius: 8
            tint: Theme.at(Theme.orange, 0.08)
        }
        ContinuousRectangle {
            objectName: "lowDiskOutline"
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.color: Theme.at(Theme.orange, 0.25)
            border.width: 1
        }
        Row {
            id: bannerRow
            x: 10; y: 10
            width: parent.width - 20
            spacing: 10
            Symbol { objectName: "lowDiskSymbol"; name: banner.model ? banner.model.symbol : ""; size: Theme.bodySize; color: Theme.orange }
            Column {
                width: bannerRow.width - 60
                spacing: 4
                Text { objectName: "lowDiskTitle"; text: banner.model ? banner.model.title : ""; color: Theme.orange; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
                Text { objectName: "lowDiskMessage"; width: parent.width; text: banner.model ? banner.model.message : ""; color: Theme.secondaryLabel; font.pixelSize: Theme.captionSize; wrapMode: Text.Wrap }
            }
        }
        Symbol {
            objectName: "lowDiskClose"
            anchors.right: parent.right; anchors.rightMargin: 10
            y: 10
            name: "xmark"; size: 11; color: Theme.secondaryLabel; font.weight: Font.DemiBold
            // A plain button: its symbol dims while held down.
            opacity: closeArea.pressed && banner.model ? banner.model.closePressedOpacity : 1
            HelpTip { visible: closeArea.containsMouse; text: banner.model ? banner.model.closeHelp : "" }
            MouseArea {
                id: closeArea
                anchors.fill: parent
                anchors.margins: -4
                hoverEnabled: true
                onClicked: {
                    banner.closedHere = true
                    banner.model.dismiss()
                }
            }
        }
    }

    // A hosted view's ideal size in one dimension, as far as the fitted panel's offer over the
    // editor's panel allows: a view larger than that offer lays itself out at the offer instead
    // of keeping its own size and running past the window's edge.
    function preferred(ideal, offered, horizontal) {
        const offer = horizontal ? ComponentMeasures.modalPanelSize("fitted", offered, 0, 0, 0).width
                                 : ComponentMeasures.modalPanelSize("fitted", 0, offered, 0, 0).height
        return Math.min(ideal, offer)
    }

    // The modals lie over the editor's content alone (its glass panel, beside the device
    // preview), each centred on it and sized from it.
    Item {
        id: content
        objectName: "editorOverlayArea"
        x: layers.editorArea.x; y: layers.editorArea.y
        width: layers.editorArea.width; height: layers.editorArea.height

        // Each history overlay is one modal layer: closed, it leaves with the modal's motion still
        // showing the model it showed, which the layer then gives back to be freed.
        ModalLayer {
            id: playbackLayer
            objectName: "playbackLayer"
            z: 1
            shown: layers.overlays.playback !== null
            model: layers.overlays.playback
            onReleased: (model) => layers.overlays.release(model)
            sourceComponent: PlaybackModalOverlay {
                id: playbackModal
                onDismissed: layers.overlays.closePlayback()
                CapturePlaybackView {
                    implicitWidth: layers.preferred(1000, playbackModal.width, true)
                    implicitHeight: layers.preferred(750, playbackModal.height, false)
                    playback: playbackLayer.held; onCloseRequested: layers.overlays.closePlayback()
                }
            }
            needed: true
            needsModel: true
        }
        ModalLayer {
            id: historyLayer
            objectName: "historyLayer"
            z: 2
            shown: layers.overlays.runHistory !== null
            model: layers.overlays.runHistory
            onReleased: (model) => layers.overlays.release(model)
            sourceComponent: PlaybackModalOverlay {
                id: historyModal
                onDismissed: layers.overlays.closeRunHistory()
                RunHistoryView {
                    implicitWidth: layers.preferred(850, historyModal.width, true)
                    implicitHeight: layers.preferred(600, historyModal.height, false)
                    history: historyLayer.held; onCloseRequested: layers.overlays.closeRunHistory()
                }
            }
            needed: true
            needsModel: true
        }
        ModalLayer {
            id: analyticsLayer
            objectName: "analyticsLayer"
            z: 3
            shown: layers.overlays.testAnalytics !== null
            model: layers.overlays.testAnalytics
            onReleased: (model) => layers.overlays.release(model)
            sourceComponent: PlaybackModalOverlay {
                id: analyticsModal
                onDismissed: layers.overlays.closeTestAnalytics()
                TestAnalyticsView {
                    implicitWidth: layers.preferred(750, analyticsModal.width, true)
                    implicitHeight: layers.preferred(550, analyticsModal.height, false)
                    analytics: analyticsLayer.held; onCloseRequested: layers.overlays.closeTestAnalytics()
                }
            }
            needed: true
            needsModel: true
        }
        ModalLayer {
            id: projectAnalyticsLayer
            objectName: "projectAnalyticsLayer"
            z: 4
            shown: layers.overlays.projectAnalytics !== null
            model: layers.overlays.projectAnalytics
            onReleased: (model) => layers.overlays.release(model)
            sourceComponent: PlaybackModalOverlay {
                id: projectAnalyticsModal
                onDismissed: layers.overlays.closeProjectAnalytics()
                ProjectAnalyticsView {
                    implicitWidth: layers.preferred(900, projectAnalyticsModal.width, true)
                    implicitHeight: layers.preferred(650, projectAnalyticsModal.height, false)
                    analytics: projectAnalyticsLayer.held; onCloseRequested: layers.overlays.closeProjectAnalytics()
                }
            }
            needed: true
            needsModel: true
        }
        ModalLayer {
            id: suiteAnalyticsLayer
            objectName: "suiteAnalyticsLayer"
            z: 5
            shown: layers.overlays.suiteAnalytics !== null
            model: layers.overlays.suiteAnalytics
            onReleased: (model) => layers.overlays.release(model)
            sourceComponent: PlaybackModalOverlay {
                id: suiteAnalyticsModal
                onDismissed: layers.overlays.closeSuiteAnalytics()
                SuiteAnalyticsView {
                    implicitWidth: layers.preferred(750, suiteAnalyticsModal.width, true)
                    implicitHeight: layers.preferred(550, suiteAnalyticsModal.height, false)
                    analytics: suiteAnalyticsLayer.held; onCloseRequested: layers.overlays.closeSuiteAnalytics()
                }
            }
            needed: true
            needsModel: true
        }
        // The suite dialogs need no open project. While one shows, a glass shape drawn above it
        // (a modal of the window) shows it blurred.
        Loader {
            id: suiteSheetsLayer
            anchors.fill: parent
            z: 6
            active: layers.overlays.suiteSheets !== null
            sourceComponent: SuiteSheets { sheets: layers.overlays.suiteSheets }
            readonly property GlassLevel glassLevel: GlassLevel { modal: suiteSheetsLayer.item }
        }
    }
}
