import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The project settings sheet in the large modal: the iOS and Android sections (side by side
// from the model's width up, else stacked), the "Delete Project" button, and the readiness
// footer with "Done". There is no Save: every edit is written as it is made. Each presentation
// takes a fresh panel from the host and gives it back when it goes.
ModalScaffold {
    id: modal
    objectName: "projectSettingsSheet"
    sizing: "expansive"
    cornerRadius: 16
    glassTint: Theme.glassTint
    required property ProjectSettingsHost host
    readonly property var settings: host.open()
    readonly property var texts: settings ? settings.texts : ({})
    readonly property color accent: Theme.accent
    readonly property color accentLight: Theme.lightAccent
    readonly property color secondary: Theme.secondaryLabel
    readonly property color green: Theme.green
    readonly property color orange: Theme.orange
    onDismissed: settings.close()
    Component.onCompleted: if (settings) settings.appear()
    Component.onDestruction: host.release(settings)

    component CheckMark: Symbol { name: "checkmark.circle.fill"; size: 14; color: modal.green }

    // One platform's header button and, while expanded, its fields and switch.
    component PlatformSection: ColumnLayout {
        id: platform
        required property string key
        readonly property var model: (modal.settings.revision, modal.settings.section(key))
        objectName: "section_" + key
        spacing: 1
        ContinuousRectangle {
            objectName: "sectionHeader_" + platform.key
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 24
            radius: 8
            color: Theme.at(Theme.accent, 0.1)
            RowLayout {
                id: headerRow
                anchors.fill: parent; anchors.margins: 12
                spacing: Theme.defaultSpacing
                Symbol { objectName: "sectionIcon"; name: platform.model.icon; size: Theme.title3Size; color: modal.accent }
                Text { objectName: "sectionTitle"; text: platform.model.title; color: Theme.label
                       font.pixelSize: Theme.headlineSize; font.weight: Theme.headlineWeight }
                CheckMark { objectName: "sectionReady"; visible: platform.model.ready }
                Item { Layout.fillWidth: true }
                Symbol { objectName: "sectionChevron"; name: platform.model.chevron; size: 14; color: modal.secondary }
            }
            MouseArea { anchors.fill: parent; onClicked: modal.settings.toggleSection(platform.key) }
        }
        ContinuousRectangle {
            id: fieldsPanel
            objectName: "sectionFields"
            // The fields open and close over the quick ease-in-out, growing and fading.
            readonly property Presence motion: Presence { shown: platform.model.expanded }
            visible: motion.present
            opacity: motion.progress
            clip: motion.moving
            Layout.preferredHeight: implicitHeight * motion.progress
            Layout.fillWidth: true
            implicitHeight: fieldsColumn.implicitHeight + 32
            radius: 8
            color: Theme.sunkenFill
            ColumnLayout {
                id: fieldsColumn
                x: 16; y: 16
                width: parent.width - 32
                spacing: 16
                Repeater {
                    model: platform.model.fields.length
                    delegate: ColumnLayout {
                        id: group
                        required property int index
                        readonly property var field: platform.model.fields[index]
                        objectName: "field_" + field.label
                        Layout.fillWidth: true
                        spacing: Theme.defaultSpacing
                        RowLayout {
                            objectName: "fieldLabelRow"
                            spacing: Theme.defaultSpacing
                            Text { text: group.field.label; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
                            CheckMark { objectName: "fieldCheck"; visible: group.field.checkMark }
                            AccentSpinner { objectName: "fieldSpinner"; visible: group.field.spinner; size: 18
                                            primaryColor: modal.accent; secondaryColor: modal.accentLight }
                        }
                        // The folder's last name and "Browse".
                        RowLayout {
                            visible: group.field.kind === "folder"
                            Layout.fillWidth: true
                            spacing: 10
                            ContinuousRectangle {
                                Layout.fillWidth: true
                                implicitHeight: folderText.implicitHeight + 20
                                radius: 8
                                color: Theme.shadow
                                Text {
                                    id: folderText
                                    objectName: "folderDisplay"
                                    x: 10; anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 20
                                    text: group.field.kind === "folder" ? group.field.value : ""
                                    color: group.field.primaryTone ? Theme.label : modal.secondary
                                    font.family: "monospace"; font.pixelSize: Theme.bodySize; elide: Text.ElideMiddle
                                }
                            }
                            SheetButton { objectName: "browse"; text: modal.texts.browse; onClicked: modal.settings.browse(platform.key) }
                        }
                        TextField {
                            objectName: "identifierField"
                            visible: group.field.kind === "text"
                            Layout.fillWidth: true
                            text: group.field.kind === "text" ? group.field.value : ""
                            placeholderText: group.field.emptyText
                            font.family: "monospace"; font.pixelSize: Theme.bodySize
                            color: Theme.label; placeholderTextColor: Theme.faintLabel
                            padding: 10
                            background: ContinuousRectangle { radius: 8; color: Theme.shadow }
                            // Stored keystroke by keystroke, as typed.
                            onTextEdited: modal.settings.editIdentifier(platform.key, text)
                        }
                        SheetPicker {
                            id: picker
                            objectName: "devicePicker"
                            visible: group.field.kind === "picker"
                            Layout.fillWidth: true
                            readonly property var entries: group.field.kind === "picker" ? group.field.entries : []
                            model: entries
                            textRole: "text"
                            currentIndex: {
                                for (let i = 0; i < entries.length; ++i)
                                    if (entries[i].tag === group.field.selection) return i
                                return 0
                            }
                            onActivated: (chosen) => modal.settings.choosePickerEntry(platform.key, entries[chosen].tag)
                            delegate: ItemDelegate {
                                required property var modelData
                                required property int index
                                objectName: "pickerEntry_" + modelData.text
                                width: picker.width
                                contentItem: RowLayout {
                                    Text { text: modelData.text; color: Theme.label; font.pixelSize: Theme.bodySize }
                                    Item { Layout.fillWidth: true }
                                    Text { visible: modelData.holderNote !== ""; text: modelData.holderNote
                                           color: modal.orange; font.pixelSize: Theme.bodySize }
                                }
                            }
                        }
                        Text { Layout.fillWidth: true; text: group.field.help; color: modal.secondary; font.pixelSize: Theme.detailSize
                               wrapMode: Text.Wrap }
                    }
                }
                // The section's last item: its build switch.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.defaultSpacing
                    SheetSwitch {
                        objectName: "buildToggle_" + platform.key
                        checked: platform.model.toggleIsOn
                        onToggled: modal.settings.setToggle(platform.key, checked)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text { Layout.fillWidth: true; text: platform.model.toggleTitle; color: Theme.label; font.pixelSize: Theme.bodySize; wrapMode: Text.Wrap }
                        Text { Layout.fillWidth: true; text: platform.model.toggleDescription; color: modal.secondary
                               font.pixelSize: Theme.detailSize; wrapMode: Text.Wrap }
                    }
                }
                RowLayout {
                    objectName: "sdkWarning"
                    visible: platform.model.sdkWarning
                    spacing: 6
                    Symbol { name: modal.texts.sdkWarningIcon; size: 13; color: modal.orange }
                    Text { text: modal.texts.sdkWarning; color: modal.orange; font.pixelSize: Theme.detailSize }
                }
            }
        }
    }

    Item {
        // Read only once the scaffold sizes the panel by the window: while it still reads the
        // content's size (before the expansive sizing is set) this would feed the panel back.
        implicitWidth: modal.sizedByContent ? 0 : modal.panel.width
        implicitHeight: modal.sizedByContent ? 0 : modal.panel.height

        ColumnLayout {
            id: column
            anchors.fill: parent; anchors.margins: 24
            spacing: 16
            visible: modal.settings !== null
            RowLayout {
                objectName: "settingsHeader"
                Layout.fillWidth: true
                spacing: Theme.defaultSpacing
                Symbol { objectName: "settingsIcon"; name: modal.texts.titleIcon ?? ""; size: Theme.titleSize; color: modal.accent }
                Text { objectName: "settingsTitle"; text: modal.texts.title ?? ""; color: Theme.label; font.pixelSize: Theme.titleSize; font.weight: Font.DemiBold }
                Item { Layout.fillWidth: true }
                Symbol {
                    objectName: "settingsClose"
                    name: modal.texts.closeIcon ?? ""; size: Theme.titleSize; color: modal.secondary
                    MouseArea { anchors.fill: parent; onClicked: modal.settings.close() }
                }
            }
            // A divider tinted white at 10 %.
            Rectangle { objectName: "settingsDivider"; Layout.fillWidth: true; implicitHeight: Theme.dividerThickness; color: Theme.at(Theme.label, 0.1)
                        PlatformDivider { anchors.fill: parent } }
            Flickable {
                id: scroller
                Layout.fillWidth: true; Layout.fillHeight: true
                clip: true
                contentWidth: width; contentHeight: body.implicitHeight + 8
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                readonly property bool sideBySide: modal.settings !== null && width >= modal.settings.sideBySideMinimumWidth
                // The stack takes the whole width of the area; the scroll bar floats over its edge.
                ColumnLayout {
                    id: body
                    objectName: "settingsStack"
                    width: scroller.width
                    spacing: 20
                    GridLayout {
                        objectName: "platformSections"
                        Layout.fillWidth: true
                        columns: scroller.sideBySide ? 3 : 1
                        columnSpacing: 10; rowSpacing: 20
                        PlatformSection { key: "iOS"; Layout.fillWidth: true; Layout.preferredWidth: 10; Layout.alignment: Qt.AlignTop }
                        PlatformDivider { objectName: "platformSectionsDivider"; vertical: true; visible: scroller.sideBySide; Layout.fillHeight: true }
                        PlatformSection { key: "android"; Layout.fillWidth: true; Layout.preferredWidth: 10; Layout.alignment: Qt.AlignTop }
                    }
                    ContinuousRectangle {
                        objectName: "deleteProject"
                        Layout.fillWidth: true; Layout.topMargin: 8
                        implicitHeight: deleteRow.implicitHeight + 24
                        radius: 10
                        color: Theme.destructive
                        Row {
                            id: deleteRow
                            anchors.centerIn: parent
                            spacing: Theme.defaultSpacing
                            Symbol { name: modal.texts.deleteIcon ?? ""; size: 14; color: Theme.label; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: modal.texts.deleteButton ?? ""; color: Theme.label; font.pixelSize: Theme.bodySize; font.weight: Font.Medium }
                        }
                        MouseArea { anchors.fill: parent; onClicked: modal.settings.deleteProject() }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 4
                    Row {
                        spacing: Theme.defaultSpacing
                        Repeater {
                            model: modal.settings ? modal.settings.statusIcons : []
                            delegate: Row {
                                required property var modelData
                                spacing: 4
                                Symbol { name: modelData.platformIcon; size: 13; color: Theme.label }
                                Symbol { objectName: "status_" + modelData.platformIcon; name: modelData.icon; size: 13
                                         color: modelData.ready ? modal.green : modal.secondary }
                            }
                        }
                    }
                    Text { objectName: "readinessLine"; text: modal.settings ? modal.settings.readinessLine : ""; color: modal.secondary; font.pixelSize: Theme.detailSize }
                }
                Item { Layout.fillWidth: true }
                SheetButton { objectName: "settingsDone"; text: modal.texts.done ?? ""; prominent: true; onClicked: modal.settings.close() }
            }
        }

        // The deletion sheet over the settings content.
        Rectangle {
            anchors.fill: parent
            visible: modal.settings !== null && modal.settings.deletionShown
            color: Theme.backdrop
            radius: 16
            MouseArea { anchors.fill: parent }
            ProjectDeletionSheet { anchors.centerIn: parent; panel: modal.settings; active: parent.visible }
        }
    }
}
