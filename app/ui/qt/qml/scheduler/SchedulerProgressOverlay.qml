import QtQuick
import QtQuick.Layouts
import Quarnel

// A scheduled run in progress above the whole window: the stage with its icon, the detail, the
// Prepare / Build / Run steps, the live log, the build status while building, the seconds
// before it closes by itself, and Cancel, Close or Dismiss. It draws nothing while the shared
// progress model is hidden, so clicks then reach the window below.
Item {
    id: overlay
    objectName: "schedulerProgressOverlay"
    required property SchedulerProgressPanel progress
    readonly property var looks: progress.looks
    anchors.fill: parent
    z: 2000
    // The layer comes and goes growing from a little smaller as it fades, about the centre.
    readonly property Presence motion: Presence { shown: overlay.progress.presented; fromScale: Theme.layerEntryScale }
    visible: motion.present
    opacity: motion.progress
    scale: motion.scale
    // A glass shape drawn above it (a modal or dialog opened over it) shows it blurred: while it
    // is shown it is a level of its window's glass backdrop.
    readonly property GlassLevel glassLevel: GlassLevel { modal: overlay }

    // What the layer draws. The model resets as it hides, so a leaving layer keeps what it
    // showed last instead of fading out empty.
    property var header: progress.header
    property var steps: progress.steps
    property var logs: progress.logs
    property var footer: progress.footer
    Binding { target: overlay; property: "header"; value: overlay.progress.header; when: overlay.progress.presented; restoreMode: Binding.RestoreNone }
    Binding { target: overlay; property: "steps"; value: overlay.progress.steps; when: overlay.progress.presented; restoreMode: Binding.RestoreNone }
    Binding { target: overlay; property: "logs"; value: overlay.progress.logs; when: overlay.progress.presented; restoreMode: Binding.RestoreNone }
    Binding { target: overlay; property: "footer"; value: overlay.progress.footer; when: overlay.progress.presented; restoreMode: Binding.RestoreNone }

    // A symbol that pulses, dimming and brightening again, while `pulses` holds.
    component PulsingSymbol: Symbol {
        property bool pulses: false
        SequentialAnimation on opacity {
            running: pulses && ShellConstants.animations
            loops: Animation.Infinite
            alwaysRunToEnd: true
            NumberAnimation { to: Theme.symbolPulseOpacity; duration: Theme.breathMs; easing.type: Easing.InOutQuad }
            NumberAnimation { to: 1; duration: Theme.breathMs; easing.type: Easing.InOutQuad }
        }
    }

    Rectangle {
        id: backdrop
        objectName: "schedulerProgressBackdrop"
        anchors.fill: parent
        color: Theme.at(Theme.black, overlay.looks.backdropOpacity)
        MouseArea { anchors.fill: parent; onClicked: overlay.progress.backdropClicked() }
    }
    // A glow of the panel's rounded shape, whose shader ships built (a blur's is compiled on
    // first show).
    ShapeShadow {
        x: panel.x
        y: panel.y + 15
        width: panel.width
        height: panel.height
        color: Theme.scrim
        glowRadius: 30
        spread: 0
        cornerRadius: overlay.looks.cornerRadius + glowRadius
    }
    // On the thinnest translucent material (what lies beneath, under the backdrop, blurred),
    // with a 1-point edge of white at 10 % inside its rounded shape.
    GlassPanel {
        id: panel
        objectName: "schedulerProgressPanel"
        anchors.centerIn: parent
        width: overlay.looks.panelWidth
        height: overlay.looks.panelHeight
        cornerRadius: overlay.looks.cornerRadius
        hasTint: false
        thinnest: true
        veil: backdrop.color
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 20
                spacing: 16
                Rectangle {
                    width: 50; height: 50; radius: 25
                    readonly property color tone: overlay.header.color
                    color: Qt.rgba(tone.r, tone.g, tone.b, tone.a * 0.2)
                    PulsingSymbol {
                        objectName: "schedulerProgressIcon"
                        anchors.centerIn: parent
                        name: overlay.header.symbol; size: 22; font.weight: Font.Medium; color: parent.tone
                        pulses: overlay.header.pulses
                    }
                }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    Text { objectName: "schedulerProgressTitle"; text: overlay.header.title; color: Theme.label; font.pixelSize: Theme.title3Size; font.weight: Font.DemiBold }
                    Text {
                        objectName: "schedulerProgressDetail"
                        Layout.fillWidth: true
                        text: overlay.header.detail; color: overlay.looks.secondary; font.pixelSize: Theme.bodySize
                        maximumLineCount: 2; wrapMode: Text.WordWrap; elide: Text.ElideRight
                    }
                }
                ContinuousRectangle {
                    objectName: "schedulerProgressCountdown"
                    visible: overlay.header.countdown !== ""
                    implicitWidth: countdownText.implicitWidth + 16; implicitHeight: countdownText.implicitHeight + 8
                    radius: 4
                    color: Qt.rgba(overlay.looks.secondary.r, overlay.looks.secondary.g, overlay.looks.secondary.b, 0.2)
                    Text { id: countdownText; anchors.centerIn: parent; text: overlay.header.countdown; color: overlay.looks.secondary; font.pixelSize: Theme.bodySize }
                }
            }
            // The platform's divider over a strip of white at 10 %.
            Rectangle {
                objectName: "schedulerHeaderDividerBacking"
                Layout.fillWidth: true; implicitHeight: Theme.dividerThickness
                color: Theme.separator
                PlatformDivider { objectName: "schedulerHeaderDivider"; anchors.fill: parent }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: 20
                spacing: 16
                Row {
                    id: stepRow
                    Layout.fillWidth: true
                    spacing: Theme.defaultSpacing
                    Repeater {
                        model: overlay.steps
                        delegate: ColumnLayout {
                            required property var modelData
                            objectName: "schedulerStep_" + modelData.name
                            width: (stepRow.width - 2 * stepRow.spacing) / 3
                            spacing: 6
                            Rectangle {
                                Layout.alignment: Qt.AlignHCenter
                                width: 32; height: 32; radius: 16
                                color: modelData.failed ? overlay.looks.red
                                     : modelData.completed ? overlay.looks.green
                                     : modelData.active ? overlay.looks.accent
                                     : Qt.rgba(overlay.looks.secondary.r, overlay.looks.secondary.g, overlay.looks.secondary.b, 0.2)
                                Symbol {
                                    anchors.centerIn: parent
                                    visible: modelData.failed || modelData.completed
                                    name: modelData.failed ? "xmark" : "checkmark"
                                    size: 14; color: Theme.label; font.bold: true
                                }
                                AccentSpinner {
                                    anchors.centerIn: parent
                                    visible: modelData.active && !modelData.failed && !modelData.completed
                                    size: overlay.looks.spinnerSize
                                    primaryColor: overlay.looks.accent
                                    secondaryColor: overlay.looks.accentLight
                                }
                                Rectangle {
                                    anchors.centerIn: parent
                                    visible: !modelData.active && !modelData.failed && !modelData.completed
                                    width: 8; height: 8; radius: 4
                                    color: Qt.rgba(overlay.looks.secondary.r, overlay.looks.secondary.g, overlay.looks.secondary.b, 0.3)
                                }
                            }
                            Text {
                                objectName: "schedulerStepName"
                                Layout.alignment: Qt.AlignHCenter
                                text: modelData.name
                                font.pixelSize: Theme.bodySize
                                color: modelData.failed || modelData.completed || modelData.active ? overlay.looks.primary : overlay.looks.secondary
                            }
                        }
                    }
                }
                ContinuousRectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    radius: 8
                    color: Theme.glassTint
                    clip: true
                    ListView {
                        id: logView
                        objectName: "schedulerProgressLog"
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 2
                        model: overlay.logs
                        // Plain items: a run shows this overlay, and it keeps Qt Quick Controls unloaded.
                        PlainScrollBar { flickable: logView; alwaysShown: false }
                        delegate: Row {
                            required property var modelData
                            width: logView.width
                            spacing: Theme.defaultSpacing
                            Text { id: time; text: modelData.time; color: overlay.looks.secondary; font.family: "monospace"; font.pixelSize: Theme.detailSize }
                            Text {
                                width: parent.width - time.width - 8
                                text: modelData.message; color: modelData.color
                                font.family: "monospace"; font.pixelSize: Theme.detailSize
                                wrapMode: Text.Wrap
                            }
                        }
                        // Follows the newest line whenever the number of lines changes, gliding
                        // there over the quick ease-out.
                        onCountChanged: if (count > 0) Qt.callLater(logView.follow)
                        function follow() {
                            const from = contentY
                            positionViewAtEnd()
                            const to = contentY
                            if (!ShellConstants.animations || Math.abs(to - from) < 0.5) return
                            contentY = from
                            glide.from = from
                            glide.to = to
                            glide.restart()
                        }
                        // Lines laid out on the way can move the end a little: land on it exactly.
                        NumberAnimation {
                            id: glide
                            target: logView; property: "contentY"; duration: Theme.quickMs; easing.type: Easing.OutQuad
                            onFinished: logView.positionViewAtEnd()
                        }
                    }
                }
            }
            // The platform's divider over a strip of white at 10 %.
            Rectangle {
                objectName: "schedulerFooterDividerBacking"
                Layout.fillWidth: true; implicitHeight: Theme.dividerThickness
                color: Theme.separator
                PlatformDivider { objectName: "schedulerFooterDivider"; anchors.fill: parent }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: Theme.defaultPadding
                Row {
                    objectName: "schedulerBuildStatus"
                    readonly property var footer: overlay.footer
                    visible: footer.hasBuildStatus
                    spacing: Theme.defaultSpacing
                    PulsingSymbol { objectName: "schedulerBuildStatusSymbol"; name: parent.footer.statusSymbol; size: Theme.bodySize; color: parent.footer.hasBuildStatus ? parent.footer.statusColor : "transparent"; anchors.verticalCenter: parent.verticalCenter
                                    pulses: parent.footer.hasBuildStatus && parent.footer.statusPulses }
                    Text { text: parent.footer.statusText; color: overlay.looks.secondary; font.pixelSize: Theme.bodySize }
                }
                Item { Layout.fillWidth: true }
                Rectangle {
                    objectName: "schedulerProgressButton"
                    readonly property string title: overlay.footer.button
                    visible: title !== ""
                    implicitWidth: buttonText.implicitWidth + 28; implicitHeight: buttonText.implicitHeight + 12
                    radius: 6
                    color: overlay.footer.prominent ? overlay.looks.accent : Theme.separator
                    Text { id: buttonText; anchors.centerIn: parent; text: parent.title; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: overlay.footer.cancels ? overlay.progress.cancel() : overlay.progress.dismiss()
                    }
                }
            }
        }
    }
}
