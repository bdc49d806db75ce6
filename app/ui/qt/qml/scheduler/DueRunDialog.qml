import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The due-run card over the whole window while the schedule monitor holds a prompt for another
// project: what is due, and Skip, Snooze (with its options row) or Switch & Run. It has no
// close button, and the dimmed backdrop only keeps clicks from the window below.
Item {
    id: dueLayer
    readonly property var texts: dueLayer.dialog.texts
    objectName: "dueRunLayer"
    required property DueRunDialogModel dialog
    // False while it is made at the moment it is first presented (OverlayHost): it then fades in.
    property bool arrived: true
    readonly property bool showing: arrived && dialog.presented
    readonly property color orange: Theme.orange
    readonly property color secondary: Theme.secondaryLabel
    readonly property color accent: Theme.accent
    anchors.fill: parent
    z: 1500
    visible: opacity > 0
    opacity: showing ? 1 : 0
    // The whole layer comes and goes on one spring: the backdrop and card fading, the card
    // growing from the entry scale.
    Behavior on opacity { enabled: ShellConstants.animations; SpringAnimation { spring: Theme.layerSpring.spring; damping: Theme.layerSpring.damping; epsilon: Theme.springUnitEpsilon } }

    Rectangle {
        objectName: "dueRunBackdrop"
        anchors.fill: parent
        color: Theme.backdrop
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }
    }
    // A glow of the card's rounded shape, whose shader ships built (a blur's is compiled on
    // first show).
    ShapeShadow {
        x: card.x
        y: card.y + 10
        width: card.width
        height: card.height
        color: Theme.glassTint
        glowRadius: 20
        spread: 0
        cornerRadius: 16 + glowRadius
    }
    // On the thinnest translucent material (what lies beneath, under the backdrop, blurred),
    // with its light edge, and no tint over it.
    GlassPanel {
        id: card
        objectName: "dueRunCard"
        anchors.centerIn: parent
        width: 380
        height: column.implicitHeight + 48
        cornerRadius: 16
        hasTint: false
        thinnest: true
        veil: Theme.backdrop
        scale: dueLayer.showing ? 1 : Theme.entryScale
        Behavior on scale { enabled: ShellConstants.animations; SpringAnimation { spring: Theme.layerSpring.spring; damping: Theme.layerSpring.damping; epsilon: Theme.springUnitEpsilon } }

        ColumnLayout {
            id: column
            x: 24; y: 24
            width: card.width - 48
            spacing: 20

            RowLayout {
                spacing: 16
                Rectangle {
                    width: 48; height: 48; radius: 24
                    color: Theme.at(Theme.orange, 0.2)
                    Symbol { objectName: "dueRunBadgeSymbol"; anchors.centerIn: parent; name: "calendar.badge.clock"; size: 22; font.weight: Font.Medium; color: dueLayer.orange }
                }
                ColumnLayout {
                    spacing: 4
                    Text { objectName: "dueRunTitle"; text: dueLayer.texts.title; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                    Text { text: dueLayer.texts.otherProject; color: dueLayer.secondary; font.pixelSize: Theme.bodySize }
                }
                Item { Layout.fillWidth: true }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 16
                Repeater {
                    model: [{ symbol: "folder.fill", label: dueLayer.texts.projectLabel, value: dueLayer.dialog.rows.project },
                            { symbol: "clock.fill", label: dueLayer.texts.scheduleLabel, value: dueLayer.dialog.rows.schedule },
                            { symbol: dueLayer.dialog.rows.targetSymbol, label: dueLayer.texts.targetLabel, value: dueLayer.dialog.rows.target }]
                    delegate: RowLayout {
                        required property var modelData
                        objectName: "dueRow_" + modelData.label
                        Layout.fillWidth: true
                        spacing: 12
                        Item { implicitWidth: 20; implicitHeight: 16
                               Symbol { objectName: "dueRowSymbol"; anchors.centerIn: parent; name: modelData.symbol; size: 14; color: dueLayer.secondary } }
                        Text { Layout.preferredWidth: 60; text: modelData.label; color: dueLayer.secondary; font.pixelSize: Theme.bodySize }
                        Text { objectName: "dueRowValue"; Layout.fillWidth: true; text: modelData.value; color: Theme.label
                               font.pixelSize: Theme.bodySize; font.weight: Font.Medium; elide: Text.ElideRight; maximumLineCount: 1 }
                    }
                }
                RowLayout {
                    objectName: "dueNotice"
                    Layout.fillWidth: true; Layout.topMargin: 4
                    spacing: Theme.defaultSpacing
                    Symbol { name: dueLayer.dialog.executing ? "exclamationmark.triangle.fill" : "info.circle"; size: 13
                             color: dueLayer.dialog.executing ? dueLayer.orange : dueLayer.accent }
                    Text { objectName: "dueNoticeText"; Layout.fillWidth: true; text: dueLayer.dialog.notice; wrapMode: Text.Wrap
                           color: dueLayer.dialog.executing ? dueLayer.orange : dueLayer.secondary; font.pixelSize: Theme.bodySize }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                RowLayout {
                    id: snoozeOptions
                    objectName: "snoozeOptions"
                    // It moves in from its top edge as it fades in, on the pressed button's
                    // spring, the card growing with it; and leaves the same way.
                    readonly property Presence motion: Presence {
                        shown: dueLayer.dialog.showsSnoozeOptions
                        spring: Theme.pressSpring
                        // Only in a card that is up: a new prompt starts with the row hidden.
                        animated: ShellConstants.animations && dueLayer.showing && dueLayer.opacity >= 0.99
                    }
                    visible: motion.present
                    opacity: motion.progress
                    transform: Translate { y: -(1 - snoozeOptions.motion.progress) * snoozeOptions.implicitHeight }
                    Layout.preferredHeight: implicitHeight * Math.max(0, motion.progress)
                    Layout.topMargin: 4 * Math.max(0, motion.progress); Layout.bottomMargin: 4 * Math.max(0, motion.progress)
                    spacing: Theme.defaultSpacing
                    Repeater {
                        model: dueLayer.dialog.snoozeOptions
                        delegate: SheetButton {
                            required property var modelData
                            objectName: "snooze_" + modelData.label
                            text: modelData.label
                            controlSize: "small"
                            onClicked: dueLayer.dialog.snooze(modelData.minutes)
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    SheetButton { objectName: "dueSkip"; text: dueLayer.texts.skip; onClicked: dueLayer.dialog.skip() }
                    SheetButton {
                        id: snoozeButton
                        objectName: "dueSnooze"
                        onClicked: dueLayer.dialog.toggleSnoozeOptions()
                        contentItem: Row {
                            spacing: 4
                            Text { text: dueLayer.texts.snooze; color: snoozeButton.ink; font.pixelSize: Theme.bodySize }
                            Symbol { objectName: "snoozeChevron"; name: dueLayer.dialog.showsSnoozeOptions ? "chevron.up" : "chevron.down"
                                     size: 13; color: snoozeButton.ink; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        id: switchButton
                        objectName: "dueSwitchAndRun"
                        enabled: !dueLayer.dialog.executing
                        onClicked: dueLayer.dialog.switchAndRun()
                        opacity: enabled ? 1 : 0.4
                        // Plain text: an ampersand in a button's title would mark a shortcut key.
                        contentItem: Text { text: dueLayer.texts.switchAndRun; font.pixelSize: Theme.bodySize; font.weight: Font.Medium
                                            horizontalAlignment: Text.AlignHCenter; color: Theme.inkOnLight }
                        background: Rectangle { implicitWidth: 90; implicitHeight: 26; radius: 6
                                                color: switchButton.down ? Qt.darker(dueLayer.accent, 1.2) : dueLayer.accent }
                    }
                }
            }
        }
    }
}
