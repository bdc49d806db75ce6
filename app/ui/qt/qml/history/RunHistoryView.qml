import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// One test's stored runs: a filterable list on the left, the selected run's detail on the
// right (status, timing, the recording, every step and its failure), and the reset of the
// test's run data. `history` is a RunHistoryModel.
Item {
    id: view
    objectName: "runHistoryView"
    required property RunHistoryModel history
    signal closeRequested()
    implicitWidth: 850
    implicitHeight: 600
    readonly property color secondary: Theme.secondaryLabel

    GlassPanel { anchors.fill: parent; cornerRadius: 16; tint: Theme.glassTint }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: title and test name, the filters, reset and close.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.defaultPadding
            spacing: 12
            ColumnLayout {
                spacing: 4
                Text { text: view.history.texts.title; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                Text { objectName: "historyTestName"; text: view.history.testName; color: view.secondary; font.pixelSize: Theme.bodySize }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
            PlatformFilterTabs {
                objectName: "platformFilter"
                selected: view.history.platformFilter
                onChosen: (value) => view.history.choosePlatform(value)
            }
            SegmentedChoice {
                objectName: "statusFilter"
                choices: view.history.statusChoices
                selected: view.history.statusFilter
                onChosen: (value) => view.history.chooseStatus(value)
            }
            Item {
                objectName: "resetButton"
                implicitWidth: resetRow.implicitWidth; implicitHeight: resetRow.implicitHeight
                Row {
                    id: resetRow
                    spacing: 4
                    Symbol { objectName: "resetSymbol"; name: "trash"; size: Theme.bodySize; color: Theme.destructive; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: view.history.texts.resetData; color: Theme.destructive; font.pixelSize: Theme.bodySize }
                }
                HelpTip { visible: historyResetArea.containsMouse; text: view.history.texts.resetTooltip }
                MouseArea { id: historyResetArea; anchors.fill: parent; hoverEnabled: true; onClicked: view.history.requestReset() }
            }
            Symbol {
                objectName: "historyClose"
                name: "xmark.circle.fill"; size: Theme.title2Size; color: view.secondary
                MouseArea { anchors.fill: parent; onClicked: view.closeRequested() }
            }
        }
        PlatformDivider { objectName: "historyDivider"; Layout.fillWidth: true }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // The run list.
            ColumnLayout {
                Layout.preferredWidth: 280
                Layout.minimumWidth: 200
                Layout.maximumWidth: 320
                Layout.fillHeight: true
                spacing: 0
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: countText.implicitHeight + 16
                    color: Theme.sunkenFill
                    Text {
                        id: countText
                        objectName: "runCount"
                        x: Theme.defaultPadding; anchors.verticalCenter: parent.verticalCenter
                        text: view.history.countText; color: view.secondary; font.pixelSize: Theme.bodySize
                    }
                }
                ListView {
                    id: runList
                    objectName: "runList"
                    // Its indicator shows while the list moves or is pointed at, as an overlay bar does.
                    PlainScrollBar { objectName: "runListScrollBar"; flickable: runList; alwaysShown: false }
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 4
                    // The rows' stack on the default padding.
                    topMargin: Theme.defaultPadding; bottomMargin: Theme.defaultPadding
                    leftMargin: Theme.defaultPadding; rightMargin: Theme.defaultPadding
                    model: view.history.runRows
                    delegate: ContinuousRectangle {
                        id: runRow
                        required property string runId
                        required property color colour
                        required property string date
                        required property string platformSymbol
                        required property string duration
                        required property bool video
                        required property string passed
                        required property bool selected
                        objectName: "runRow"
                        width: ListView.view.width - 32
                        height: rowLayout.implicitHeight + 16
                        radius: 8
                        color: runRow.selected ? Theme.selection : "transparent"
                        RowLayout {
                            id: rowLayout
                            anchors.fill: parent
                            anchors.leftMargin: 12; anchors.rightMargin: 12
                            spacing: 12
                            Rectangle { width: 12; height: 12; radius: 6; color: runRow.colour }
                            ColumnLayout {
                                spacing: 4
                                Row {
                                    spacing: 6
                                    Text { text: runRow.date; color: Theme.label; font.pixelSize: Theme.bodySize }
                                    Symbol { objectName: "runPlatform"; anchors.verticalCenter: parent.verticalCenter; name: runRow.platformSymbol; size: Theme.bodySize; color: view.secondary }
                                }
                                Row {
                                    spacing: Theme.defaultSpacing
                                    MonospacedDigitsText { objectName: "runDuration"; text: runRow.duration; color: view.secondary; font.pixelSize: Theme.bodySize }
                                    Symbol { visible: runRow.video; name: "video.fill"; size: Theme.bodySize; color: view.secondary }
                                }
                            }
                            Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
                            MonospacedDigitsText { objectName: "runPassed"; text: runRow.passed; color: view.secondary; font.pixelSize: Theme.bodySize }
                        }
                        MouseArea { anchors.fill: parent; onClicked: view.history.selectRun(runRow.runId) }
                    }
                }
            }
            PlatformDivider { objectName: "historyColumnDivider"; vertical: true; Layout.fillHeight: true }

            // The detail of the selected run.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 220

                Column {
                    objectName: "emptyDetail"
                    visible: !view.history.hasSelection
                    anchors.centerIn: parent
                    spacing: 16
                    Symbol { anchors.horizontalCenter: parent.horizontalCenter; name: "list.bullet.clipboard"; size: 48; color: view.secondary }
                    Text { text: view.history.texts.emptyDetail; color: view.secondary; font.pixelSize: Theme.bodySize }
                }

                Flickable {
                    id: detail
                    visible: view.history.hasSelection
                    anchors.fill: parent
                    clip: true
                    contentHeight: sections.implicitHeight + 2 * Theme.defaultPadding
                    PlainScrollBar { objectName: "detailScrollBar"; flickable: detail; alwaysShown: false }
                    Rectangle { width: detail.width; height: Math.max(detail.height, detail.contentHeight); color: Theme.at(Theme.black, 0.02) }
                    ColumnLayout {
                        id: sections
                        x: Theme.defaultPadding; y: Theme.defaultPadding
                        width: detail.width - 2 * Theme.defaultPadding
                        spacing: 20

                        // Status banner.
                        ContinuousRectangle {
                            objectName: "statusBanner"
                            Layout.fillWidth: true
                            implicitHeight: bannerRow.implicitHeight + 2 * Theme.defaultPadding
                            radius: 12
                            readonly property color tint: view.history.banner.colour || "white"
                            color: Qt.rgba(tint.r, tint.g, tint.b, 0.1)
                            RowLayout {
                                id: bannerRow
                                objectName: "bannerRow"
                                anchors.fill: parent; anchors.margins: Theme.defaultPadding
                                spacing: 12
                                Symbol { objectName: "bannerSymbol"; name: view.history.banner.symbol || ""; size: Theme.titleSize; color: parent.parent.tint }
                                ColumnLayout {
                                    spacing: 4
                                    Row {
                                        spacing: Theme.defaultSpacing
                                        Text { objectName: "bannerStatus"; text: view.history.banner.name || ""; color: Theme.label; font.pixelSize: Theme.title2Size; font.bold: true }
                                        PlatformBadge { objectName: "bannerPlatform"; anchors.verticalCenter: parent.verticalCenter; platform: view.history.banner.platform === "Android" ? "android" : "iOS" }
                                    }
                                    Text { text: view.history.banner.date || ""; color: view.secondary; font.pixelSize: Theme.bodySize }
                                }
                                Item { Layout.fillWidth: true }
                            }
                        }

                        // Timing: the two columns top-aligned across the full width, from the leading edge.
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            Text { text: view.history.texts.timingHeading; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                            RowLayout {
                                objectName: "timingRow"
                                Layout.fillWidth: true
                                spacing: 20
                                ColumnLayout {
                                    objectName: "timingDuration"
                                    Layout.alignment: Qt.AlignTop
                                    spacing: 4
                                    Text { text: view.history.texts.durationLabel; color: view.secondary; font.pixelSize: Theme.bodySize }
                                    MonospacedDigitsText { objectName: "detailDuration"; text: view.history.banner.duration || ""; color: Theme.label; font.pixelSize: Theme.title3Size }
                                }
                                ColumnLayout {
                                    objectName: "timingStarted"
                                    Layout.alignment: Qt.AlignTop
                                    spacing: 4
                                    Text { text: view.history.texts.startedLabel; color: view.secondary; font.pixelSize: Theme.bodySize }
                                    Text { text: view.history.banner.date || ""; color: Theme.label; font.pixelSize: Theme.bodySize }
                                }
                                Item { Layout.fillWidth: true }
                            }
                        }

                        // Actions.
                        ColumnLayout {
                            spacing: 12
                            Text { text: view.history.texts.actionsHeading; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                            Row {
                                height: Math.max(recording.height, 1)
                                Rectangle {
                                    id: recording
                                    objectName: "viewRecording"
                                    visible: view.history.showsRecordingButton
                                    width: recordingRow.implicitWidth + 20; height: recordingRow.implicitHeight + 10
                                    radius: 6
                                    color: Theme.separator
                                    border.color: Theme.strongEdge
                                    Row {
                                        id: recordingRow
                                        anchors.centerIn: parent
                                        spacing: 6
                                        Symbol { objectName: "viewRecordingSymbol"; name: "play.rectangle"; size: Theme.bodySize; color: Theme.label }
                                        Text { text: view.history.texts.viewRecording; color: Theme.label; font.pixelSize: Theme.bodySize }
                                    }
                                    MouseArea { anchors.fill: parent; onClicked: view.history.viewRecording() }
                                }
                            }
                        }

                        // Steps.
                        ColumnLayout {
                            visible: view.history.stepRows.length > 0
                            Layout.fillWidth: true
                            spacing: 12
                            RowLayout {
                                Layout.fillWidth: true
                                Text { text: view.history.texts.stepsHeading; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                                Item { Layout.fillWidth: true }
                                Text { objectName: "stepsSummary"; text: view.history.stepsSummary; color: view.secondary; font.pixelSize: Theme.bodySize }
                            }
                            // The rows stand 8 apart, 12 below their heading.
                            ColumnLayout {
                                objectName: "stepRows"
                                Layout.fillWidth: true
                                spacing: Theme.defaultSpacing
                                Repeater {
                                    model: view.history.stepRows
                                    delegate: ContinuousRectangle {
                                        required property var modelData
                                        objectName: "stepRow"
                                        Layout.fillWidth: true
                                        implicitHeight: stepLayout.implicitHeight + 12
                                        radius: 6
                                        readonly property color tint: modelData.colour
                                        color: Qt.rgba(tint.r, tint.g, tint.b, 0.1)
                                        RowLayout {
                                            id: stepLayout
                                            anchors.fill: parent
                                            anchors.leftMargin: 10; anchors.rightMargin: 10; anchors.topMargin: 6; anchors.bottomMargin: 6
                                            spacing: 10
                                            // The status symbol at the row's own size, centred on the text beside it.
                                            Symbol {
                                                objectName: "stepSymbol"
                                                Layout.preferredWidth: 20; Layout.alignment: Qt.AlignVCenter
                                                horizontalAlignment: Text.AlignHCenter
                                                name: modelData.symbol; size: Theme.bodySize; color: parent.parent.tint
                                            }
                                            ColumnLayout {
                                                Layout.fillWidth: true
                                                spacing: 2
                                                Text { text: modelData.title; color: Theme.label; font.pixelSize: Theme.bodySize; font.bold: true }
                                                Text {
                                                    Layout.fillWidth: true
                                                    text: modelData.description; color: view.secondary; font.pixelSize: Theme.bodySize
                                                    wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                                                }
                                                // The whole label takes the taps that expand and cut it.
                                                Item {
                                                    objectName: "stepFailure"
                                                    visible: modelData.reason !== ""
                                                    Layout.fillWidth: true
                                                    Layout.topMargin: 2
                                                    implicitHeight: reasonLabel.implicitHeight
                                                    FailureReasonLabel {
                                                        id: reasonLabel
                                                        objectName: "stepFailureLabel"
                                                        width: parent.width
                                                        reason: modelData.reason
                                                        lineLimit: modelData.lineLimit
                                                    }
                                                    MouseArea { anchors.fill: parent; onClicked: view.history.toggleFailureReason(modelData.id) }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }

                        // Self-healing: the incidents of the run.
                        ColumnLayout {
                            visible: view.history.healingIncidentCount > 0
                            spacing: 12
                            Text { text: view.history.texts.selfHealingHeading; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                            ColumnLayout {
                                objectName: "healingRows"
                                Layout.fillWidth: true
                                spacing: Theme.defaultSpacing
                                Repeater {
                                    model: view.history.healingRows
                                    delegate: HealingIncidentRow {
                                        Layout.fillWidth: true
                                        texts: view.history.healingTexts
                                        onPromoteRequested: view.history.requestPromotion(index)
                                        onPromotionCancelled: view.history.cancelPromotion(index)
                                        onPromotionConfirmed: view.history.confirmPromotion(index)
                                        onErrorDismissed: view.history.dismissPromotionError(index)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    ResetConfirmation {
        visible: view.history.resetConfirmationShown
        title: view.history.texts.resetTitle
        confirmTitle: view.history.texts.resetConfirm
        cancelTitle: view.history.texts.resetCancel
        message: view.history.resetMessage
        onCancelled: view.history.cancelReset()
        onConfirmed: view.history.confirmReset()
    }
}
