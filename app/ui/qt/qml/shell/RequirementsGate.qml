import QtQuick
import Quarnel

// The developer-tools gate: one 540 × 820 card; it passes by itself once the chosen
// platforms' tools are all found.
Item {
    id: gate
    // A gate the window loads by file name, so it takes the shell itself.
    readonly property ShellModel shell: WindowModels.shell
    readonly property var texts: gate.shell.requirementsTexts
    objectName: "requirementsGate"
    property color accent
    Component.onCompleted: { gate.shell.startRequirementsPolling(); gate.shell.viewShown("requirementsGate") }
    Component.onDestruction: gate.shell.stopRequirementsPolling()

    GlassPanel {
        id: card
        objectName: "requirementsCard"
        shadow: true
        width: 540; height: 820
        anchors.centerIn: parent
        cornerRadius: 16

        Column {
            anchors.fill: parent
            Row {
                id: header
                objectName: "requirementsHeader"
                x: 24; topPadding: 20; bottomPadding: 16
                spacing: Theme.defaultSpacing
                Symbol { name: "wrench.and.screwdriver.fill"; size: Theme.title2Size; color: Theme.blue; anchors.verticalCenter: parent.verticalCenter }
                Text { text: gate.texts.title; color: Theme.label; font.pixelSize: Theme.title2Size; font.weight: Font.DemiBold }
            }
            // The platform's divider with white at 10 % behind it.
            Rectangle { x: 16; width: card.width - 32; height: Theme.dividerThickness; color: Theme.at(Theme.label, 0.1)
                        PlatformDivider { objectName: "requirementsDivider"; anchors.fill: parent } }
            // Scrolled as a ScrollView with its bar always shown, without Qt Quick Controls:
            // the gate is often the window's first screen, drawn before they load.
            ScrollArea {
                objectName: "requirementsScroll"
                // The rest of the card below the header and its divider.
                width: card.width; height: card.height - header.height - Theme.dividerThickness
                Column {
                    x: 24; y: 24
                    width: card.width - 48
                    spacing: 16
                    bottomPadding: 24
                    ContinuousRectangle {
                        objectName: "introCard"
                        width: parent.width; height: intro.implicitHeight + 24; radius: 8
                        color: Theme.at(Theme.blue, 0.08); border.color: Theme.at(Theme.blue, 0.2)
                        Column { id: intro; x: 12; y: 12; width: parent.width - 24; spacing: Theme.defaultSpacing
                            Row { spacing: 6
                                Symbol { name: "info.circle.fill"; size: Theme.bodySize; color: Theme.at(Theme.blue, 0.7) }
                                Text { objectName: "introHeading"; text: gate.texts.heading; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium } }
                            Text { width: parent.width; wrapMode: Text.WordWrap; color: Theme.secondaryLabel; font.pixelSize: Theme.bodySize
                                text: gate.texts.explanation }
                        }
                    }
                    ContinuousRectangle {
                        width: parent.width; height: platforms.implicitHeight + 28; radius: 12
                        color: Theme.glassTint; border.color: Theme.separator
                        Column { id: platforms; x: 14; y: 14; width: parent.width - 28; spacing: 12
                            Text { text: gate.texts.platformsHeading; color: Theme.secondaryLabel; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold }
                            Row { spacing: 12
                                Repeater {
                                    model: [{ key: "ios", symbol: "apple.logo", label: ComponentLooks.widgets.iosTitle },
                                            { key: "android", symbol: "cpu", label: ComponentLooks.widgets.androidTitle }]
                                    ContinuousRectangle {
                                        objectName: "chip-" + modelData.key
                                        property bool selected: modelData.key === "ios" ? gate.shell.iosEnabled : gate.shell.androidEnabled
                                        width: (platforms.width - 12) / 2; radius: 10
                                        height: Math.max(chipRow.implicitHeight, chipMark.implicitHeight) + 20
                                        color: selected ? Qt.rgba(gate.accent.r, gate.accent.g, gate.accent.b, 0.1) : Theme.at(Theme.label, 0.04)
                                        border.color: selected ? Qt.rgba(gate.accent.r, gate.accent.g, gate.accent.b, 0.3) : Theme.fill
                                        Row { id: chipRow; objectName: "chipRow"; x: 12; anchors.verticalCenter: parent.verticalCenter; spacing: Theme.defaultSpacing
                                            Symbol { name: modelData.symbol; size: Theme.bodySize; color: parent.parent.selected ? gate.accent : Theme.secondaryLabel }
                                            Text { objectName: "chipLabel"; text: modelData.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium; color: parent.parent.selected ? Theme.label : Theme.secondaryLabel } }
                                        Symbol { id: chipMark; objectName: "chipMark"; anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter
                                            name: parent.selected ? "checkmark.circle.fill" : "circle"; size: Theme.emphasisSize; color: parent.selected ? gate.accent : Theme.secondaryLabel }
                                        MouseArea { anchors.fill: parent
                                            onClicked: modelData.key === "ios" ? gate.shell.setIOSEnabled(!gate.shell.iosEnabled) : gate.shell.setAndroidEnabled(!gate.shell.androidEnabled) }
                                    }
                                }
                            }
                        }
                    }
                    // Made only while iOS is chosen: off, as it is on a start here, its rows
                    // would be built for nothing before the gate's first frame.
                    Loader {
                        objectName: "iosSection"
                        active: gate.shell.iosEnabled
                        visible: active
                        width: parent.width
                        sourceComponent: Column {
                            width: parent ? parent.width : 0
                            spacing: 12
                            Row { objectName: "iosHeader"; leftPadding: 4; rightPadding: 4; spacing: Theme.defaultSpacing
                                Symbol { name: "apple.logo"; size: Theme.captionSize; color: Theme.secondaryLabel; anchors.verticalCenter: parent.verticalCenter }
                                Text { text: gate.texts.iosHeading; color: Theme.secondaryLabel; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold } }
                            // Where the Xcode tools cannot exist the rows say so and offer nothing to press.
                            RequirementRow { shell: gate.shell; tint: gate.accent; title: gate.texts.xcode; symbol: "hammer.fill"; status: gate.shell.statuses.xcode
                                description: ShellConstants.hostIsMacOS
                                    ? gate.texts.xcodeOnMac : gate.texts.xcodeElsewhere
                                actionLabel: gate.texts.xcodeAction; actionIcon: "arrow.up.right.square"; action: ShellConstants.hostIsMacOS ? "openAppStore" : "" }
                            RequirementRow { shell: gate.shell; tint: gate.accent; title: gate.texts.commandLineTools; symbol: "terminal.fill"; status: gate.shell.statuses.commandLineTools
                                installing: gate.shell.installingCommandLineTools
                                description: ShellConstants.hostIsMacOS
                                    ? gate.texts.commandLineToolsOnMac : gate.texts.commandLineToolsElsewhere
                                actionLabel: gate.texts.commandLineToolsAction; actionIcon: "arrow.down.circle"; action: ShellConstants.hostIsMacOS ? "install" : "" }
                            RequirementRow { shell: gate.shell; tint: gate.accent; title: gate.texts.xcodeLicense; symbol: "doc.text.fill"; status: gate.shell.statuses.xcodeLicense
                                description: ShellConstants.hostIsMacOS
                                    ? gate.texts.xcodeLicenseOnMac : gate.texts.xcodeLicenseElsewhere
                                actionLabel: gate.texts.copyCommand; actionIcon: "doc.on.doc"; action: ShellConstants.hostIsMacOS ? "copyLicense" : "" }
                        }
                    }
                    Column {
                        objectName: "androidSection"
                        visible: gate.shell.androidEnabled
                        width: parent.width; spacing: 12
                        Row { objectName: "androidHeader"; leftPadding: 4; rightPadding: 4; spacing: Theme.defaultSpacing
                                Symbol { name: "cpu"; size: Theme.captionSize; color: Theme.secondaryLabel; anchors.verticalCenter: parent.verticalCenter }
                                Text { text: gate.texts.androidHeading; color: Theme.secondaryLabel; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold } }
                        RequirementRow { shell: gate.shell; tint: gate.accent; title: gate.texts.adb; symbol: "terminal.fill"; status: gate.shell.statuses.adb
                            description: gate.texts.adbDescription + gate.shell.adbInstallCommand
                            actionLabel: gate.texts.copyCommand; actionIcon: "doc.on.doc"; action: "copyAdb" }
                        RequirementRow { shell: gate.shell; tint: gate.accent; title: gate.texts.emulator; symbol: "iphone.gen3"; status: gate.shell.statuses.emulator
                            description: ShellConstants.hostIsMacOS
                                ? gate.texts.emulatorOnMac : gate.texts.emulatorElsewhere
                            actionLabel: gate.texts.emulatorAction; actionIcon: "arrow.up.right.square"; action: "openDownload" }
                    }
                    ContinuousRectangle {
                        width: parent.width; height: footer.implicitHeight + 20; radius: 8
                        color: Qt.rgba(gate.accent.r, gate.accent.g, gate.accent.b, 0.05)
                        border.color: Qt.rgba(gate.accent.r, gate.accent.g, gate.accent.b, 0.15)
                        Row { id: footer; objectName: "footerNote"; x: 12; y: 10; width: parent.width - 24; spacing: Theme.defaultSpacing
                            Symbol { id: sparkle; name: "sparkles"; size: Theme.captionSize; color: Qt.rgba(gate.accent.r, gate.accent.g, gate.accent.b, 0.8) }
                            Text { objectName: "footerText"; width: parent.width - sparkle.width - parent.spacing; wrapMode: Text.WordWrap; color: Theme.secondaryLabel; font.pixelSize: Theme.captionSize
                                text: gate.texts.watching } }
                    }
                }
            }
        }
    }
}
