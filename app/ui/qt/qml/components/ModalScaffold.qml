import QtQuick
import Quarnel

// Every in-window modal: a dimmed backdrop over the whole area (a click on it dismisses) and a
// centred panel sized by one of three rules, on the glass surface unless the content draws
// its own. The presenting screen shows it while its flag is set and clears the flag on
// `dismissed`; its host (ModalLayer) then turns `presented` off and keeps it until it has
// left (`present` false).
Item {
    id: scaffold
    property string sizing: "focused"
    property real cornerRadius: 16
    property color glassTint: ComponentLooks.modal.glassTint
    property bool appliesGlass: true
    default property alias content: contentSlot.data
    // What the modal shows over its own content within the panel's frame (a sheet, an alert):
    // a glass shape there lies over the modal and its content, and shows them blurred.
    property alias sheets: sheetSlot.data
    readonly property alias panel: panel
    readonly property var looks: ComponentLooks.modal
    signal dismissed()
    // Whether it is to show: its host's model says so; a scaffold without a host follows its
    // own visibility.
    property bool presented: visible
    // Shown, or still leaving.
    readonly property bool present: opening.present
    anchors.fill: parent
    z: 1000

    // The content's own size: its first child's implicit size. The expansive rule never reads
    // it, so content that fills the panel (implicit size bound to the panel's) makes no loop.
    readonly property var contentItem: contentSlot.children.length > 0 ? contentSlot.children[0] : null
    readonly property bool sizedByContent: sizing !== "expansive"
    readonly property size panelSize: ComponentMeasures.modalPanelSize(sizing, width, height,
        sizedByContent && contentItem ? contentItem.implicitWidth : 0,
        sizedByContent && contentItem ? contentItem.implicitHeight : 0)

    // Every modal zooms from `enterScale` about its centre and fades in over the quick
    // ease-in-out as it is made, and again each time it is presented; it leaves the same way
    // back, over the same ease (a click on the backdrop, the header's close, or its model
    // closing it). With animations off it comes and goes at once. `settled` says the entrance
    // has ended: what reads the panel's place on the window, or its pixels, waits for it.
    readonly property Presence opening: Presence {
        shown: scaffold.presented
        entersAnimated: true
        fromScale: scaffold.looks.enterScale
    }
    readonly property bool settled: opening.progress === 1 && !opening.moving
    // What zooms: the backdrop and the panel together.
    readonly property alias stage: stage

    opacity: opening.progress

    // A glass shape drawn above the modal (a modal opened over it, a popover) lies over it: while
    // it is shown the modal is a level of its window's backdrop, whose blurred copy holds what
    // lies beneath the modal and the modal itself.
    readonly property GlassLevel glassLevel: GlassLevel { modal: scaffold; shown: scaffold.present }
    // While a sheet shows over the content, what lies beneath it (the modal's backdrop, its
    // panel and content, without the sheets) is a level of its own, which the sheets' glass
    // shows.
    readonly property bool sheetShown: {
        for (let k = 0; k < sheetSlot.children.length; ++k)
            if (sheetSlot.children[k].visible) return true
        return false
    }
    readonly property GlassLevel underSheetsLevel: GlassLevel { modal: beneathSheets; shown: scaffold.present && scaffold.sheetShown }

    // The backdrop's clicks, hover and wheel are taken over the whole area, not over the zooming
    // backdrop: while it grows, a click near the window's edge dismisses as it will once it has
    // grown, rather than reaching what lies beneath. Hover and the wheel stop here too: what lies
    // beneath shows no hover and no tooltip, and scrolls no strip or list, while the modal is up.
    // A leaving modal takes nothing: what lies beneath, a modal opened as this one leaves among
    // it, is used at once.
    MouseArea { anchors.fill: parent; hoverEnabled: true; enabled: scaffold.presented; onClicked: scaffold.dismissed()
                onWheel: (wheel) => wheel.accepted = true }

    Item {
        id: stage
        objectName: "modalStage"
        anchors.fill: parent
        scale: scaffold.opening.scale
        enabled: scaffold.presented

        // All the modal draws beneath its sheets.
        Item {
            id: beneathSheets
            anchors.fill: parent
            ContinuousRectangle {
                id: backdrop
                objectName: "modalBackdrop"
                anchors.fill: parent
                radius: scaffold.looks.backdropCornerRadius
                color: scaffold.looks.backdrop
            }
            // The panel's shadow, drawn from its rounded shape: a glow's shader ships built, while a
            // blur of a shape is generated and compiled when the modal is first made (about 150 ms
            // on the main thread). Without the glass surface it falls from the content, which draws
            // its own surface centred in the panel's frame.
            ShapeShadow {
                objectName: "modalShadow"
                readonly property Item caster: scaffold.appliesGlass ? panel : contentSlot
                x: panel.x + (scaffold.appliesGlass ? 0 : contentSlot.x)
                y: panel.y + (scaffold.appliesGlass ? 0 : contentSlot.y) + scaffold.looks.shadowOffsetY
                width: caster.width
                height: caster.height
                color: scaffold.looks.shadow
                glowRadius: scaffold.looks.shadowRadius
                spread: 0
                cornerRadius: scaffold.cornerRadius + glowRadius
            }
            Item {
                id: panel
                objectName: "modalPanel"
                anchors.centerIn: parent
                width: scaffold.panelSize.width
                height: scaffold.panelSize.height
                // Clicks (and hover) on the panel never reach the backdrop, nor a wheel its content
                // leaves (a list already at its end, a text that fits) what lies beneath.
                MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: (wheel) => wheel.accepted = true }
                GlassPanel {
                    anchors.fill: parent
                    visible: scaffold.appliesGlass
                    shadow: false
                    cornerRadius: scaffold.cornerRadius
                    tint: scaffold.glassTint
                    // The dimmed backdrop lies between the window's content and the glass.
                    veil: scaffold.looks.backdrop
                }
                Item {
                    id: contentSlot
                    anchors.centerIn: parent
                    width: scaffold.contentItem ? scaffold.contentItem.implicitWidth : 0
                    height: scaffold.contentItem ? scaffold.contentItem.implicitHeight : 0
                }
            }
        }
        Item {
            id: sheetSlot
            objectName: "modalSheets"
            x: panel.x; y: panel.y
            width: panel.width; height: panel.height
        }
    }
}
