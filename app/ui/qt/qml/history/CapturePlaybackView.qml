import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// One recorded run: a header (test, length, frame count, its video, status, close) over three
// tabs. The video tab plays the recording; the frames tab is the gallery of thumbnails beside the
// selected frame with its touches and the failure, stepping, zoom and the frame's bar; the
// timeline lists the frames and opens one in the gallery, never moving the player. `playback` is
// a CapturePlaybackPanel.
Item {
    id: view
    objectName: "capturePlaybackView"
    required property CapturePlaybackPanel playback
    signal closeRequested()
    implicitWidth: 1000
    implicitHeight: 750
    readonly property color secondary: Theme.secondaryLabel
    readonly property var frame: playback.hasSelectedFrame ? playback.frames[playback.selectedFrameIndex] : null

    GlassPanel { anchors.fill: parent; cornerRadius: 16; tint: Theme.glassTint }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        // The header on a darker band, the tabs centred between the title and the close.
        Rectangle {
            objectName: "playbackHeader"
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 32
            color: Theme.at(Theme.black, 0.2)
            RowLayout {
                id: header
                anchors.fill: parent
                anchors.margins: Theme.defaultPadding
                spacing: 12
                ColumnLayout {
                    spacing: 4
                    Text { text: view.playback.testName; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                    Row {
                        spacing: 12
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Symbol { objectName: "sessionLengthSymbol"; anchors.verticalCenter: parent.verticalCenter; name: "clock"; size: Theme.bodySize; color: view.secondary }
                            MonospacedDigitsText { objectName: "sessionLength"; anchors.verticalCenter: parent.verticalCenter; text: view.playback.durationText; color: view.secondary; font.pixelSize: Theme.bodySize }
                        }
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Symbol { objectName: "sessionFramesSymbol"; anchors.verticalCenter: parent.verticalCenter; name: "photo.stack"; size: Theme.bodySize; color: view.secondary }
                            Text { objectName: "sessionFrames"; text: view.playback.framesText; color: view.secondary; font.pixelSize: Theme.bodySize }
                        }
                        // From the record alone: a video named there shows the label even when its
                        // file is gone.
                        Row {
                            objectName: "sessionVideo"
                            visible: view.playback.hasVideo
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Symbol { objectName: "sessionVideoSymbol"; anchors.verticalCenter: parent.verticalCenter; name: "video.fill"; size: Theme.bodySize; color: Theme.green }
                            Text { text: view.playback.texts.videoLabel; color: Theme.green; font.pixelSize: Theme.bodySize }
                        }
                        // The session's status: its colour's dot and its name on a faint fill of
                        // that colour.
                        ContinuousRectangle {
                            objectName: "sessionStatus"
                            readonly property alias text: statusName.text
                            anchors.verticalCenter: parent.verticalCenter
                            width: statusRow.implicitWidth + 16; height: statusRow.implicitHeight + 8
                            radius: 8
                            color: Theme.at(view.playback.statusColour, 0.2)
                            Row {
                                id: statusRow
                                anchors.centerIn: parent
                                spacing: 4
                                Rectangle {
                                    objectName: "sessionStatusDot"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 8; height: 8; radius: 4
                                    color: view.playback.statusColour
                                }
                                Text { id: statusName; text: view.playback.statusText; color: view.secondary; font.pixelSize: Theme.bodySize }
                            }
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                SegmentedChoice {
                    objectName: "playbackTabs"
                    evenWidth: 280
                    choices: [{ value: "video", label: view.playback.texts.videoTab }, { value: "frames", label: view.playback.texts.framesTab },
                              { value: "timeline", label: view.playback.texts.timelineTab }]
                    selected: view.playback.selectedTab
                    onChosen: (value) => view.playback.selectTab(value)
                }
                Item { Layout.fillWidth: true }
                Symbol {
                    objectName: "playbackClose"
                    name: "xmark.circle.fill"; size: Theme.title2Size; color: view.secondary
                    MouseArea { anchors.fill: parent; onClicked: view.closeRequested() }
                }
            }
        }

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
                    objectName: "noVideoTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: view.playback.noVideoTitle
                    color: view.secondary; font.pixelSize: Theme.title2Size; font.weight: Theme.title2Weight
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
                anchors.margins: Theme.defaultPadding
                visible: view.playback.videoState === "ready"
                playback: view.playback
            }
        }

        // Frames: the gallery. The list of frames with their thumbnails beside the selected
        // frame, stepping, zoom and (from 11 frames) a slider above it and the frame's bar below.
        RowLayout {
            id: gallery
            objectName: "frameGallery"
            visible: view.playback.selectedTab === "frames"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Rectangle {
                Layout.preferredWidth: 260
                Layout.fillHeight: true
                color: Theme.at(Theme.black, 0.05)
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: listHeader.implicitHeight + 32
                        color: Theme.at(Theme.black, 0.1)
                        RowLayout {
                            id: listHeader
                            anchors.fill: parent
                            anchors.margins: Theme.defaultPadding
                            Text { objectName: "framesHeader"; text: view.playback.texts.framesHeader; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                            Item { Layout.fillWidth: true }
                            ContinuousRectangle {
                                implicitWidth: countText.implicitWidth + 16
                                implicitHeight: countText.implicitHeight + 8
                                radius: 8
                                color: Theme.at(Theme.gray, 0.2)
                                Text { id: countText; objectName: "frameCount"; anchors.centerIn: parent; text: view.playback.frameCountText; color: view.secondary; font.pixelSize: Theme.bodySize }
                            }
                        }
                    }
                    ListView {
                        id: frameList
                        objectName: "frameList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        spacing: 4
                        topMargin: 8; bottomMargin: 8
                        boundsBehavior: Flickable.StopAtBounds
                        model: view.playback.frames
                        // A later change of the selection, from wherever it comes, centres its row.
                        function centre(index) {
                            const from = contentY
                            positionViewAtIndex(index, ListView.Center)
                            const to = contentY
                            if (from === to) return
                            contentY = from
                            centring.to = to
                            centring.restart()
                        }
                        NumberAnimation { id: centring; target: frameList; property: "contentY"; duration: Theme.shortMs; easing.type: Easing.InOutQuad }
                        Connections {
                            target: view.playback
                            function onScrollToFrame(index) { frameList.centre(index) }
                        }
                        PlainScrollBar { flickable: frameList }
                        delegate: Item {
                            id: frameRow
                            required property var modelData
                            required property int index
                            objectName: "frameRow"
                            readonly property bool selected: index === view.playback.selectedFrameIndex
                            // Asked once, as the row is first built: the cache makes it at most once.
                            readonly property string thumbnail: view.playback.thumbnail(index)
                            width: ListView.view.width
                            height: rowBox.height
                            // Across the list's whole width: the list pads only above and below.
                            ContinuousRectangle {
                                id: rowBox
                                objectName: "frameRowBox"
                                width: parent.width
                                height: rowContent.implicitHeight + 12
                                radius: 6
                                color: frameRow.selected ? Theme.at(Theme.blue, 0.3) : "transparent"
                                RowLayout {
                                    id: rowContent
                                    x: 10; y: 6
                                    width: parent.width - 20
                                    spacing: 10
                                    Item {
                                        implicitWidth: 40; implicitHeight: 60
                                        ContinuousRectangle {
                                            objectName: "thumbnailPlaceholder"
                                            anchors.fill: parent
                                            visible: frameRow.thumbnail === ""
                                            radius: 4
                                            color: Theme.at(Theme.gray, 0.3)
                                            Symbol { anchors.centerIn: parent; name: "photo"; size: Theme.bodySize; color: view.secondary }
                                        }
                                        // The thumbnail filling its box, cropped to keep its
                                        // aspect ratio and clipped to the box's rounded shape
                                        // (rounded_mask.frag); where the scene graph draws no
                                        // shader effects, clipped square inside the outline.
                                        Item {
                                            id: thumbnailCrop
                                            anchors.fill: parent
                                            anchors.margins: ShellConstants.shaderEffectsDrawn ? 0 : 1
                                            clip: true
                                            visible: frameRow.thumbnail !== ""
                                            Image {
                                                objectName: "frameThumbnail"
                                                anchors.fill: parent
                                                source: frameRow.thumbnail
                                                fillMode: Image.PreserveAspectCrop
                                                asynchronous: false
                                                cache: false
                                            }
                                        }
                                        ShaderEffect {
                                            objectName: "thumbnailClip"
                                            anchors.fill: parent
                                            visible: ShellConstants.shaderEffectsDrawn && frameRow.thumbnail !== ""
                                            property size size: Qt.size(width, height)
                                            property real radius: 4
                                            property rect area: Qt.rect(0, 0, width, height)
                                            property var source: thumbnailSource
                                            ShaderEffectSource {
                                                id: thumbnailSource
                                                width: 0; height: 0
                                                sourceItem: thumbnailCrop
                                                hideSource: ShellConstants.shaderEffectsDrawn
                                            }
                                            fragmentShader: "qrc:/shaders/rounded_mask.frag.qsb"
                                        }
                                        ContinuousRectangle {
                                            anchors.fill: parent
                                            radius: 4
                                            color: "transparent"
                                            border.width: 2
                                            border.color: Theme.at(frameRow.modelData.colour, 0.5)
                                        }
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Text { objectName: "frameRowTitle"; text: view.playback.texts.framePrefix + (frameRow.index + 1); color: Theme.label; font.pixelSize: Theme.bodySize; font.bold: true }
                                        Text { Layout.fillWidth: true; text: frameRow.modelData.stepTitle; color: view.secondary; font.pixelSize: Theme.bodySize; elide: Text.ElideRight; maximumLineCount: 1 }
                                        Rectangle {
                                            implicitWidth: chip.implicitWidth + 8
                                            implicitHeight: chip.implicitHeight + 2
                                            radius: 3
                                            color: Theme.at(frameRow.modelData.colour, 0.2)
                                            Text { id: chip; anchors.centerIn: parent; text: frameRow.modelData.status; color: Theme.label; font.pixelSize: Theme.tinySize }
                                        }
                                    }
                                }
                                MouseArea { anchors.fill: parent; onClicked: view.playback.selectFrame(frameRow.index) }
                            }
                        }
                    }
                }
            }
            PlatformDivider { objectName: "galleryDivider"; vertical: true; Layout.fillHeight: true }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0
                // The navigation bar: stepping, the position, the zoom and the slider. The view
                // lays itself out at the width it is given (over the editor's panel, narrower than
                // its ideal 1000): what does not fit stays inside the pane rather than drawing
                // over the card's edge.
                Rectangle {
                    objectName: "frameNavigation"
                    Layout.fillWidth: true
                    clip: true
                    implicitHeight: navigation.implicitHeight + 32
                    color: Theme.at(Theme.black, 0.1)
                    RowLayout {
                        id: navigation
                        anchors.fill: parent
                        anchors.margins: Theme.defaultPadding
                        spacing: 16
                        // The platform's default buttons: the chevrons in the title-3 style,
                        // the zoom symbols and "Reset" in the body style.
                        SheetButton {
                            objectName: "previousFrame"
                            // A button holding only its symbol is as wide as the symbol and its bezel.
                            implicitWidth: implicitContentWidth + leftPadding + rightPadding
                            symbol: "chevron.left"
                            font.pixelSize: Theme.title3Size
                            enabled: view.playback.canGoPrevious
                            onClicked: view.playback.previousFrame()
                        }
                        MonospacedDigitsText {
                            objectName: "framePosition"
                            Layout.minimumWidth: 100
                            horizontalAlignment: Text.AlignHCenter
                            text: view.playback.positionText; color: Theme.label
                            font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight
                        }
                        SheetButton {
                            objectName: "nextFrame"
                            // A button holding only its symbol is as wide as the symbol and its bezel.
                            implicitWidth: implicitContentWidth + leftPadding + rightPadding
                            symbol: "chevron.right"
                            font.pixelSize: Theme.title3Size
                            enabled: view.playback.canGoNext
                            onClicked: view.playback.nextFrame()
                        }
                        PlatformDivider { vertical: true; height: 20 }
                        Row {
                            spacing: Theme.defaultSpacing
                            SheetButton {
                                objectName: "zoomOut"
                                // A button holding only its symbol is as wide as the symbol and its bezel.
                                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "minus.magnifyingglass"
                                onClicked: view.playback.zoomOut()
                            }
                            MonospacedDigitsText {
                                objectName: "zoomText"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 50
                                horizontalAlignment: Text.AlignHCenter
                                text: view.playback.zoomText; color: Theme.label
                                font.pixelSize: Theme.bodySize
                            }
                            SheetButton {
                                objectName: "zoomIn"
                                // A button holding only its symbol is as wide as the symbol and its bezel.
                                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "plus.magnifyingglass"
                                onClicked: view.playback.zoomIn()
                            }
                            SheetButton {
                                objectName: "zoomReset"
                                anchors.verticalCenter: parent.verticalCenter
                                text: view.playback.texts.resetZoom
                                onClicked: view.playback.resetZoom()
                            }
                        }
                        Item { Layout.fillWidth: true }
                        Slider {
                            objectName: "frameSlider"
                            visible: view.playback.showsSlider
                            Layout.preferredWidth: 200
                            from: 0
                            to: Math.max(1, view.playback.sliderMaximum)
                            stepSize: 1
                            snapMode: Slider.SnapAlways
                            value: view.playback.selectedFrameIndex
                            onMoved: view.playback.selectFrame(Math.floor(value))
                        }
                    }
                }
                // The selected frame, zoomed; or why there is none.
                Item {
                    id: imageArea
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Column {
                        objectName: "noFrameSelected"
                        visible: !view.playback.hasImage
                        anchors.centerIn: parent
                        spacing: 16
                        Symbol { anchors.horizontalCenter: parent.horizontalCenter; name: "photo"; size: 60; color: view.secondary }
                        Text { objectName: "noFrameSelectedTitle"; anchors.horizontalCenter: parent.horizontalCenter; text: view.playback.texts.noFrameSelected; color: view.secondary; font.pixelSize: Theme.title2Size; font.weight: Theme.title2Weight }
                        Text {
                            objectName: "noFramesText"
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: view.playback.showsNoFramesText
                            text: view.playback.texts.noFrames; color: view.secondary; font.pixelSize: Theme.bodySize
                        }
                    }
                    Flickable {
                        id: zoomView
                        objectName: "frameZoomView"
                        visible: view.playback.hasImage
                        anchors.fill: parent
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        contentWidth: Math.max(width, shot.width)
                        contentHeight: Math.max(height, shot.height)
                        PlainScrollBar { flickable: zoomView }
                        Image {
                            id: shot
                            objectName: "frameImage"
                            // Fitted to the area, then scaled by the zoom about the area's centre.
                            width: zoomView.width * view.playback.zoomScale
                            height: zoomView.height * view.playback.zoomScale
                            x: Math.max(0, (zoomView.width - width) / 2)
                            y: Math.max(0, (zoomView.height - height) / 2)
                            fillMode: Image.PreserveAspectFit
                            source: view.frame && view.playback.hasImage ? view.frame.image : ""
                            asynchronous: false
                            cache: false  // frames are large and seen once; nothing outlives the panel
                        }
                    }
                    // A pinch sets the zoom to its own magnification (the gesture's own scale, from 1
                    // where it began), whatever the zoom was.
                    Item {
                        objectName: "framePinch"
                        anchors.fill: parent
                        PinchHandler {
                            target: null
                            enabled: view.playback.hasImage
                            property real sent: 1
                            onActiveChanged: if (active) sent = 1
                            onUpdated: {
                                if (!active || Math.abs(activeScale - sent) < 0.01) return
                                sent = activeScale
                                view.playback.pinch(activeScale)
                            }
                        }
                    }
                }
                // The frame bar: the step, its status, its time and the image's size.
                Rectangle {
                    objectName: "frameBar"
                    visible: view.playback.hasSelectedFrame
                    Layout.fillWidth: true
                    implicitHeight: frameBar.implicitHeight + 32
                    color: Theme.at(Theme.black, 0.1)
                    RowLayout {
                        id: frameBar
                        anchors.fill: parent
                        anchors.margins: Theme.defaultPadding
                        spacing: 24
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text { objectName: "frameBarTitle"; text: view.playback.frameBarTitle; color: Theme.label; font.pixelSize: Theme.bodySize; font.bold: true }
                            Text {
                                Layout.fillWidth: true
                                text: view.frame ? view.frame.description : ""
                                color: view.secondary; font.pixelSize: Theme.bodySize; elide: Text.ElideRight; maximumLineCount: 1
                            }
                        }
                        ContinuousRectangle {
                            objectName: "frameStatusBadge"
                            implicitWidth: badgeRow.implicitWidth + 20
                            implicitHeight: badgeRow.implicitHeight + 12
                            radius: 8
                            color: view.frame ? Theme.at(view.frame.colour, 0.15) : "transparent"
                            Row {
                                id: badgeRow
                                anchors.centerIn: parent
                                spacing: Theme.defaultSpacing
                                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 8; height: 8; radius: 4; color: view.frame ? view.frame.colour : "transparent" }
                                Text { objectName: "frameStatus"; text: view.frame ? view.frame.status : ""; color: Theme.label; font.pixelSize: Theme.bodySize }
                            }
                        }
                        MonospacedDigitsText { objectName: "frameTime"; text: view.frame ? view.frame.time : ""; color: view.secondary; font.pixelSize: Theme.bodySize }
                        MonospacedDigitsText {
                            objectName: "frameSize"
                            visible: view.playback.hasImage
                            text: view.playback.sizeText; color: view.secondary; font.pixelSize: Theme.bodySize
                        }
                    }
                }
            }
        }

        // Timeline: one row per frame, with its step, description, time and status; a row
        // opens the gallery on its frame and leaves the player where it is.
        ListView {
            id: timeline
            objectName: "timeline"
            visible: view.playback.selectedTab === "timeline"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            topMargin: Theme.defaultPadding; bottomMargin: Theme.defaultPadding
            boundsBehavior: Flickable.StopAtBounds
            model: view.playback.frames
            PlainScrollBar { flickable: timeline }
            delegate: ContinuousRectangle {
                id: timelineRow
                required property var modelData
                required property int index
                objectName: "timelineRow"
                readonly property bool selected: index === view.playback.selectedFrameIndex
                x: Theme.defaultPadding
                width: ListView.view.width - 2 * Theme.defaultPadding
                height: timelineContent.implicitHeight + 2 * Theme.defaultPadding
                radius: 8
                color: selected ? Theme.at(Theme.blue, 0.2) : "transparent"
                border.width: 1
                border.color: selected ? Theme.blue : Theme.at(Theme.gray, 0.2)
                RowLayout {
                    id: timelineContent
                    objectName: "timelineContent"
                    // The default padding on every side of the row.
                    x: Theme.defaultPadding; y: Theme.defaultPadding
                    width: parent.width - 2 * Theme.defaultPadding
                    spacing: 12
                    Rectangle { width: 12; height: 12; radius: 6; color: timelineRow.modelData.colour }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Row {
                            spacing: Theme.defaultSpacing
                            Text { text: timelineRow.modelData.stepNumber; color: view.secondary; font.pixelSize: Theme.bodySize; font.bold: true }
                            Text { objectName: "timelineTitle"; text: timelineRow.modelData.stepTitle; color: Theme.label; font.pixelSize: Theme.bodySize; font.bold: true }
                        }
                        Text {
                            objectName: "timelineDescription"
                            Layout.fillWidth: true
                            text: timelineRow.modelData.description
                            color: view.secondary; font.pixelSize: Theme.bodySize
                            wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                        }
                    }
                    MonospacedDigitsText { objectName: "timelineTime"; text: timelineRow.modelData.time; color: view.secondary; font.pixelSize: Theme.bodySize }
                    ContinuousRectangle {
                        objectName: "timelineStatus"
                        implicitWidth: statusChip.implicitWidth + 12
                        implicitHeight: statusChip.implicitHeight + 4
                        radius: 4
                        color: Theme.at(timelineRow.modelData.colour, 0.2)
                        Text { id: statusChip; anchors.centerIn: parent; text: timelineRow.modelData.status; color: Theme.label; font.pixelSize: Theme.bodySize }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: view.playback.selectTimelineRow(timelineRow.index)
                }
            }
        }
    }
}
