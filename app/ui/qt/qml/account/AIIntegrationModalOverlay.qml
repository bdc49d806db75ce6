import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The coding-client setup modal: pick the clients that are to start quarnel-mcp, set them up,
// and read every step's outcome. Made afresh for each presentation; it closes through
// `closeRequested` (Cancel, Done or the backdrop). Closing while a run is under way leaves the
// run going; its outcome stays with the service.
ModalScaffold {
    id: modal
    required property AgentIntegrationModel agentIntegration
    readonly property var texts: modal.agentIntegration.texts
    objectName: "agentIntegrationModal"
    sizing: "focused"
    cornerRadius: 16
    readonly property color secondary: Theme.secondaryLabel
    readonly property color accent: ComponentLooks.accent
    readonly property string phase: modal.agentIntegration.phase
    signal closeRequested()
    onDismissed: closeRequested()
    Component.onCompleted: modal.agentIntegration.appear()

    component Mark: Symbol {
        property bool success
        name: success ? "checkmark.circle.fill" : "xmark.circle.fill"
        color: success ? Theme.green : Theme.red
    }

    Item {
        implicitWidth: 480
        implicitHeight: 520

        ColumnLayout {
            objectName: "selectingPhase"
            visible: modal.phase === "selecting"
            anchors.fill: parent; anchors.margins: 24
            spacing: 18
            Text { text: modal.texts.title; color: Theme.label; font.pixelSize: Theme.largeTitleSize; font.weight: Theme.largeTitleWeight }
            Text {
                Layout.fillWidth: true
                text: modal.texts.explanation
                color: modal.secondary; font.pixelSize: Theme.bodySize; wrapMode: Text.WordWrap
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.defaultSpacing
                // By count: the rows stay while the clients do, so a toggle only redraws them.
                Repeater {
                    model: modal.agentIntegration.rows.length
                    delegate: AgentRow {
                        required property int index
                        Layout.fillWidth: true
                        detection: modal.agentIntegration.rows[index] ?? ({})
                        onToggled: modal.agentIntegration.toggle(detection.agent)
                    }
                }
            }
            ContinuousRectangle {
                objectName: "helperMissing"
                visible: modal.agentIntegration.helperMissingMessage !== undefined && modal.agentIntegration.helperMissingMessage !== null
                Layout.fillWidth: true
                implicitHeight: warning.implicitHeight + 20
                radius: 8
                color: Theme.at(Theme.orange, 0.1)
                RowLayout {
                    id: warning
                    anchors.fill: parent; anchors.margins: 10
                    spacing: Theme.defaultSpacing
                    Symbol { Layout.alignment: Qt.AlignTop; name: "exclamationmark.triangle.fill"; size: Theme.bodySize; color: Theme.orange }
                    Text { Layout.fillWidth: true; text: parent.parent.visible ? modal.agentIntegration.helperMissingMessage : ""
                           color: Theme.label; font.pixelSize: Theme.bodySize; wrapMode: Text.WordWrap }
                }
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.fillWidth: true
                SheetButton { objectName: "integrationCancel"; text: modal.texts.cancel; onClicked: modal.closeRequested() }
                Item { Layout.fillWidth: true }
                SheetButton { objectName: "setUpSelected"; text: modal.texts.setUpSelected; prominent: true
                         enabled: modal.agentIntegration.canStart; onClicked: modal.agentIntegration.startSetup() }
            }
        }

        ColumnLayout {
            objectName: "runningPhase"
            visible: modal.phase === "running"
            anchors.fill: parent; anchors.margins: 24
            spacing: 20
            Text { Layout.alignment: Qt.AlignHCenter; text: modal.texts.settingUp; color: Theme.label; font.pixelSize: Theme.largeTitleSize; font.weight: Theme.largeTitleWeight }
            Item { Layout.fillHeight: true }
            AccentSpinner {
                Layout.alignment: Qt.AlignHCenter
                visible: modal.phase === "running"
                size: 18
                primaryColor: Theme.accent; secondaryColor: Theme.lightAccent
            }
            Text { objectName: "integrationStatus"; Layout.alignment: Qt.AlignHCenter; text: modal.agentIntegration.statusLine
                   color: modal.secondary; font.pixelSize: Theme.bodySize }
            Item { Layout.fillHeight: true }
        }

        ColumnLayout {
            objectName: "resultsPhase"
            visible: modal.phase === "results"
            anchors.fill: parent; anchors.margins: 24
            spacing: 16
            RowLayout {
                spacing: 12
                Symbol { name: modal.agentIntegration.allSucceeded ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"; size: Theme.largeTitleSize
                         color: modal.agentIntegration.allSucceeded ? Theme.green : Theme.orange }
                Text { objectName: "resultsTitle"; text: modal.agentIntegration.allSucceeded ? modal.texts.allSet : modal.texts.setupIssues
                       color: Theme.label; font.pixelSize: Theme.largeTitleSize; font.weight: Theme.largeTitleWeight }
            }
            Flickable {
                id: resultsScroller
                Layout.fillWidth: true; Layout.fillHeight: true
                clip: true
                contentWidth: width; contentHeight: blocks.implicitHeight
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                ColumnLayout {
                    id: blocks
                    width: resultsScroller.width
                    spacing: 14
                    Repeater {
                        model: modal.agentIntegration.results
                        delegate: ColumnLayout {
                            required property var modelData
                            objectName: "resultBlock-" + modelData.name
                            Layout.fillWidth: true
                            spacing: 6
                            RowLayout {
                                spacing: Theme.defaultSpacing
                                Symbol { name: modelData.symbol; size: Theme.headlineSize; color: modal.accent }
                                Text { text: modelData.name; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                                Item { Layout.fillWidth: true }
                                Mark { objectName: "clientMark"; success: modelData.succeeded; size: Theme.bodySize }
                            }
                            ContinuousRectangle {
                                Layout.fillWidth: true
                                implicitHeight: steps.implicitHeight + 16
                                radius: 6
                                objectName: "stepsBox"
                                color: Theme.at(Theme.controlBackground, 0.5)
                                ColumnLayout {
                                    id: steps
                                    anchors.fill: parent; anchors.margins: 8
                                    spacing: 4
                                    Repeater {
                                        model: modelData.steps
                                        delegate: RowLayout {
                                            required property var modelData
                                            Layout.fillWidth: true
                                            spacing: 6
                                            Mark { Layout.alignment: Qt.AlignTop; Layout.topMargin: 2; success: modelData.success; size: 12 }
                                            ColumnLayout {
                                                Layout.fillWidth: true
                                                spacing: 1
                                                Text { objectName: "stepTitle"; text: modelData.title; color: Theme.label; font.pixelSize: Theme.bodySize }
                                                // A long path loses its middle, keeping where it starts and the
                                                // file it names: cut to two lines' worth, broken anywhere.
                                                Text {
                                                    id: stepDetail
                                                    objectName: "stepDetail"
                                                    visible: modelData.detail !== ""; Layout.fillWidth: true
                                                    text: detailMetrics.elidedText; textFormat: Text.PlainText
                                                    color: modal.secondary; font.family: "monospace"; font.pixelSize: Theme.detailSize
                                                    wrapMode: Text.WrapAnywhere; maximumLineCount: 2; elide: Text.ElideRight
                                                    TextMetrics {
                                                        id: detailMetrics
                                                        font: stepDetail.font
                                                        text: modelData.detail
                                                        elide: Text.ElideMiddle
                                                        // Two lines, less a cell for where the second breaks.
                                                        elideWidth: Math.max(0, 2 * stepDetail.width - 2 * detailFace.averageCharacterWidth)
                                                    }
                                                    FontMetrics { id: detailFace; font: stepDetail.font }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            ColumnLayout {
                objectName: "tryHint"
                visible: modal.agentIntegration.allSucceeded
                Layout.topMargin: 4
                // One text of two lines.
                Text { objectName: "tryHintText"; text: modal.texts.tryPrompt + "\n" + modal.texts.tryExample; color: modal.secondary; font.pixelSize: Theme.bodySize }
            }
            RowLayout {
                Layout.fillWidth: true
                SheetButton { objectName: "setUpMore"; text: modal.texts.setUpMore; onClicked: modal.agentIntegration.setUpMore() }
                Item { Layout.fillWidth: true }
                SheetButton { objectName: "integrationDone"; text: modal.texts.done; prominent: true; onClicked: modal.closeRequested() }
            }
        }
    }
}
