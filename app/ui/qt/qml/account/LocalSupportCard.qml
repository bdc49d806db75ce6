import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The local-inference card of the account panel: the master switch, then the row of the
// on-device engine (its switch, its setup stage or its model list) and the row of the Claude
// subscription engine (its switch and status line). It draws the card the model hands it and
// turns each action into one call on the model; it asks for a fresh status each time it shows.
SectionCard {
    id: localCard
    required property LocalSupportCardModel model
    required property color accent
    readonly property var card: model.card
    objectName: "localSupportCard"
    title: card.title ?? ""
    Component.onCompleted: localCard.model.cardShown()

    function tint(name) {
        return name === "accent" ? localCard.accent : name === "green" ? Theme.green
             : name === "orange" ? Theme.orange : Theme.secondaryLabel
    }

    icon: BrandIconTile { systemName: localCard.card.iconSymbol ?? ""; tint: localCard.tint(localCard.card.iconTint) }
    trailing: StatusBadge {
        objectName: "localSupportBadge"
        visible: ((localCard.card.headerBadge ?? {}).text ?? "") !== ""
        text: (localCard.card.headerBadge ?? {}).text ?? ""
        tint: localCard.tint((localCard.card.headerBadge ?? {}).colour)
    }

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: 12
        Text {
            objectName: "localSupportDescription"
            Layout.fillWidth: true; wrapMode: Text.WordWrap
            text: localCard.card.description ?? ""
            color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize
        }
        RowLayout {
            Layout.fillWidth: true
            Text { Layout.fillWidth: true; text: localCard.card.masterLabel ?? ""; color: Theme.label
                   font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
            SheetSwitch {
                objectName: "localSupportMaster"
                tint: localCard.accent
                enabled: localCard.card.masterEnabled ?? false
                checked: localCard.card.masterOn ?? false
                // The manager decides; the switch shows what it decided.
                onToggled: { localCard.model.setMaster(checked); checked = Qt.binding(() => localCard.card.masterOn ?? false) }
            }
        }
        Row {
            objectName: "localSupportWarning"
            visible: !(localCard.card.showsEngineRows ?? false) && (localCard.card.warning ?? "") !== ""
            spacing: 6
            Symbol { name: "exclamationmark.triangle"; size: Theme.calloutSize; color: Theme.orange }
            Text { text: localCard.card.warning ?? ""; color: Theme.orange; font.pixelSize: Theme.calloutSize }
        }

        // The on-device engine.
        ColumnLayout {
            objectName: "localSupportOnDevice"
            visible: localCard.card.showsEngineRows ?? false
            Layout.fillWidth: true
            spacing: Theme.defaultSpacing
            readonly property var status: localCard.card.onDeviceStatus
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true; spacing: 2
                    Text { text: localCard.card.onDeviceTitle ?? ""; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
                    Text { objectName: "onDeviceCaption"; Layout.fillWidth: true; wrapMode: Text.WordWrap
                           text: localCard.card.onDeviceCaption ?? ""; color: Theme.secondaryLabel; font.pixelSize: Theme.captionSize }
                }
                SheetSwitch {
                    objectName: "localSupportOnDeviceSwitch"
                    tint: localCard.accent
                    enabled: localCard.card.onDeviceEnabled ?? false
                    checked: localCard.card.onDeviceOn ?? false
                    onToggled: { localCard.model.setOnDevice(checked); checked = Qt.binding(() => localCard.card.onDeviceOn ?? false) }
                }
            }
            ColumnLayout {
                objectName: "onDeviceStatus"
                visible: (parent.status.kind ?? "") !== ""
                Layout.leftMargin: 2
                // The model list sits 2 below the switch; a download's bar is 6 under its line,
                // a failure's Try Again and the model lines 8 apart.
                Layout.topMargin: kind === "models" ? 2 : 0
                spacing: kind === "downloading" ? 6 : 8
                readonly property string kind: parent.status.kind ?? ""
                Row {
                    objectName: "onDeviceStatusLine"
                    visible: parent.kind === "working" || parent.kind === "downloading" || parent.kind === "failed" || parent.kind === "noModels"
                    spacing: Theme.defaultSpacing
                    // The spinner (a small one) or the triangle and the text, centred on one another.
                    PlatformSpinner { objectName: "onDeviceSpinner"; visible: parent.parent.kind === "working"; size: Theme.smallSpinnerSize
                                    anchors.verticalCenter: parent.verticalCenter }
                    Symbol { objectName: "onDeviceFailureSymbol"; visible: parent.parent.kind === "failed"; name: "exclamationmark.triangle"
                             size: Theme.calloutSize; color: Theme.orange; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "onDeviceStatusText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, localCard.width - 48); wrapMode: Text.WordWrap
                        text: parent.parent.parent.status.text ?? ""
                        color: parent.parent.kind === "failed" ? Theme.orange : Theme.secondaryLabel; font.pixelSize: Theme.calloutSize
                    }
                }
                // The download's share, at most 220 wide.
                Rectangle {
                    objectName: "onDeviceProgress"
                    visible: parent.kind === "downloading"
                    Layout.maximumWidth: 220; Layout.fillWidth: true
                    implicitHeight: 4; radius: 2
                    color: Theme.fill
                    Rectangle {
                        width: parent.width * Math.max(0, Math.min(1, parent.parent.parent.status.fraction ?? 0))
                        height: parent.height; radius: parent.radius
                        color: localCard.accent
                    }
                }
                SheetButton {
                    objectName: "onDeviceTryAgain"
                    visible: parent.parent.status.showsTryAgain ?? false
                    text: localCard.card.tryAgain ?? ""
                    onClicked: localCard.model.tryAgain()
                }
                Repeater {
                    model: parent.kind === "models" ? (parent.parent.status.models ?? []) : []
                    delegate: Row {
                        required property var modelData
                        objectName: "onDeviceModel_" + modelData.id
                        spacing: 10
                        Symbol { anchors.verticalCenter: parent.verticalCenter; name: parent.modelData.symbol; size: Theme.bodySize
                                 color: parent.modelData.isReady ? Theme.green : Theme.secondaryLabel }
                        Column {
                            spacing: 2
                            Text { text: parent.parent.modelData.displayName; color: Theme.label; font.pixelSize: Theme.bodySize }
                            Text { text: parent.parent.modelData.statusText; font.pixelSize: Theme.captionSize
                                   color: parent.parent.modelData.isReady ? Theme.green : Theme.secondaryLabel }
                        }
                    }
                }
            }
        }
        PlatformDivider { objectName: "localSupportDivider"; visible: localCard.card.showsEngineRows ?? false; Layout.fillWidth: true; opacity: 0.4 }

        // The Claude subscription engine.
        ColumnLayout {
            objectName: "localSupportClaude"
            visible: localCard.card.showsEngineRows ?? false
            Layout.fillWidth: true
            spacing: Theme.defaultSpacing
            readonly property var status: localCard.card.claudeStatus
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true; spacing: 2
                    Text { text: localCard.card.claudeTitle ?? ""; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
                    Text { Layout.fillWidth: true; wrapMode: Text.WordWrap
                           text: localCard.card.claudeCaption ?? ""; color: Theme.secondaryLabel; font.pixelSize: Theme.captionSize }
                }
                SheetSwitch {
                    objectName: "localSupportClaudeSwitch"
                    tint: localCard.accent
                    enabled: localCard.card.claudeEnabled ?? false
                    checked: localCard.card.claudeOn ?? false
                    onToggled: { localCard.model.setClaude(checked); checked = Qt.binding(() => localCard.card.claudeOn ?? false) }
                }
            }
            RowLayout {
                objectName: "claudeStatus"
                visible: parent.status.text !== undefined
                Layout.leftMargin: 2
                spacing: Theme.defaultSpacing
                PlatformSpinner { objectName: "claudeSpinner"; visible: parent.parent.status.isProbing ?? false; size: Theme.smallSpinnerSize }
                Symbol { visible: !(parent.parent.status.isProbing ?? false) && (parent.parent.status.symbol ?? "") !== ""
                         name: parent.parent.status.symbol ?? ""; size: Theme.calloutSize; color: Theme.secondaryLabel }
                StatusBadge { objectName: "claudeBadge"; visible: ((parent.parent.status.badge ?? {}).text ?? "") !== ""
                              text: (parent.parent.status.badge ?? {}).text ?? ""
                              tint: localCard.tint((parent.parent.status.badge ?? {}).colour) }
                Text { objectName: "claudeStatusText"; Layout.fillWidth: true; wrapMode: Text.WordWrap; maximumLineCount: 2; elide: Text.ElideRight
                       text: parent.parent.status.text ?? ""; color: Theme.secondaryLabel; font.pixelSize: Theme.calloutSize }
                Text {
                    objectName: "claudeInstallLink"
                    visible: parent.parent.status.showsInstallLink ?? false
                    text: localCard.card.installLink ?? ""; color: localCard.accent; font.pixelSize: Theme.calloutSize
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: localCard.model.openInstallPage() }
                }
                SheetButton {
                    objectName: "claudeRecheck"
                    small: true
                    visible: parent.parent.status.showsRecheck ?? false
                    text: localCard.card.recheck ?? ""
                    onClicked: localCard.model.recheck()
                }
            }
        }
    }
}
