import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// Where the tester says what to author: the prompt goes to the authoring model, which runs the
// preflight check and signals when the session is under way. The popover closes only through
// that signal or Cancel (`dismissed`); it never clears the prompt.
Rectangle {
    id: popover
    objectName: "authorTestsPopover"
    required property AuthoringModel model
    readonly property var looks: model.looks.popover
    readonly property color accent: model.looks.accent
    signal dismissed()

    implicitWidth: looks.idealWidth
    implicitHeight: Math.max(looks.minHeight, stack.implicitHeight + 2 * padding)
    width: Math.max(implicitWidth, looks.minWidth)
    height: implicitHeight
    readonly property real padding: Theme.defaultPadding
    property int errorFadeMs: Theme.quickMs
    // The error the row shows, kept while the row fades out after the error was cleared.
    property string shownError: ""
    readonly property string currentError: model.startupError
    onCurrentErrorChanged: if (model.hasStartupError) shownError = currentError
    color: popover.model ? popover.model.looks.windowFill : "transparent"

    // A new dismissal value closes the popover; the value it had when it opened does not.
    Connections {
        target: popover.model
        function onDismissRequested() { popover.dismissed() }
    }
    Component.onCompleted: {
        if (model.hasStartupError) shownError = currentError
        editor.forceActiveFocus()
    }

    function cancel() { popover.dismissed() }
    function focusPrompt() { editor.forceActiveFocus() }
    function start() { if (popover.model.canStartAuthoring) popover.model.startAuthoring() }

    Keys.onEscapePressed: cancel()

    ColumnLayout {
        id: stack
        anchors.fill: parent
        anchors.margins: popover.padding
        spacing: popover.looks.spacing

        RowLayout {
            Symbol { objectName: "popoverSymbol"; name: popover.looks.headerSymbol; size: Theme.bodySize; color: popover.accent }
            Label { objectName: "popoverTitle"; text: popover.looks.title; font.weight: Theme.headlineWeight; font.pixelSize: Theme.headlineSize; color: Theme.label }
        }
        Label {
            objectName: "promptInstruction"
            Layout.fillWidth: true
            text: popover.looks.instruction
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryLabel
        }
        Item {
            id: promptArea
            Layout.fillWidth: true
            Layout.minimumHeight: popover.looks.editorMinHeight
            Layout.preferredHeight: popover.looks.editorIdealHeight
            Layout.maximumHeight: popover.looks.editorMaxHeight
            ContinuousRectangle {
                anchors.fill: parent
                radius: popover.looks.editorCornerRadius
                color: Theme.at(Theme.label, popover.looks.editorFillOpacity)
                border.width: 1
                border.color: Theme.at(Theme.label, popover.looks.editorEdgeOpacity)
            }
            // Shown only while the prompt has no characters at all: white space hides it.
            Text {
                objectName: "promptPlaceholder"
                visible: popover.model.promptText.length === 0
                x: popover.looks.placeholderPadding; y: popover.looks.placeholderPadding
                width: parent.width - 2 * popover.looks.placeholderPadding
                text: popover.looks.placeholder
                font.pixelSize: popover.looks.promptFontSize
                color: Theme.secondaryLabel
                opacity: popover.looks.placeholderOpacity
                wrapMode: Text.Wrap
                clip: true
                height: parent.height - 2 * popover.looks.placeholderPadding
            }
            ScrollView {
                anchors.fill: parent
                anchors.margins: popover.looks.editorPadding
                TextArea {
                    id: editor
                    objectName: "promptEditor"
                    text: popover.model.promptText
                    onTextChanged: if (text !== popover.model.promptText) popover.model.promptText = text
                    enabled: !popover.model.isPreflightChecking
                    font.pixelSize: popover.looks.promptFontSize
                    wrapMode: TextEdit.Wrap
                    background: null
                    color: Theme.label
                    Keys.onEscapePressed: popover.cancel()
                }
            }
        }
        Label {
            Layout.fillWidth: true
            text: popover.looks.explanation
            wrapMode: Text.Wrap
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryLabel
        }
        RowLayout {
            objectName: "startupErrorRow"
            Layout.fillWidth: true
            spacing: popover.looks.errorSpacing
            visible: opacity > 0
            opacity: popover.model.hasStartupError ? 1 : 0
            // Fades in and out; while it fades out the text stays the last error shown.
            Behavior on opacity {
                enabled: ShellConstants.animations
                NumberAnimation { duration: popover.errorFadeMs; easing.type: Easing.InOutQuad }
            }
            Symbol {
                objectName: "startupErrorSymbol"
                Layout.alignment: Qt.AlignTop
                name: popover.looks.errorSymbol
                size: Theme.captionSize
                color: Theme.red
                opacity: popover.looks.errorIconOpacity
            }
            Text {
                objectName: "startupErrorText"
                Layout.fillWidth: true
                // Wraps within the row instead of widening it.
                Layout.preferredWidth: stack.width - popover.looks.errorSpacing - Theme.captionSize
                text: popover.shownError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionSize
                color: Theme.red
            }
        }
        RowLayout {
            Layout.fillWidth: true
            RowLayout {
                objectName: "preflightProgress"
                visible: popover.model.isPreflightChecking
                spacing: popover.looks.progressSpacing
                AccentSpinner {
                    size: popover.looks.spinnerSize
                    primaryColor: popover.accent
                    secondaryColor: popover.model.looks.lightAccent
                }
                Label { text: popover.looks.progressText; font.pixelSize: Theme.captionSize; color: popover.accent }
            }
            Item { Layout.fillWidth: true }
            // The window's own sheet buttons: a plain Cancel and the accent default action.
            SheetButton {
                objectName: "cancelButton"
                text: popover.looks.cancelTitle
                onClicked: popover.cancel()
            }
            SheetButton {
                objectName: "startButton"
                text: popover.looks.startTitle
                prominent: true
                enabled: popover.model.canStartAuthoring
                onClicked: popover.start()
            }
        }
    }
    // Return starts (when it may); inside the editor it stays a line feed.
    // Window-wide, so only while the popover shows: a closed popup's popover keeps out of the way.
    Shortcut { sequences: ["Return", "Enter"]; enabled: popover.visible && !editor.activeFocus; onActivated: popover.start() }
    Shortcut { sequence: "Escape"; enabled: popover.visible; onActivated: popover.cancel() }
}
