import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The event editor over the scheduler: name, platform, the device pin (a stored pin that is
// gone still shows, marked "(not found)"), what and when to run, and the enabled switch. Every
// control writes the panel's form; Save is grey and disabled until the form is valid.
Item {
    id: sheet
    objectName: "scheduleEditor"
    required property SchedulerPanel scheduler
    required property var looks
    readonly property var form: scheduler.editor
    z: 10

    Rectangle {
        anchors.fill: parent
        color: Theme.backdrop
        MouseArea { anchors.fill: parent }
    }

    // As a desktop sheet does: Return or Enter saves a valid form, Escape cancels.
    Shortcut {
        objectName: "scheduleEditorDefaultKey"
        sequences: ["Return", "Enter"]
        enabled: sheet.visible && (sheet.form.valid ?? false)
        onActivated: sheet.scheduler.saveEditor()
    }
    Shortcut { sequence: "Escape"; enabled: sheet.visible; onActivated: sheet.scheduler.cancelEditor() }

    component SectionTitle: Text { color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
    component Explanation: Text { color: sheet.looks.secondary; font.pixelSize: Theme.bodySize; wrapMode: Text.WordWrap; Layout.fillWidth: true }
    // The platform's divider with white at 10 % behind it.
    component Divider: Rectangle { Layout.fillWidth: true; implicitHeight: Theme.dividerThickness; color: Theme.at(Theme.label, 0.1)
                                   PlatformDivider { anchors.fill: parent } }

    GlassPanel {
        id: panel
        anchors.centerIn: parent
        width: sheet.looks.editorWidth
        height: sheet.looks.editorHeight
        cornerRadius: sheet.looks.cornerRadius
        tint: Theme.glassTint
        // The sheet's dimmed backdrop lies between the scheduler beneath and the glass.
        veil: Theme.backdrop
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: Theme.defaultPadding
                Text { objectName: "scheduleEditorTitle"; text: sheet.form.title ?? ""; color: Theme.label; font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                Item { Layout.fillWidth: true }
                Symbol {
                    objectName: "scheduleEditorClose"
                    name: "xmark.circle.fill"; size: Theme.title2Size; color: sheet.looks.secondary
                    MouseArea { anchors.fill: parent; onClicked: sheet.scheduler.cancelEditor() }
                }
            }
            Divider {}
            Flickable {
                objectName: "scheduleEditorScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentHeight: sections.implicitHeight + 40
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                ColumnLayout {
                    id: sections
                    x: 20; y: 20
                    width: panel.width - 40
                    spacing: 20

                    ColumnLayout {
                        spacing: Theme.defaultSpacing
                        Layout.fillWidth: true
                        SectionTitle { text: sheet.scheduler.texts.eventNameHeading }
                        TextField {
                            objectName: "scheduleEditorName"
                            Layout.fillWidth: true
                            placeholderText: sheet.scheduler.texts.eventNamePlaceholder
                            text: sheet.form.name ?? ""
                            color: Theme.label
                            padding: 10
                            background: ContinuousRectangle { radius: 8; color: Theme.shadow }
                            onTextEdited: sheet.scheduler.setName(text)
                        }
                    }
                    ColumnLayout {
                        spacing: Theme.defaultSpacing
                        Layout.fillWidth: true
                        SectionTitle { text: sheet.scheduler.texts.platformHeading }
                        PlatformPicker {
                            objectName: "scheduleEditorPlatform"
                            Layout.fillWidth: true
                            platforms: [{ key: "iOS", symbol: "apple.logo", text: ComponentLooks.widgets.iosTitle },
                                        { key: "android", symbol: "cpu", text: ComponentLooks.widgets.androidTitle }]
                            selected: sheet.form.platform ?? "iOS"
                            onChosen: (platform) => sheet.scheduler.setPlatform(platform)
                        }
                        Explanation { text: sheet.scheduler.texts.platformExplanation }
                    }
                    ColumnLayout {
                        spacing: Theme.defaultSpacing
                        Layout.fillWidth: true
                        Row {
                            spacing: 6
                            SectionTitle { text: sheet.form.deviceTitle ?? "" }
                            PlatformSpinner { objectName: "scheduleEditorDeviceSpinner"; visible: sheet.form.loading ?? false
                                              size: Theme.smallSpinnerSize }
                        }
                        SheetPicker {
                            id: devicePicker
                            objectName: "scheduleEditorDevice"
                            Layout.fillWidth: true
                            enabled: sheet.form.devicePickerEnabled ?? true
                            model: sheet.form.devices ?? []
                            textRole: "label"
                            valueRole: "key"
                            function chosenIndex() {
                                const devices = sheet.form.devices ?? []
                                for (let i = 0; i < devices.length; ++i)
                                    if (devices[i].key === sheet.form.deviceKey) return i
                                return 0
                            }
                            currentIndex: chosenIndex()
                            // The choice shows what the form holds, also after the platform changes.
                            onActivated: (index) => {
                                sheet.scheduler.chooseDevice(sheet.form.devices[index].key)
                                currentIndex = Qt.binding(chosenIndex)
                            }
                        }
                        Explanation { text: sheet.scheduler.texts.deviceExplanation }
                    }
                    ColumnLayout {
                        spacing: 12
                        Layout.fillWidth: true
                        SectionTitle { text: sheet.scheduler.texts.whatHeading }
                        SegmentedChoice {
                            objectName: "scheduleEditorTarget"
                            choices: [{ value: "test", label: sheet.scheduler.texts.singleTest }, { value: "suite", label: sheet.scheduler.texts.suite },
                                      { value: "allSuites", label: sheet.scheduler.texts.allSuites }]
                            selected: sheet.form.targetType ?? "allSuites"
                            onChosen: (value) => sheet.scheduler.setTargetType(value)
                        }
                        Explanation {
                            visible: sheet.form.targetType === "allSuites"
                            text: sheet.scheduler.texts.allSuitesExplanation
                        }
                        Explanation {
                            visible: sheet.form.targetType === "test" && (sheet.form.tests ?? []).length === 0
                            text: sheet.scheduler.texts.noTests
                        }
                        Explanation {
                            visible: sheet.form.targetType === "suite" && !(sheet.form.hasSuites ?? false)
                            text: sheet.scheduler.texts.noSuites
                        }
                        ScheduleEditorMenu {
                            objectName: "scheduleEditorTest"
                            visible: sheet.form.targetType === "test" && (sheet.form.tests ?? []).length > 0
                            entries: sheet.form.testMenu ?? []
                            text: (sheet.form.testLabel ?? "") !== "" ? sheet.form.testLabel : sheet.scheduler.texts.selectTest
                            placeholder: (sheet.form.testLabel ?? "") === ""
                            onChosen: (value) => sheet.scheduler.selectTest(value)
                        }
                        ScheduleEditorMenu {
                            objectName: "scheduleEditorSuite"
                            visible: sheet.form.targetType === "suite" && (sheet.form.hasSuites ?? false)
                            entries: sheet.form.suiteMenu ?? []
                            text: (sheet.form.suiteLabel ?? "") !== "" ? sheet.form.suiteLabel : sheet.scheduler.texts.selectSuite
                            dotColor: sheet.form.suiteLabelColor ?? ""
                            placeholder: (sheet.form.suiteLabel ?? "") === ""
                            onChosen: (value) => sheet.scheduler.selectSuite(value)
                        }
                    }
                    ColumnLayout {
                        spacing: 12
                        Layout.fillWidth: true
                        SectionTitle { text: sheet.scheduler.texts.whenHeading }
                        SegmentedChoice {
                            objectName: "scheduleEditorTrigger"
                            choices: [{ value: "onRequest", label: sheet.scheduler.texts.onRequest }, { value: "recurring", label: sheet.scheduler.texts.recurring }]
                            selected: sheet.form.triggerType ?? "onRequest"
                            onChosen: (value) => sheet.scheduler.setTriggerType(value)
                        }
                        Explanation {
                            visible: sheet.form.triggerType === "onRequest"
                            text: sheet.scheduler.texts.onRequestExplanation
                        }
                        ContinuousRectangle {
                            objectName: "scheduleEditorRecurring"
                            visible: sheet.form.triggerType === "recurring"
                            Layout.fillWidth: true
                            implicitHeight: recurring.implicitHeight + 24
                            radius: 8
                            color: Theme.softShadow
                            ColumnLayout {
                                id: recurring
                                x: 12; y: 12
                                width: parent.width - 24
                                spacing: 12
                                SegmentedChoice {
                                    objectName: "scheduleEditorInterval"
                                    choices: [{ value: "hourly", label: sheet.scheduler.texts.hourly }, { value: "daily", label: sheet.scheduler.texts.daily },
                                              { value: "weekly", label: sheet.scheduler.texts.weekly }]
                                    selected: sheet.form.interval ?? "daily"
                                    onChosen: (value) => sheet.scheduler.setInterval(value)
                                }
                                Row {
                                    spacing: Theme.defaultSpacing
                                    Text { width: 45; text: sheet.scheduler.texts.timeLabel; color: sheet.looks.secondary; font.pixelSize: Theme.bodySize; anchors.verticalCenter: parent.verticalCenter }
                                    SheetPicker {
                                        objectName: "scheduleEditorHour"
                                        width: 70
                                        model: Array.from({ length: 24 }, (_, i) => String(i).padStart(2, "0"))
                                        currentIndex: sheet.form.hour ?? 0
                                        onActivated: (index) => sheet.scheduler.setHour(index)
                                    }
                                    Text { text: ":"; color: sheet.looks.secondary; anchors.verticalCenter: parent.verticalCenter }
                                    SheetPicker {
                                        objectName: "scheduleEditorMinute"
                                        width: 70
                                        model: Array.from({ length: 60 }, (_, i) => String(i).padStart(2, "0"))
                                        currentIndex: sheet.form.minute ?? 0
                                        onActivated: (index) => sheet.scheduler.setMinute(index)
                                    }
                                }
                                ColumnLayout {
                                    visible: sheet.form.interval === "weekly"
                                    spacing: Theme.defaultSpacing
                                    Text { text: sheet.scheduler.texts.daysLabel; color: sheet.looks.secondary; font.pixelSize: Theme.bodySize }
                                    Row {
                                        spacing: 6
                                        Repeater {
                                            model: sheet.form.days ?? []
                                            delegate: ContinuousRectangle {
                                                required property var modelData
                                                objectName: "scheduleEditorDay_" + modelData.day
                                                width: 36; height: 28; radius: 6
                                                color: modelData.selected ? sheet.looks.accent : Theme.softShadow
                                                Text {
                                                    anchors.centerIn: parent
                                                    text: modelData.label
                                                    font.pixelSize: Theme.detailSize
                                                    font.weight: modelData.selected ? Font.DemiBold : Font.Normal
                                                    color: modelData.selected ? Theme.label : sheet.looks.secondary
                                                }
                                                MouseArea { anchors.fill: parent; onClicked: sheet.scheduler.toggleDay(modelData.day) }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                    ContinuousRectangle {
                        Layout.fillWidth: true
                        implicitHeight: enabledRow.implicitHeight + 24
                        radius: 8
                        color: Theme.softShadow
                        RowLayout {
                            id: enabledRow
                            x: 12; y: 12
                            width: parent.width - 24
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                Text { text: sheet.scheduler.texts.enabledLabel; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
                                Explanation { text: sheet.scheduler.texts.enabledExplanation }
                            }
                            SheetSwitch {
                                objectName: "scheduleEditorEnabled"
                                checked: sheet.form.enabled ?? true
                                onToggled: sheet.scheduler.setEnabled(checked)
                            }
                        }
                    }
                }
            }
            Divider {}
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: Theme.defaultPadding
                Text {
                    objectName: "scheduleEditorCancel"
                    text: sheet.scheduler.texts.cancelButton; color: sheet.looks.secondary; font.pixelSize: Theme.bodySize
                    MouseArea { anchors.fill: parent; onClicked: sheet.scheduler.cancelEditor() }
                }
                Item { Layout.fillWidth: true }
                ContinuousRectangle {
                    objectName: "scheduleEditorSave"
                    readonly property bool valid: sheet.form.valid ?? false
                    implicitWidth: saveText.implicitWidth + 32; implicitHeight: saveText.implicitHeight + 16
                    radius: 8
                    color: valid ? sheet.looks.accent : sheet.looks.gray
                    Text { id: saveText; anchors.centerIn: parent; text: sheet.form.saveTitle ?? ""; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.DemiBold }
                    MouseArea { anchors.fill: parent; enabled: parent.valid; onClicked: sheet.scheduler.saveEditor() }
                }
            }
        }
    }
}
