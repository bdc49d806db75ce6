import QtQuick
import QtQuick.Layouts
import Quarnel

// One recorded run: a header (test, status, length, frame count, close) over three tabs. The
// video tab plays the recording; the frames tab shows each frame with its touches
// and the failure; the timeline lists the frames and opens one in the gallery. `playback` is
// a CapturePlaybackPanel.
Item {
    id: view
    objectName: "capturePlaybackView"
    required property CapturePlaybackPanel playback
    signal closeRequested()
    implicitWidth: 1000
    implicitHeight: 750
    readonly property color secondary: Theme.secondaryLabel
    readonly property var frame: playback.frames.length > 0 ? playback.frames[playback.selectedFrameIndex] : null

    GlassPanel { anchors.fill: parent; cornerRadius: 16; tint: Theme.glassTint }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            ColumnLayout {
                spacing: 4
                Text { text: view.playback.testName; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Font.DemiBold }
                Row {
                    spacing: 10
                    StatusBadge { objectName: "sessionStatus"; text: view.playback.statusText; tint: view.playback.statusColour }
                    Text { objectName: "sessionLength"; text: view.playback.durationText; color: view.secondary; font.pixelSize: Theme.bodySize; font.family: "monospace" }
                    Text { text: view.playback.framesText; color: view.secondary; font.pixelSize: Theme.bodySize }
                }
            }
            Item { Layout.fillWidth: true }
            SegmentedChoice {
                objectName: "playbackTabs"
                choices: [{ value: "video", label: view.playback.texts.videoTab }, { value: "frames", label: view.playback.texts.framesTab },
                          { value: "timeline", label: view.playback.texts.timelineTab }]
                selected: view.playback.selectedTab
                onChosen: (value) => view.playback.selectTab(value)
            }
            Symbol {
                objectName: "playbackClose"
                name: "xmark.circle.fill"; size: 22; color: view.secondary
                MouseArea { anchors.fill: parent; onClicked: view.closeRequested() }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }

        // Video: the recording with play and pause, its position, and the speed; no video, or
        // the player still loading, says so.
        Item {
            id: videoTab
            visible: view.playback.selectedTab === "video"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "noVideoPanel"
                visible: view.playback.videoState === "noVideo"
                anchors.centerIn: parent
                spacing: 16
                Symbol { anchors.horizontalCenter: parent.horizontalCenter; name: "video.slash"; size: 60; color: view.secondary }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: view.playback.noVideoTitle
                    color: view.secondary; font.pixelSize: Theme.titleSize; font.weight: Font.DemiBold
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: view.playback.noVideoMessage; color: view.secondary; font.pixelSize: Theme.bodySize
                    horizontalAlignment: Text.AlignHCenter
                }
                Rectangle {
                    objectName: "viewFramesInstead"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: instead.implicitWidth + 24; height: instead.implicitHeight + 12; radius: 6
                    color: Theme.separator; border.color: Theme.strongEdge
                    Text { id: instead; anchors.centerIn: parent; text: view.playback.texts.viewFramesInstead; color: Theme.label; font.pixelSize: Theme.bodySize }
                    MouseArea { anchors.fill: parent; onClicked: view.playback.viewFramesInstead() }
                }
            }

            Column {
                objectName: "preparingVideo"
                visible: view.playback.videoState === "preparing"
                anchors.centerIn: parent
                spacing: 16
                AccentSpinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 18
                    primaryColor: Theme.accent
                    secondaryColor: Theme.lightAccent
                }
                Text { text: view.playback.texts.preparingVideo; color: Theme.accent; font.pixelSize: Theme.bodySize }
            }

            CapturePlayer {
                id: player
                objectName: "capturePlayer"
                anchors.fill: parent
                anchors.margins: 16
                visible: view.playback.videoState === "ready"
                playback: view.playback
            }
        }

        // Frames: the list of frames beside the selected one, its touches drawn on it.
        RowLayout {
            visible: view.playback.selectedTab === "frames"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            ListView {
                objectName: "frameList"
                Layout.preferredWidth: 240
                Layout.fillHeight: true
                clip: true
                spacing: 4
                topMargin: 8; leftMargin: 8
                model: view.playback.frames
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "frameRow"
                    width: 224; height: 44; radius: 8
                    color: index === view.playback.selectedFrameIndex ? Theme.selection : "transparent"
                    Rectangle { x: 10; anchors.verticalCenter: parent.verticalCenter; width: 10; height: 10; radius: 5; color: modelData.colour }
                    Column {
                        x: 30; anchors.verticalCenter: parent.verticalCenter
                        Text { text: view.playback.texts.framePrefix + (index + 1) + "  " + modelData.time; color: Theme.label; font.pixelSize: Theme.footnoteSize }
                        Text { width: 186; text: modelData.title; color: view.secondary; font.pixelSize: Theme.captionSize; elide: Text.ElideRight }
                    }
                    MouseArea { anchors.fill: parent; onClicked: view.playback.selectFrame(index) }
                }
            }
            Rectangle { Layout.fillHeight: true; width: 1; color: Theme.separator }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: 12
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    Text { objectName: "frameBarTitle"; text: view.playback.frameBarTitle; color: Theme.label; font.pixelSize: Theme.bodySize; font.bold: true }
                    Text {
                        objectName: "frameFailure"
                        visible: view.frame !== null && view.frame.failure
                        text: view.playback.texts.failure; color: Theme.red; font.pixelSize: Theme.bodySize; font.bold: true
                    }
                    Item { Layout.fillWidth: true }
                    Text { text: "‹"; color: Theme.label; font.pixelSize: Theme.titleSize; MouseArea { anchors.fill: parent; onClicked: view.playback.previousFrame() } }
                    Text { objectName: "framePosition"; text: view.playback.positionText; color: view.secondary; font.pixelSize: Theme.bodySize }
                    Text { text: "›"; color: Theme.label; font.pixelSize: Theme.titleSize; MouseArea { anchors.fill: parent; onClicked: view.playback.nextFrame() } }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Image {
                        id: shot
                        objectName: "frameImage"
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectFit
                        source: view.frame ? view.frame.image : ""
                        asynchronous: false
                        cache: false  // frames are large and seen once; nothing outlives the panel
                    }
                    // The drawn picture inside the fitted image, where the touches land.
                    Item {
                        id: painted
                        x: (shot.width - shot.paintedWidth) / 2
                        y: (shot.height - shot.paintedHeight) / 2
                        width: shot.paintedWidth
                        height: shot.paintedHeight
                        Rectangle {
                            anchors.fill: parent
                            visible: view.frame !== null && view.frame.failure
                            color: "transparent"; border.color: Theme.red; border.width: 3
                        }
                        Repeater {
                            model: view.frame ? view.frame.touches : []
                            delegate: Item {
                                required property var modelData
                                anchors.fill: parent
                                Rectangle {
                                    objectName: "touchMarker"
                                    x: modelData.x * painted.width - width / 2
                                    y: modelData.y * painted.height - height / 2
                                    width: 28; height: 28; radius: 14
                                    color: Theme.at(Theme.accent, 0.35)
                                    border.color: Theme.accent; border.width: 2
                                }
                                Rectangle {
                                    visible: modelData.endX >= 0
                                    x: modelData.endX * painted.width - width / 2
                                    y: modelData.endY * painted.height - height / 2
                                    width: 16; height: 16; radius: 8
                                    color: Theme.at(Theme.accent, 0.8)
                                }
                            }
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: view.frame ? view.frame.description : ""
                    color: view.secondary; font.pixelSize: Theme.footnoteSize; wrapMode: Text.Wrap
                }
            }
        }

        // Timeline: one row per frame; a row opens the gallery on its frame.
        ListView {
            objectName: "timeline"
            visible: view.playback.selectedTab === "timeline"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            topMargin: 8; leftMargin: 16
            model: view.playback.frames
            delegate: Rectangle {
                required property var modelData
                required property int index
                objectName: "timelineRow"
                width: ListView.view.width - 32; height: 32; radius: 6
                color: Theme.at(Theme.label, index % 2 ? 0.03 : 0.06)
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 10; spacing: 12
                    Text { text: modelData.time; color: view.secondary; font.pixelSize: Theme.footnoteSize; font.family: "monospace" }
                    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 10; height: 10; radius: 5; color: modelData.colour }
                    Text { text: modelData.title; color: Theme.label; font.pixelSize: Theme.footnoteSize }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: view.playback.selectTimelineRow(index)
                }
            }
        }
    }
}
