import QtQuick

// The device preview pane: the platform picker above the device area, which shows the live
// screen with the focus veil, the run's touches and pointer input, the last good frame through
// a short drop, the connection status panel or the quick-connect panel, as the model picks.
Item {
    id: pane
    objectName: "devicePreviewPane"
    readonly property var looks: devicePreview.looks
    readonly property string content: devicePreview.content
    // Nothing the pane holds is drawn beyond its edges.
    clip: true

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 16
        spacing: looks.columnSpacing

        PlatformPicker {
            objectName: "platformPicker"
            anchors.horizontalCenter: parent.horizontalCenter
            width: looks.phoneWidth
            selected: devicePreview.platform
            onChosen: (platform) => { if (platform !== devicePreview.platform) devicePreview.selectPlatform(platform) }
            Component.onCompleted: devicePreview.syncPickerPlatform()
        }

        Item {
            id: deviceArea
            objectName: "deviceArea"
            anchors.horizontalCenter: parent.horizontalCenter
            // The pane's width within its margins, at most the preview's square: the device's
            // screen is fitted into this, so a landscape frame stays inside the pane.
            width: Math.max(0, Math.min(looks.previewSize, pane.width - 2 * looks.paneMargin))
            height: looks.previewSize
            onWidthChanged: devicePreview.setScreenBound(width, height)
            Component.onCompleted: devicePreview.setScreenBound(width, height)

            Item {
                id: screen
                objectName: "deviceScreen"
                visible: pane.content === "live" || pane.content === "lastFrame"
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: devicePreview.displayWidth
                height: devicePreview.displayHeight
                clip: true

                Image {
                    id: frame
                    objectName: "deviceFrame"
                    anchors.fill: parent
                    // Nothing is kept while the frame is not shown.
                    source: screen.visible ? devicePreview.frameSource : ""
                    cache: false
                    smooth: true
                }
                FocusVeil { anchors.fill: parent; geometry: devicePreview.veil }
                Loader {
                    anchors.fill: parent
                    active: typeof components !== "undefined" && components !== null
                    source: "TouchIndicatorOverlay.qml"
                }
                // The remote control: presses, drags and keys go to the device.
                MouseArea {
                    id: input
                    objectName: "previewInput"
                    anchors.fill: parent
                    enabled: devicePreview.inputEnabled
                    focus: true
                    onPressed: (mouse) => { input.forceActiveFocus(); devicePreview.pointerChanged(mouse.x, mouse.y) }
                    onPositionChanged: (mouse) => devicePreview.pointerChanged(mouse.x, mouse.y)
                    onReleased: (mouse) => devicePreview.pointerEnded(mouse.x, mouse.y, width, height)
                    onCanceled: devicePreview.pointerCancelled()
                    Keys.onPressed: (event) => { event.accepted = devicePreview.keyPressed(event.key, event.text, event.modifiers) }
                }
            }
            Loader {
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                active: pane.content === "status"
                source: "ConnectionStatusPanel.qml"
            }
            Loader {
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                active: pane.content === "quickConnect"
                source: "QuickConnectPanel.qml"
            }
        }

        // The run's status line: the connection it waits for, then the step it is on.
        Text {
            objectName: "runActionLine"
            anchors.horizontalCenter: parent.horizontalCenter
            width: looks.phoneWidth
            visible: text !== ""
            text: devicePreview.runAction
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.75)
            font.pixelSize: 12
        }
    }
}
