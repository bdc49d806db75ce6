import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The agent import's progress over the whole window while the shared model presents it: the
// stage's icon, title and detail, the four steps, the live log, the build indicator and the
// stage's one button. The backdrop closes it only once the import is over.
Item {
    id: importLayer
    objectName: "importProgressLayer"
    required property ImportProgressPanel progress
    // False while it is made at the moment it is first presented (OverlayHost): it then fades in.
    property bool arrived: true
    readonly property bool showing: arrived && progress.presented
    readonly property color secondary: Theme.secondaryLabel
    anchors.fill: parent
    z: 2000
    // The whole stack, backdrop and card, comes and goes growing from a little smaller about the
    // centre as it fades.
    readonly property Presence motion: Presence { shown: importLayer.showing; fromScale: Theme.layerEntryScale }
    visible: motion.present
    opacity: motion.progress
    scale: motion.scale
    // A glass shape drawn above it (a modal or dialog opened over it) shows it blurred: while it
    // is shown it is a level of its window's glass backdrop.
    readonly property GlassLevel glassLevel: GlassLevel { modal: importLayer }

    component Pulse: SequentialAnimation {
        loops: Animation.Infinite
        NumberAnimation { from: 1; to: 0.4; duration: Theme.breathMs; easing.type: Easing.InOutSine }
        NumberAnimation { from: 0.4; to: 1; duration: Theme.breathMs; easing.type: Easing.InOutSine }
    }

    Rectangle {
        id: importBackdrop
        objectName: "importBackdrop"
        anchors.fill: parent
        color: Theme.at(Theme.black, 0.7)
        MouseArea { anchors.fill: parent; onClicked: importLayer.progress.backdropClicked() }
    }
    // A glow of the card's rounded shape, whose shader ships built (a blur's is compiled on
    // first show).
    ShapeShadow {
        x: card.x
        y: card.y + 15
        width: card.width
        height: card.height
        color: Theme.scrim
        glowRadius: 30
        spread: 0
        cornerRadius: 16 + glowRadius
    }
    // On the thinnest translucent material (what lies beneath, under the backdrop, blurred),
    // with its light edge, and no tint over it.
    GlassPanel {
        id: card
        objectName: "importCard"
        anchors.centerIn: parent
        width: 520; height: 420
        cornerRadius: 16
        hasTint: false
        thinnest: true
        veil: importBackdrop.color
        MouseArea { anchors.fill: parent }  // the card's clicks stay on it

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true; Layout.margins: 20
                spacing: 16
                Rectangle {
                    objectName: "stageCircle"
                    width: 56; height: 56; radius: 28
                    readonly property color tone: importLayer.progress.header.colour
                    color: Qt.rgba(tone.r, tone.g, tone.b, tone.a * 0.2)
                    Symbol {
                        objectName: "stageSymbol"
                        anchors.centerIn: parent
                        name: importLayer.progress.header.symbol; size: 24; font.weight: Font.Medium; color: importLayer.progress.header.colour
                        Pulse on opacity { running: importLayer.progress.header.pulses && importLayer.visible }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text { objectName: "stageTitle"; text: importLayer.progress.header.title; color: Theme.label; font.pixelSize: Theme.sheetTitleSize; font.weight: Font.DemiBold }
                    Text { objectName: "stageDetail"; Layout.fillWidth: true; text: importLayer.progress.detail; color: importLayer.secondary
                           font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
                }
                ContinuousRectangle {
                    objectName: "countdownPill"
                    visible: importLayer.progress.countdown !== ""
                    implicitWidth: pill.implicitWidth + 16; implicitHeight: pill.implicitHeight + 8
                    radius: 4
                    color: Theme.at(Theme.secondaryLabel, 0.2)
                    Text { id: pill; objectName: "countdownText"; anchors.centerIn: parent; text: importLayer.progress.countdown; color: importLayer.secondary; font.pixelSize: Theme.bodySize }
                }
            }
            // The platform's divider over a strip of white at 10 %.
            Rectangle {
                objectName: "importHeaderDividerBacking"
                Layout.fillWidth: true; implicitHeight: Theme.dividerThickness
                color: Theme.separator
                PlatformDivider { objectName: "importHeaderDivider"; anchors.fill: parent }
            }
            ColumnLayout {
                Layout.fillWidth: true; Layout.fillHeight: true; Layout.margins: 20
                spacing: 16
                Row {
                    id: stepsRow
                    Layout.fillWidth: true
                    spacing: Theme.defaultSpacing
                    Repeater {
                        model: importLayer.progress.steps
                        // An equal share of the row each.
                        delegate: Item {
                            required property var modelData
                            objectName: "step_" + modelData.name
                            width: (stepsRow.width - 3 * stepsRow.spacing) / 4
                            height: stepColumn.implicitHeight
                            Column {
                                id: stepColumn
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 6
                                Rectangle {
                                    objectName: "stepCircle"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 32; height: 32; radius: 16
                                    color: modelData.failed ? Theme.red : modelData.complete ? Theme.green
                                         : modelData.current ? Theme.blue : Theme.at(Theme.secondaryLabel, 0.2)
                                    Symbol { objectName: "stepMark"; anchors.centerIn: parent; visible: modelData.failed || modelData.complete
                                             name: modelData.failed ? "xmark" : "checkmark"; size: 14; color: Theme.label; font.bold: true }
                                    PlatformSpinner { objectName: "stepSpinner"; anchors.centerIn: parent
                                                      visible: !modelData.failed && !modelData.complete && modelData.current
                                                      size: Theme.smallSpinnerSize; scale: 0.6 }
                                    Rectangle { anchors.centerIn: parent; visible: !modelData.failed && !modelData.complete && !modelData.current
                                                width: 8; height: 8; radius: 4; color: Theme.at(Theme.secondaryLabel, 0.3) }
                                }
                                Text { anchors.horizontalCenter: parent.horizontalCenter; text: modelData.name; font.pixelSize: Theme.bodySize
                                       color: modelData.failed || modelData.complete || modelData.current ? Theme.label : importLayer.secondary }
                            }
                        }
                    }
                }
                ContinuousRectangle {
                    Layout.fillWidth: true; Layout.fillHeight: true
                    radius: 8
                    color: Theme.glassTint
                    clip: true
                    ListView {
                        id: log
                        objectName: "importLog"
                        anchors.fill: parent; anchors.margins: 8
                        spacing: 2
                        model: importLayer.progress.logs
                        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                        // Each new entry scrolls the log to its bottom, also once its lines have
                        // wrapped, over the quick ease-out.
                        property bool following: false
                        onCountChanged: if (count > 0) { following = true; Qt.callLater(() => log.glideToEnd()) }
                        onContentHeightChanged: if (following) Qt.callLater(() => log.glideToEnd())
                        function glideToEnd() {
                            const end = Math.max(originY, originY + contentHeight - height)
                            if (!ShellConstants.animations) { contentY = end; return }
                            if (logScroll.running && logScroll.to === end) return
                            logScroll.stop()
                            logScroll.from = contentY
                            logScroll.to = end
                            logScroll.start()
                        }
                        NumberAnimation { id: logScroll; target: log; property: "contentY"; duration: Theme.quickMs; easing.type: Easing.OutQuad }
                        onMovementStarted: following = false
                        delegate: RowLayout {
                            required property var modelData
                            objectName: "logRow"
                            width: log.width - 12
                            spacing: Theme.defaultSpacing
                            Text { Layout.alignment: Qt.AlignTop; text: modelData.time; color: importLayer.secondary
                                   font.family: "monospace"; font.pixelSize: Theme.detailSize }
                            Text { objectName: "logMessage"; Layout.fillWidth: true; text: modelData.message; color: modelData.colour
                                   font.family: "monospace"; font.pixelSize: Theme.detailSize; wrapMode: Text.WrapAnywhere }
                        }
                    }
                }
            }
            // The platform's divider over a strip of white at 10 %.
            Rectangle {
                objectName: "importFooterDividerBacking"
                Layout.fillWidth: true; implicitHeight: Theme.dividerThickness
                color: Theme.separator
                PlatformDivider { objectName: "importFooterDivider"; anchors.fill: parent }
            }
            RowLayout {
                objectName: "importFooter"
                Layout.fillWidth: true; Layout.margins: Theme.defaultPadding
                spacing: Theme.defaultSpacing
                RowLayout {
                    objectName: "buildIndicator"
                    visible: importLayer.progress.buildIndicator.shown
                    spacing: Theme.defaultSpacing
                    Symbol { objectName: "buildSymbol"; name: importLayer.progress.buildIndicator.symbol; size: Theme.bodySize; color: importLayer.progress.buildIndicator.shown ? importLayer.progress.buildIndicator.colour : Theme.label
                             Pulse on opacity { running: importLayer.progress.buildIndicator.pulses && importLayer.visible } }
                    Text { objectName: "buildLabel"; text: importLayer.progress.buildIndicator.label; color: importLayer.secondary; font.pixelSize: Theme.bodySize }
                }
                Item { Layout.fillWidth: true; implicitHeight: 1 }
                SheetButton {
                    objectName: "importButton"
                    visible: importLayer.progress.button.title !== ""
                    text: importLayer.progress.button.title
                    prominent: importLayer.progress.button.prominent
                    onClicked: importLayer.progress.buttonPressed()
                }
            }
        }
    }
}
