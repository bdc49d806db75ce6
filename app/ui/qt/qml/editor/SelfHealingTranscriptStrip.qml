import QtQuick
import Quarnel

// The live self-healing strip under the step being healed, in place of its failure
// footer: a mint card whose header says healing is preparing or under way and counts the
// planner's rounds, then the newest steps of the current round with their status. It slides
// in from the top while fading in and fades out when the incident ends. A JSON or plain-text
// payload dropped on it is absorbed there.
Item {
    id: strip
    objectName: "healingStrip"
    // The window's healing strip, or null where it has none: then there is nothing to draw.
    required property HealingStripModel healingStrip
    property string testId
    property string stepId
    property string status
    readonly property bool available: strip.healingStrip !== null
    // Asked again at each revision (compared, so the compiled binding keeps the read).
    readonly property var stripData: available && strip.healingStrip.revision >= 0 ? strip.healingStrip.stripFor(testId, stepId, status) : ({})
    readonly property bool shows: stripData.title !== undefined
    readonly property var looks: available ? strip.healingStrip.looks : ({})
    property bool isDropHovering: false
    // The last strip shown stays drawn while the card fades out.
    property var lastShown: ({})
    onStripDataChanged: if (shows) lastShown = stripData
    readonly property var drawn: shows ? stripData : lastShown

    // 0 closed, 1 open: it opens as an incident begins on its step and closes as it ends, on the
    // spring of what comes under a card (the row's), and the row it is in grows and shrinks with
    // it. The card slides in from the top edge and fades in on that spring, and leaves fading out
    // in place on it; a transcript growing meanwhile is not animated of its own.
    readonly property Presence opening: Presence { shown: strip.shows; spring: Theme.footerSpring }
    readonly property real reveal: opening.progress
    readonly property real shownShare: Math.max(0, Math.min(1, reveal))
    width: parent ? parent.width : 0
    height: Math.max(0, reveal) * card.height
    clip: true
    visible: shows || reveal > 0
    opacity: shownShare

    ContinuousRectangle {
        id: card
        objectName: "healingStripCard"
        width: parent.width
        height: column.implicitHeight + 16
        // Slides in from the top edge as it appears; it leaves in place, only fading.
        y: strip.shows ? -(1 - strip.shownShare) * height : 0
        radius: 8
        color: Qt.rgba(strip.looks.mint.r, strip.looks.mint.g, strip.looks.mint.b, 0.08)
        border.width: 1
        border.color: Qt.rgba(strip.looks.mint.r, strip.looks.mint.g, strip.looks.mint.b, 0.25)
        visible: strip.available

        DropArea {
            anchors.fill: parent
            keys: ["application/json", "text/plain", "public.json", "public.plain-text"]
            onEntered: strip.isDropHovering = true
            onExited: strip.isDropHovering = false
            onDropped: (drop) => { strip.isDropHovering = false; drop.accept() }
        }

        Column {
            id: column
            x: 10; y: 8
            width: parent.width - 20
            spacing: 6

            Row {
                width: parent.width
                spacing: 6
                // The shield in its 16-point frame before the first round, the spinner after.
                Item {
                    id: mark
                    objectName: "healingStripMark"
                    anchors.verticalCenter: parent.verticalCenter
                    width: strip.drawn.preparing === true ? 16 : 18
                    height: width
                    Symbol {
                        objectName: "healingStripShield"
                        anchors.centerIn: parent
                        visible: strip.drawn.preparing === true
                        name: strip.looks.shieldSymbol ?? ""
                        size: 13
                        font.weight: Font.Medium
                        color: Qt.rgba(strip.looks.mint.r, strip.looks.mint.g, strip.looks.mint.b, 0.85)
                    }
                    AccentSpinner {
                        objectName: "healingStripSpinner"
                        anchors.centerIn: parent
                        visible: strip.drawn.preparing === false
                        size: 18
                        primaryColor: strip.looks.accent
                        secondaryColor: strip.looks.lightAccent
                    }
                }
                Text {
                    id: title
                    objectName: "healingStripTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: strip.drawn.title ?? ""
                    color: strip.looks.mint
                    font.family: "monospace"; font.pixelSize: Theme.detailSize; font.weight: Font.DemiBold
                }
                Item { width: Math.max(0, parent.width - mark.width - title.width - counter.width - 18); height: 1 }
                Text {
                    id: counter
                    objectName: "healingStripRound"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: strip.drawn.roundCounter ?? ""
                    color: Theme.secondaryLabel
                    font.family: "monospace"; font.pixelSize: Theme.detailSize
                }
            }

            Repeater {
                model: strip.drawn.steps ?? []
                delegate: Row {
                    required property var modelData
                    objectName: "healingStepChip"
                    width: column.width
                    spacing: 6
                    // The status mark centred in a 12-point frame, the row centred on it.
                    Item {
                        objectName: "healingStepMark"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12; height: 12
                        Rectangle {
                            objectName: "healingStepPending"
                            anchors.centerIn: parent
                            visible: modelData.mark === "pending"
                            width: 8; height: 8; radius: 4
                            color: Theme.at(Theme.secondaryLabel, 0.4)
                        }
                        AccentSpinner {
                            anchors.centerIn: parent
                            visible: modelData.mark === "running"
                            size: 18
                            primaryColor: strip.looks.accent
                            secondaryColor: strip.looks.lightAccent
                        }
                        Symbol {
                            anchors.centerIn: parent
                            visible: modelData.mark !== "pending" && modelData.mark !== "running"
                            name: modelData.mark
                            size: 12
                            color: modelData.mark === "checkmark.circle.fill" ? strip.looks.green
                                 : modelData.mark === "xmark.circle.fill" ? strip.looks.red : strip.looks.orange
                        }
                    }
                    Text {
                        objectName: "healingStepTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, parent.width - 12 - type.implicitWidth - 12)
                        text: modelData.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.prominentLabel
                        font.family: "monospace"; font.pixelSize: Theme.detailSize
                    }
                    Text {
                        id: type
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.type
                        color: Theme.secondaryLabel
                        font.family: "monospace"; font.pixelSize: Theme.detailSize
                    }
                }
            }
        }
    }
}
