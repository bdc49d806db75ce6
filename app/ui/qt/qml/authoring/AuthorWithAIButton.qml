import QtQuick
import QtQuick.Controls
import Quarnel

// The editor's button that opens the authoring popover beside it. It opens nothing while any
// authoring session runs (the window's own or an agent's), dimmed, its tooltip saying why; the
// popover closes on Cancel, on the model's dismissal signal or on a click outside, never
// clearing the prompt. Above it, the notes of the last session's goals that fell short stay
// until dismissed, whatever runs meanwhile: only the button's face and click follow the
// session, so an agent's session does not lock the notes' dismiss (nor the tooltip's hover).
Item {
    id: button
    objectName: "authorWithAIButton"
    required property AuthoringModel model
    readonly property var looks: model.looks.button
    readonly property color accent: model.looks.accent
    readonly property bool isShowingPopover: popup.opened
    readonly property alias popup: popup
    readonly property alias popover: prompt
    readonly property bool canOpen: model.sessionsUnderWay === 0

    implicitWidth: label.implicitWidth + 2 * looks.padX
    implicitHeight: label.implicitHeight + 2 * looks.padY

    Item {
        objectName: "authorWithAIFace"
        anchors.fill: parent
        enabled: button.canOpen
        opacity: enabled ? 1 : 0.5
        // The outline is a 1-point stroke centred on the rounded edge and clipped to the same
        // shape: the half inside shows, a 0.5-point line of the accent.
        ContinuousRectangle {
            objectName: "authorWithAIOutline"
            anchors.fill: parent
            radius: button.looks.cornerRadius
            color: Qt.rgba(button.accent.r, button.accent.g, button.accent.b, button.looks.fillOpacity)
            border.width: button.looks.outlineWidth / 2
            border.color: button.accent
        }
        Row {
            id: label
            anchors.centerIn: parent
            spacing: button.looks.spacing
            // The symbol in the body font, as its title is.
            Symbol { objectName: "authorWithAISymbol"; anchors.verticalCenter: parent.verticalCenter; name: button.looks.symbol; size: Theme.bodySize; color: button.accent }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.looks.title; color: button.accent
                font.pixelSize: Theme.bodySize; font.weight: Font.Medium
            }
        }
    }
    MouseArea {
        id: area
        objectName: "authorWithAIArea"
        anchors.fill: parent
        hoverEnabled: true
        // Hovering still shows why the button opens nothing.
        onClicked: if (button.canOpen) popup.open()
    }
    HelpTip { visible: area.containsMouse; text: button.model.buttonHelp }

    AuthoringEndNotes {
        objectName: "authoringEndNotes"
        model: button.model
        anchors.right: parent.right
        anchors.bottom: parent.top
        anchors.bottomMargin: button.model.looks.endNotes.gap
    }

    Popup {
        id: popup
        objectName: "authorTestsPopup"
        // Beside the button, inside the window: above it when there is no room below. Placed
        // at each opening, since a binding on the button's place in the window would keep the
        // place it had before the editor was laid out (the popover opened below the window).
        readonly property real windowHeight: button.Window.window ? button.Window.window.height : 1000
        x: Math.min(0, button.width - width)
        y: button.height + 6
        onAboutToShow: {
            var origin = button.mapToItem(null, 0, 0)
            y = origin.y + button.height + 6 + height > windowHeight ? -height - 6 : button.height + 6
        }
        padding: 0
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: null
        // The popover keeps its own size; the popup only places it.
        width: prompt.width
        height: prompt.height
        onOpened: prompt.focusPrompt()
        contentItem: Item {
            AuthorTestsInputPopover {
                id: prompt
                model: button.model
                onDismissed: popup.close()
            }
        }
    }
}
