import QtQuick
import Quarnel

// The device preview pane: the platform picker above the device area, which shows the live
// screen with the focus veil, the run's touches and pointer input, the last good frame through
// a short drop, the connection status panel or the quick-connect panel, as the model picks.
Item {
    id: pane
    objectName: "devicePreviewPane"
    // The window's device preview; the pane draws what it says and tells it the tester's input.
    required property DevicePreviewModel model
    // The run's gestures (the shared components' list); null draws none.
    required property var touchIndicators
    readonly property var looks: model.looks
    readonly property string content: model.content
    // Nothing the pane holds is drawn beyond its edges.
    clip: true
    // Its ideal width: the column's (the phone's, or a wider frame's) and the default padding
    // on either side. The window gives it that; the editor takes the rest.
    implicitWidth: column.width + 2 * looks.paneMargin

    // Whether the pane told its model that it is on screen: frames are decoded and kept only
    // while a pane is.
    property bool showsFrames: false
    function tellShowing() {
        if (showsFrames === visible) return
        showsFrames = visible
        model.paneShowing(visible)
    }
    onVisibleChanged: tellShowing()
    Component.onCompleted: tellShowing()
    Component.onDestruction: if (showsFrames && model) model.paneShowing(false)

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: looks.paneMargin
        spacing: looks.columnSpacing

        PlatformPicker {
            objectName: "platformPicker"
            anchors.horizontalCenter: parent.horizontalCenter
            width: looks.phoneWidth
            platforms: pane.looks.platforms
            selected: pane.model.platform
            onChosen: (platform) => { if (platform !== pane.model.platform) pane.model.selectPlatform(platform) }
            Component.onCompleted: pane.model.syncPickerPlatform()
        }

        Item {
            id: deviceArea
            objectName: "deviceArea"
            anchors.horizontalCenter: parent.horizontalCenter
            // As wide and as tall as what it shows: the screen fitted into the preview's square
            // (a landscape one up to its whole width, the pane growing with it), or the phone-
            // shaped panels. A screen less tall than the square sits right under the picker,
            // with no gap above it.
            width: screen.visible ? screen.width : looks.phoneWidth
            height: screen.visible ? screen.height : looks.previewSize

            // The frame's drop shadow: black at 0.3, 20 points soft, 10 points down.
            ShapeShadow {
                objectName: "deviceShadow"
                visible: screen.visible
                x: screen.x; y: screen.y + 10
                width: screen.width; height: screen.height
                glowRadius: 20
                spread: 0
                cornerRadius: pane.model.cornerRadius + glowRadius
                color: Theme.glassTint
            }
            Item {
                id: screen
                objectName: "deviceScreen"
                visible: pane.content === "live" || pane.content === "lastFrame"
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: pane.model.displayWidth
                height: pane.model.displayHeight
                clip: true
                // The frame's layer effect (made with the frame's parent, this item, as its own)
                // reads the corners from here.
                readonly property real cornerRadius: pane.model.cornerRadius
                readonly property Component frameCornerMask: frame.layer.enabled ? Qt.createComponent("FrameCornerMask.qml") : null

                Image {
                    id: frame
                    objectName: "deviceFrame"
                    anchors.fill: parent
                    // Nothing is kept while the frame is not shown.
                    source: screen.visible ? pane.model.frameSource : ""
                    cache: false
                    smooth: true
                    // Rounded like the device where it has round corners (iOS).
                    // The software renderer draws nothing of a layer with an effect: there the
                    // frame keeps its square corners rather than vanishing.
                    layer.enabled: pane.model.cornerRadius > 0 && ShellConstants.shaderEffectsDrawn
                    // Made by name where the layer is on: the effects' module then loads only
                    // where shader effects are drawn.
                    layer.effect: screen.frameCornerMask
                }
                // The rim: a 1-point line inside the edge, white at 0.3 at the top fading to 0.1.
                Canvas {
                    id: rim
                    objectName: "deviceRim"
                    anchors.fill: parent
                    property real radius: pane.model.cornerRadius
                    onRadiusChanged: requestPaint()
                    onWidthChanged: requestPaint()
                    onHeightChanged: requestPaint()
                    onPaint: {
                        var ctx = getContext("2d")
                        ctx.reset()
                        if (width < 2 || height < 2) return
                        var gradient = ctx.createLinearGradient(0, 0, 0, height)
                        gradient.addColorStop(0, Theme.at(Theme.label, 0.3))
                        gradient.addColorStop(1, Theme.separator)
                        ctx.strokeStyle = gradient
                        ctx.lineWidth = 1
                        ctx.path = ContinuousCorners.svgPath(0.5, 0.5, width - 1, height - 1, Math.max(0, radius - 0.5))
                        ctx.stroke()
                    }
                }
                FocusVeil {
                    anchors.fill: parent
                    looks: pane.looks
                    geometry: pane.model.veil
                    source: frame
                    cornerRadius: pane.model.cornerRadius
                    framePixels: Qt.size(pane.model.framePixelWidth, pane.model.framePixelHeight)
                }
                // The engine's taps, drags and scrolls, drawn only while a test runs, inside the
                // frame's rounded corners as the frame itself is.
                Loader {
                    objectName: "touchIndicatorLayer"
                    anchors.fill: parent
                    active: pane.model.isTestRunning && pane.touchIndicators !== null
                    layer.enabled: frame.layer.enabled && active
                    layer.effect: screen.frameCornerMask
                    Component.onCompleted: setSource("TouchIndicatorOverlay.qml", { indicators: pane.touchIndicators })
                }
                // The remote control: presses, drags and keys go to the device.
                MouseArea {
                    id: input
                    objectName: "previewInput"
                    anchors.fill: parent
                    enabled: pane.model.inputEnabled
                    focus: true
                    onPressed: (mouse) => { input.forceActiveFocus(); pane.model.pointerChanged(mouse.x, mouse.y) }
                    onPositionChanged: (mouse) => pane.model.pointerChanged(mouse.x, mouse.y)
                    onReleased: (mouse) => pane.model.pointerEnded(mouse.x, mouse.y, width, height)
                    onCanceled: pane.model.pointerCancelled()
                    Keys.onPressed: (event) => {
                        event.accepted = pane.model.keyPressed(event.key, event.text, event.modifiers, event.isAutoRepeat)
                    }
                }
            }
            Loader {
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                active: pane.content === "status"
                Component.onCompleted: setSource("ConnectionStatusPanel.qml", { model: pane.model })
            }
            Loader {
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                active: pane.content === "quickConnect"
                Component.onCompleted: setSource("QuickConnectPanel.qml", { model: pane.model })
            }
        }

        // The run's status line: the connection it waits for, then the step it is on. It comes
        // as a run starts and goes as it ends, fading on the window's spring, and keeps its last
        // line while it leaves.
        Text {
            id: runActionLine
            objectName: "runActionLine"
            readonly property Presence motion: Presence { shown: pane.model.runAction !== ""; spring: Theme.windowSpring }
            property string lastAction: pane.model.runAction
            Connections {
                target: pane.model
                function onRunActionChanged() { if (pane.model.runAction !== "") runActionLine.lastAction = pane.model.runAction }
            }
            anchors.horizontalCenter: parent.horizontalCenter
            width: looks.phoneWidth
            visible: runActionLine.motion.present
            opacity: runActionLine.motion.progress
            text: pane.model.runAction !== "" ? pane.model.runAction : lastAction
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.at(Theme.label, 0.75)
            font.pixelSize: Theme.detailSize
        }
    }
}
