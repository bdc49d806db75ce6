import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The project screen: the landing (logo with the sign-in form, or with the three large
// actions) or, with a project open, the compact toolbar row above the editor and the device
// preview; the new-project and open-project popovers and the loading card over it all.
Item {
    id: screen
    objectName: "projectScreen"
    readonly property var looks: projectScreen.looks
    readonly property bool landing: projectScreen.face !== "project"

    Component.onCompleted: projectScreen.shown()
    Component.onDestruction: projectScreen.gone()

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: shell.looks.projectPadding
        spacing: looks.bodySpacing

        Item { Layout.fillHeight: true; visible: screen.landing }

        Item {
            id: logo
            objectName: "logo"
            visible: projectScreen.showsLogo
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: looks.logoWidth; implicitHeight: logoText.implicitHeight
            opacity: glow.hovering ? looks.logoActiveOpacity : looks.logoIdleOpacity
            Behavior on opacity { enabled: shell.animations; NumberAnimation { duration: 400; easing.type: Easing.OutQuad } }
            Text {
                id: logoText
                anchors.fill: parent
                horizontalAlignment: Text.AlignHCenter
                text: looks.wordmark
                color: looks.accent
                font.family: "monospace"; font.pixelSize: Theme.wordmarkSize; font.weight: Font.Black; font.letterSpacing: 12
            }
            LogoGlow { id: glow; anchors.fill: parent; source: logoText; glowColor: looks.glow }
        }

        AccountAuthForm {
            visible: projectScreen.showsSignInForm
            Layout.alignment: Qt.AlignHCenter
        }

        RowLayout {
            id: toolbar
            objectName: "toolbar"
            visible: projectScreen.face === "actions" || projectScreen.face === "project"
            Layout.alignment: screen.landing ? Qt.AlignHCenter : Qt.AlignLeft
            Layout.fillWidth: !screen.landing
            spacing: projectScreen.toolbarSpacing
            Repeater {
                model: projectScreen.toolbarItems
                delegate: Loader {
                    required property var modelData
                    Layout.fillWidth: modelData.kind === "spacer"
                    sourceComponent: modelData.kind === "projectName" ? nameItem
                                   : modelData.kind === "spacer" ? spacerItem
                                   : modelData.kind === "agentBadge" ? badgeItem : iconItem
                    Component { id: nameItem
                        Text { objectName: "projectName"; text: modelData.text; color: Theme.label
                               font.family: "monospace"; font.pixelSize: looks.projectNameSize; font.weight: Font.Black } }
                    Component { id: spacerItem; Item { implicitWidth: 1; implicitHeight: 1 } }
                    Component { id: badgeItem; AgentControlBadge { controllerName: modelData.text } }
                    Component { id: iconItem
                        ProjectActionIcon {
                            kind: modelData.kind; symbol: modelData.symbol; label: modelData.label
                            compact: modelData.compact; help: modelData.help
                            hovered: projectScreen.hoveredKinds.indexOf(modelData.kind) >= 0
                        } }
                }
            }
        }

        RowLayout {
            id: workRow
            objectName: "workRow"
            visible: projectScreen.showsEditorAndPreview
            Layout.fillWidth: true; Layout.fillHeight: true
            spacing: looks.workRowSpacing
            GlassPanel {
                objectName: "editorPanel"
                Layout.fillWidth: true; Layout.fillHeight: true
                cornerRadius: looks.editorRadius
                tint: looks.editorTint
                shadow: false
                // The editor screen, where the window has one: made when a project first
                // opens, not on the landing, and kept from then on.
                Loader {
                    anchors.fill: parent
                    active: typeof editorScreen !== "undefined" && editorScreen !== null
                            && (projectScreen.showsEditorAndPreview || item !== null)
                    source: "EditorScreen.qml"
                }
            }
            GlassPanel {
                id: previewPanel
                objectName: "devicePreview"
                Layout.preferredWidth: 360; Layout.fillHeight: true
                cornerRadius: looks.editorRadius
                tint: looks.editorTint
                shadow: false
                readonly property bool hasPane: WindowModels.devicePreview !== null
                // Named by id: the panel puts its children in an inner item, whose parent has no hasPane.
                Text { objectName: "noPaneText"; anchors.centerIn: parent; visible: !previewPanel.hasPane; text: looks.noDevice; color: Theme.at(Theme.label, 0.5); font.pixelSize: Theme.bodySize }
                // The device preview pane, where the window has one; made with the editor.
                Loader {
                    anchors.fill: parent
                    active: previewPanel.hasPane && (projectScreen.showsEditorAndPreview || item !== null)
                    Component.onCompleted: setSource("DevicePreviewPane.qml", {
                        model: WindowModels.devicePreview,
                        touchIndicators: WindowModels.components !== null ? WindowModels.components.touchIndicators : null })
                }
            }
        }

        Item { Layout.fillHeight: true; visible: screen.landing }
    }

    AddNameDialog {
        objectName: "newProjectPopover"
        anchors.centerIn: parent
        visible: projectScreen.newProjectDialogShown
        title: screen.looks.newProjectTitle
        placeholder: screen.looks.newProjectPlaceholder
        buttonTitle: screen.looks.newProjectButton
        initialName: ""
        onAddName: (name) => projectScreen.confirmNewProjectName(name)
        onCancelled: projectScreen.cancelNewProjectDialog()
    }
    OpenProjectPopover { anchors.centerIn: parent; visible: projectScreen.openProjectDialogShown }

    // The loading card dims the window and takes every click while a project loads.
    Rectangle {
        objectName: "loadingOverlay"
        anchors.fill: parent
        visible: projectScreen.loadingText !== ""
        color: Theme.at(Theme.black, looks.loadingDimming)
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }
        Rectangle {
            anchors.centerIn: parent
            width: loadingRow.implicitWidth + 2 * looks.loadingPaddingX
            height: loadingRow.implicitHeight + 2 * looks.loadingPaddingY
            radius: looks.loadingRadius
            color: looks.loadingCardFill
            border.color: looks.loadingCardStroke; border.width: 1
            Row {
                id: loadingRow
                anchors.centerIn: parent
                spacing: 14
                AccentSpinner { size: looks.loadingSpinnerSize; anchors.verticalCenter: parent.verticalCenter }
                Text { objectName: "loadingText"; text: projectScreen.loadingText; color: looks.accent
                       font.family: "monospace"; font.pixelSize: looks.loadingTextSize; font.weight: Font.Medium }
            }
        }
    }

    // The editor's history overlays (run history, analytics, playback), where a program gives
    // their model; by file name, so that they are compiled only once a project is open.
    Loader {
        readonly property bool hasOverlays: typeof editorOverlays !== "undefined" && editorOverlays !== null
        anchors.fill: parent
        active: hasOverlays && projectScreen.showsEditorAndPreview
        // The file and its model are kept while inactive: each activation makes them anew.
        Component.onCompleted: if (hasOverlays) setSource("EditorOverlays.qml", { overlays: editorOverlays })
    }

    // Every window-level modal, drawn over the rest of the screen in the presentation's order.
    OverlayHost {}
}
