import QtQuick
import QtQuick.Controls
import Quarnel

// One schedule event on its card: the enabled switch, name with the last run's badge (or the
// spinner while it runs), what, where and when it runs, its last and next run, and the run,
// edit and delete buttons. It decides nothing: every gesture is reported once to the screen.
ContinuousRectangle {
    id: card
    objectName: "scheduleRow_" + row.name
    required property var row
    required property var looks
    required property var texts
    signal toggled()
    signal runRequested()
    signal editRequested()
    signal deleteRequested()
    implicitHeight: content.implicitHeight + 2 * looks.rowPadding
    radius: looks.rowCornerRadius
    color: Theme.at(Theme.black, row.enabled ? looks.enabledRowFill : looks.disabledRowFill)
    opacity: row.enabled ? 1 : looks.disabledRowOpacity

    // Centred on the detail line, however many lines its texts wrap to.
    component Separator: Text { objectName: "scheduleRowSeparator"; anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                                text: "\u2022"; color: card.looks.secondary; opacity: 0.5; font.pixelSize: Theme.bodySize }
    component Detail: Text { color: card.looks.secondary; font.pixelSize: Theme.detailSize }

    Row {
        id: content
        x: card.looks.rowPadding
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 2 * card.looks.rowPadding
        spacing: 12

        SheetSwitch {
            id: enabledSwitch
            objectName: "scheduleRowSwitch"
            anchors.verticalCenter: parent.verticalCenter
            scale: 0.8
            // Shows the event's flag; a flip only reports, the screen hands in the new event.
            checked: card.row.enabled
            onToggled: { card.toggled(); checked = Qt.binding(() => card.row.enabled) }
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - enabledSwitch.width - buttons.width - spacer.width - 3 * content.spacing
            spacing: 4
            Row {
                id: titleLine
                spacing: Theme.defaultSpacing
                Text {
                    objectName: "scheduleRowName"
                    // No line limit: a long name wraps within the column beside the spinner or badge.
                    width: Math.min(implicitWidth, texts.width - (titleLine.titleMark.visible ? titleLine.titleMark.width + titleLine.spacing : 0))
                    wrapMode: Text.Wrap
                    text: card.row.name
                    color: card.row.enabled ? Theme.label : card.looks.secondary
                    font.pixelSize: Theme.emphasisSize; font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
                AccentSpinner {
                    id: spinner
                    objectName: "scheduleRowSpinner"
                    visible: card.row.executing
                    size: card.looks.spinnerSize
                    primaryColor: card.looks.accent
                    secondaryColor: card.looks.accentLight
                    anchors.verticalCenter: parent.verticalCenter
                }
                // The spinner while it runs, else the badge, else nothing: what the name leaves room for.
                readonly property Item titleMark: spinner.visible ? spinner : badge
                ContinuousRectangle {
                    id: badge
                    objectName: "scheduleRowBadge"
                    visible: !card.row.executing && card.row.badge !== ""
                    readonly property color tone: card.row.badge !== "" ? card.row.badgeColor : "transparent"
                    implicitWidth: badgeRow.implicitWidth + 12; implicitHeight: badgeRow.implicitHeight + 4
                    radius: height / 2
                    color: Qt.rgba(tone.r, tone.g, tone.b, 0.15)
                    anchors.verticalCenter: parent.verticalCenter
                    Row {
                        id: badgeRow
                        anchors.centerIn: parent
                        spacing: 4
                        Rectangle { width: 6; height: 6; radius: 3; color: parent.parent.tone; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: card.row.badge; color: parent.parent.tone; font.pixelSize: Theme.detailSize; font.weight: Font.Medium }
                    }
                }
            }
            Row {
                id: detailLine
                spacing: 6
                // The target label and the trigger text have no line limit: when the line is too
                // narrow for both, each is offered half of what the rest leaves, the shorter
                // keeps what it needs and the longer wraps in the remainder.
                readonly property real fixedWidth: {
                    var sum = 0, shown = 0
                    for (var i = 0; i < children.length; ++i) {
                        var child = children[i]
                        if (!child.visible) continue
                        ++shown
                        if (child !== targetLabel && child !== triggerLabel) sum += child.width
                    }
                    return sum + Math.max(0, shown - 1) * spacing
                }
                readonly property real room: Math.max(0, texts.width - fixedWidth)
                readonly property real shorter: Math.min(targetLabel.implicitWidth, triggerLabel.implicitWidth)
                function widthOf(label, other) {
                    var own = label.implicitWidth, theirs = other.implicitWidth
                    if (own + theirs <= room) return own
                    if (shorter <= room / 2) return own <= theirs ? own : room - theirs
                    return room / 2
                }
                Symbol { name: card.row.targetSymbol; size: 12; color: card.looks.secondary; anchors.verticalCenter: parent.verticalCenter }
                Detail {
                    id: targetLabel
                    objectName: "scheduleRowTarget"
                    width: detailLine.widthOf(targetLabel, triggerLabel)
                    wrapMode: Text.Wrap
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.row.targetText
                }
                Separator {}
                Row {
                    objectName: "scheduleRowPlatform"
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Symbol { objectName: "scheduleRowPlatformSymbol"; name: card.row.platformSymbol; size: 12; color: card.looks.accent; anchors.verticalCenter: parent.verticalCenter }
                    Text { objectName: "scheduleRowPlatformName"; text: card.row.platformText; color: card.looks.accent; font.pixelSize: Theme.detailSize; font.weight: Font.Medium; anchors.verticalCenter: parent.verticalCenter }
                }
                Separator { visible: card.row.pinnedName !== "" }
                Row {
                    objectName: "scheduleRowPin"
                    visible: card.row.pinnedName !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Symbol { name: "pin.fill"; size: 10; color: card.looks.secondary; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: card.row.pinnedName; color: card.looks.secondary; font.pixelSize: Theme.detailSize; font.weight: Font.Medium; maximumLineCount: 1; elide: Text.ElideRight }
                }
                Separator {}
                Symbol { name: card.row.triggerSymbol; size: 12; color: card.looks.secondary; anchors.verticalCenter: parent.verticalCenter }
                Detail {
                    id: triggerLabel
                    objectName: "scheduleRowTrigger"
                    width: detailLine.widthOf(triggerLabel, targetLabel)
                    wrapMode: Text.Wrap
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.row.triggerText
                }
            }
            Row {
                spacing: 12
                Row {
                    spacing: 4
                    Text { text: card.texts.lastRunLabel; color: card.looks.secondary; opacity: 0.7; font.pixelSize: Theme.detailSize }
                    Text { objectName: "scheduleRowLastRun"; text: card.row.lastRun; color: card.looks.secondary; font.pixelSize: Theme.detailSize; font.weight: Font.Medium }
                }
                Row {
                    objectName: "scheduleRowNext"
                    visible: card.row.nextRun !== ""
                    spacing: 4
                    Text { text: card.texts.nextRunLabel; color: card.looks.secondary; opacity: 0.7; font.pixelSize: Theme.detailSize }
                    Text { text: card.row.nextRun; color: card.looks.accent; font.pixelSize: Theme.detailSize; font.weight: Font.Medium }
                }
            }
        }
        // The flexible space before the buttons, never shorter than the platform's default.
        Item { id: spacer; objectName: "scheduleRowSpacer"; width: Theme.defaultSpacing; height: 1 }
        Row {
            id: buttons
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.defaultSpacing
            CircleButton {
                objectName: "scheduleRowRun"
                symbol: "play.fill"
                tip: card.texts.runNowHelp
                active: card.row.canRun
                color: card.row.canRun ? card.looks.green : card.looks.gray
                onClicked: card.runRequested()
            }
            CircleButton {
                objectName: "scheduleRowEdit"
                symbol: "pencil"; symbolColor: card.looks.secondary
                tip: card.texts.editHelp
                color: Theme.softShadow
                onClicked: card.editRequested()
            }
            CircleButton {
                objectName: "scheduleRowDelete"
                symbol: "trash"; symbolColor: Qt.rgba(card.looks.red.r, card.looks.red.g, card.looks.red.b, 0.8)
                tip: card.texts.deleteHelp
                color: Qt.rgba(card.looks.red.r, card.looks.red.g, card.looks.red.b, 0.1)
                onClicked: card.deleteRequested()
            }
        }
    }

    component CircleButton: Rectangle {
        id: round
        property string symbol
        property color symbolColor: Theme.label
        property bool active: true
        property string tip
        signal clicked()
        width: card.looks.buttonDiameter; height: width; radius: width / 2
        Symbol { anchors.centerIn: parent; name: round.symbol; size: 12; color: round.symbolColor }
        MouseArea {
            id: roundArea
            anchors.fill: parent
            enabled: round.active
            hoverEnabled: true
            onClicked: round.clicked()
        }
        HelpTip { visible: roundArea.containsMouse; text: parent.tip }
    }
}
