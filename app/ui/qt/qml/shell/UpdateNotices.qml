import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quarnel

// The floating update button for an optional update (with its details sheet) and the blocker
// of a required one, which covers the window and takes every click. The sheet and the blocker
// share one body: the icon and title, the Current → New version card, what's new, and the two
// actions; the blocker's are installing and quitting, nothing else.
Item {
    id: notices
    required property ShellModel shell
    // False while it is made at the moment it first shows (LayerOnDemand): the blocker then
    // fades in.
    property bool arrived: true
    anchors.fill: parent
    readonly property var notice: notices.shell.updateNotice

    // The two circles of the button's halo: a blurred glow swinging between rest and peak
    // around a dot, urgently for a recommended update, gently otherwise. A change of severity
    // moves its strength and reach on the notice's spring.
    component BreathingHalo: Item {
        id: halo
        property color color
        property bool urgent: false
        // 0 gentle, 1 urgent.
        property real urgency: urgent ? 1 : 0
        Behavior on urgency { enabled: ShellConstants.animations && halo.visible
            SpringAnimation { spring: Theme.noticeSpring.spring; damping: Theme.noticeSpring.damping; epsilon: Theme.springUnitEpsilon } }
        readonly property real baseOpacity: 0.35 + (0.55 - 0.35) * urgency
        readonly property real peakScale: 1.15 + (1.45 - 1.15) * urgency
        readonly property int swingMs: urgent ? 950 : 1800
        property real pulse: 0  // 0 at rest, 1 at the peak
        // The glow's disc is filled at the base opacity and the glow drawn at it again (and at
        // 0.4 of it at rest), so its peak is the square of the base.
        readonly property color glowFill: Qt.rgba(color.r, color.g, color.b, baseOpacity)
        readonly property real glowOpacity: baseOpacity * (0.4 + 0.6 * pulse)
        width: 18; height: 18
        SequentialAnimation on pulse {
            running: halo.visible && ShellConstants.animations
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: 1; duration: halo.swingMs; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1; to: 0; duration: halo.swingMs; easing.type: Easing.InOutQuad }
        }
        // The blurred disc (UpdateHaloGlow.qml): none where shader effects are not drawn, which
        // would draw nothing of it.
        DrawnEffect {
            anchors.fill: parent
            file: "UpdateHaloGlow.qml"
            scale: 0.85 + (halo.peakScale - 0.85) * halo.pulse
            opacity: halo.glowOpacity
            onLoaded: item.color = Qt.binding(() => halo.glowFill)
        }
        Rectangle {
            anchors.centerIn: parent
            width: 10; height: 10; radius: 5
            color: halo.color
            opacity: 0.85 + 0.15 * halo.pulse
        }
    }

    // The body the sheet and the blocker share, 480 wide, its height its content's.
    component SheetBody: Column {
        id: body
        property var notice
        signal primary()
        signal secondary()
        readonly property color tint: notice.tint || "white"
        width: 480
        padding: 24
        spacing: 18
        RowLayout {
            width: body.width - 48
            spacing: 14
            // The symbol in its glowing circle (UpdateNoticeGlyph.qml). The sheet and the blocker
            // are made with the window though neither shows, and where the scene graph draws no
            // shader effects (the software renderer) the glow would draw nothing, nor the circle
            // under it: there none is made, and the effects' module and Qt's shader compiler it
            // brings do not load.
            DrawnEffect {
                width: 44; height: 44
                file: "UpdateNoticeGlyph.qml"
                onLoaded: {
                    item.tint = Qt.binding(() => body.tint)
                    item.iconName = Qt.binding(() => body.notice.iconName || "")
                }
            }
            Text {
                objectName: "updateTitle"
                Layout.fillWidth: true
                text: body.notice.title || ""
                color: Theme.label; font.pixelSize: Theme.title2Size; font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
        }
        // As wide as its row and the padding around it.
        ContinuousRectangle {
            objectName: "versionCard"
            width: versions.implicitWidth + 32
            height: versions.implicitHeight + 24
            radius: 12
            color: Theme.subtleFill
            RowLayout {
                id: versions
                x: 16; anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                Column {
                    spacing: 2
                    Text { text: notices.shell.updateTexts.currentVersion; color: Theme.faintLabel; font.pixelSize: Theme.smallCaptionSize; font.weight: Font.DemiBold }
                    Text { objectName: "currentVersion"; text: body.notice.currentVersion || ""; color: Theme.secondaryLabel
                           font.pixelSize: Theme.bodySize; font.family: "monospace" }
                }
                Symbol { objectName: "versionArrow"; name: "arrow.right"; size: Theme.title3Size; font.weight: Font.DemiBold; color: Theme.secondaryLabel }
                Column {
                    spacing: 2
                    Text { text: notices.shell.updateTexts.newVersion; color: body.tint; font.pixelSize: Theme.smallCaptionSize; font.weight: Font.DemiBold }
                    Text { objectName: "newVersion"; text: body.notice.newVersion || ""; color: Theme.label
                           font.pixelSize: Theme.bodySize; font.family: "monospace"; font.weight: Font.DemiBold }
                }
            }
        }
        Column {
            objectName: "whatsNew"
            visible: (body.notice.releaseNotes || "") !== ""
            width: body.width - 48
            spacing: Theme.defaultSpacing
            Text { text: body.notice.whatsNew || ""; color: Theme.faintLabel; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold }
            Flickable {
                width: parent.width
                height: Math.min(180, notes.implicitHeight)
                contentHeight: notes.implicitHeight
                clip: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                // Inline Markdown only (emphasis, code, links): headings, lists and blocks read
                // as the text they are written as.
                TextEdit {
                    id: notes
                    objectName: "releaseNotes"
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.RichText
                    text: body.notice.releaseNotesRichText || ""
                    onLinkActivated: (link) => Qt.openUrlExternally(link)
                    color: Theme.label; font.pixelSize: Theme.bodySize
                    wrapMode: TextEdit.WordWrap
                }
            }
        }
        Text {
            objectName: "viewReleaseNotes"
            visible: (body.notice.releaseNotes || "") === "" && (body.notice.releaseNotesUrl || "") !== ""
            text: body.notice.viewReleaseNotes || ""
            color: ComponentLooks.accent; font.pixelSize: Theme.bodySize; font.underline: linkArea.containsMouse
            MouseArea { id: linkArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor
                        onClicked: Qt.openUrlExternally(body.notice.releaseNotesUrl) }
        }
        RowLayout {
            width: body.width - 48
            SheetButton {
                objectName: "updateSecondary"
                controlSize: "large"
                text: body.notice.secondaryLabel || ""
                tint: body.notice.secondaryRole === "destructive" ? Theme.red : Theme.label
                onClicked: body.secondary()
            }
            Item { Layout.fillWidth: true }
            SheetButton {
                objectName: "updatePrimary"
                controlSize: "large"
                text: body.notice.primaryLabel || ""
                prominent: true
                onClicked: body.primary()
            }
        }
    }

    Item {
        id: fab
        objectName: "updateFab"
        // On its spring it comes in from the trailing edge as it fades in, and leaves shrinking
        // to the exit scale as it fades out; held down, it shrinks a little.
        readonly property Presence motion: Presence {
            shown: notices.shell.updateKind === "optional"
            spring: Theme.noticeSpring
            distance: fab.width + notices.shell.looks.fabTrailingPadding
        }
        visible: motion.present
        opacity: Math.max(0, Math.min(1, motion.progress))
        scale: motion.shown ? 1 : Theme.exitScale + (1 - Theme.exitScale) * motion.progress
        property real pressScale: fabArea.pressed ? Theme.pressedScale : 1
        Behavior on pressScale { enabled: ShellConstants.animations; NumberAnimation { duration: Theme.pressMs; easing.type: Easing.InOutQuad } }
        transform: [
            Translate { x: fab.motion.shown ? fab.motion.offset : 0 },
            Scale { origin.x: fab.width / 2; origin.y: fab.height / 2; xScale: fab.pressScale; yScale: fab.pressScale }
        ]
        anchors.top: parent.top; anchors.right: parent.right
        anchors.topMargin: notices.shell.looks.fabTopPadding; anchors.rightMargin: notices.shell.looks.fabTrailingPadding
        width: fabRow.implicitWidth + 24; height: 34
        readonly property color tint: notices.notice.tint || ComponentLooks.accent
        // A change of severity (recommended, informational) moves the capsule's and the halo's
        // colour from the one shown to the new one on the notice's spring.
        property color fromTint: tint
        property color toTint: tint
        property real blend: 1
        function mixed(a, b) { return Math.max(0, Math.min(1, a + (b - a) * blend)) }
        readonly property color shownTint: Qt.rgba(mixed(fromTint.r, toTint.r), mixed(fromTint.g, toTint.g),
                                                   mixed(fromTint.b, toTint.b), mixed(fromTint.a, toTint.a))
        onTintChanged: {
            severityMove.stop()
            if (!ShellConstants.animations || !fab.visible) {
                fromTint = tint; toTint = tint; blend = 1
                return
            }
            fromTint = shownTint; toTint = tint; blend = 0
            severityMove.start()
        }
        SpringAnimation { id: severityMove; target: fab; property: "blend"; to: 1
                          spring: Theme.noticeSpring.spring; damping: Theme.noticeSpring.damping; epsilon: Theme.springUnitEpsilon }
        // The glass button's capsule: its tint strengthens, and the button shrinks, while pressed.
        readonly property real tintStrength: fabArea.pressed ? 0.3 : 0.15
        property real shownStrength: tintStrength
        Behavior on shownStrength { enabled: ShellConstants.animations; NumberAnimation { duration: Theme.pressMs; easing.type: Easing.InOutQuad } }
        readonly property string accessibleName: notices.shell.looks.fabAccessibleName
        readonly property string accessibleHint: notices.shell.looks.fabAccessibleHint
        Accessible.role: Accessible.Button
        Accessible.name: accessibleName
        Accessible.description: accessibleHint
        // The glass layer in the capsule, under the capsule's tint.
        GlassSurface { objectName: "updateFabGlass"; anchors.fill: parent; capsule: true }
        // A capsule with continuous corners, as every glass button's.
        ContinuousRectangle {
            objectName: "updateFabCapsule"
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(fab.shownTint.r, fab.shownTint.g, fab.shownTint.b, fab.shownStrength)
            border.color: Theme.edge
        }
        Row {
            id: fabRow
            anchors.centerIn: parent
            spacing: Theme.defaultSpacing
            BreathingHalo { objectName: "breathingHalo"; anchors.verticalCenter: parent.verticalCenter; color: fab.shownTint; urgent: notices.notice.urgentHalo === true }
            Text { anchors.verticalCenter: parent.verticalCenter; text: notices.notice.buttonTitle || ""
                   color: Theme.at(Theme.label, 0.9); font.pixelSize: Theme.emphasisSize; font.weight: Font.DemiBold }
        }
        MouseArea { id: fabArea; anchors.fill: parent; hoverEnabled: true; onClicked: notices.shell.presentUpdateSheet() }
        HelpTip { visible: fabArea.containsMouse; text: notices.notice.buttonTooltip || ""; delay: 600 }
    }

    // The installation's progress or failure below the button, once the sheet has closed.
    GlassPanel {
        objectName: "updateProgressCard"
        visible: notices.shell.updateKind === "optional" && notices.shell.updateProgress !== "" && !notices.shell.updateSheetPresented
        anchors.top: fab.bottom; anchors.right: parent.right
        anchors.topMargin: 8; anchors.rightMargin: notices.shell.looks.fabTrailingPadding
        width: 300; height: progressText.implicitHeight + 20; cornerRadius: 10
        Text { id: progressText; x: 12; y: 10; width: parent.width - 24; wrapMode: Text.WordWrap
            text: notices.shell.updateProgress; color: Theme.prominentLabel; font.pixelSize: Theme.detailSize }
    }

    Rectangle {
        objectName: "updateSheet"
        visible: notices.shell.updateSheetPresented && notices.shell.updateKind === "optional"
        anchors.fill: parent
        color: Theme.scrim
        MouseArea { anchors.fill: parent; hoverEnabled: true }
        GlassPanel {
            anchors.centerIn: parent
            width: sheetBody.width; height: sheetBody.implicitHeight
            cornerRadius: 16
            SheetBody {
                id: sheetBody
                notice: notices.notice
                onPrimary: if (!notices.shell.updateBusy) notices.shell.installUpdate()
                onSecondary: notices.shell.dismissUpdate()
            }
        }
        Shortcut { sequences: ["Return", "Enter"]; enabled: parent.visible; onActivated: if (!notices.shell.updateBusy) notices.shell.installUpdate() }
    }

    Rectangle {
        id: blocker
        objectName: "updateBlocker"
        readonly property bool shown: notices.shell.updateKind === "required"
        onShownChanged: if (shown) notices.shell.viewShown("updateBlocker")
        Component.onCompleted: {
            if (shown) notices.shell.viewShown("updateBlocker")
            current = { key: notices.shell.updateBlockerKey, notice: copyOf(notices.shell.updateNotice) }
        }
        // It leaves as it came, fading, and still shows the required update as it goes.
        property var heldNotice: ({})
        readonly property var bodyNotice: shown ? notices.notice : heldNotice
        onBodyNoticeChanged: if (shown) heldNotice = bodyNotice
        // A change from one required release to another is animated over the quick ease-in-out:
        // the panel's face crossfades from the release it showed to the new one as its height
        // follows. Its changes are keyed by the release ("required-<version>-<build>"), so the
        // same release read again changes nothing, and the blocker coming or going only fades.
        property var current: ({ key: "absent", notice: {} })
        property var previousNotice: ({})
        property real swap: 1
        readonly property bool swapping: swap < 1
        // The notice as it is now: the model's value is read afresh on every access.
        function copyOf(notice) {
            const copy = {}
            for (const field of ["shown", "blocker", "title", "iconName", "tint", "primaryLabel", "secondaryLabel",
                                 "secondaryRole", "currentVersion", "newVersion", "releaseNotes", "releaseNotesRichText",
                                 "releaseNotesUrl", "whatsNew", "viewReleaseNotes"])
                copy[field] = notice[field]
            return copy
        }
        function sample() {
            const key = notices.shell.updateBlockerKey
            if (key === current.key) return
            const before = current
            current = { key: key, notice: copyOf(notices.shell.updateNotice) }
            if (!before.key.startsWith("required-") || !key.startsWith("required-")) return
            previousNotice = before.notice
            swapMotion.restart()
        }
        Connections {
            target: notices.shell
            function onUpdateChanged() { blocker.sample() }
        }
        NumberAnimation {
            id: swapMotion
            target: blocker; property: "swap"; from: 0; to: 1
            duration: ShellConstants.animations ? Theme.quickMs : Theme.instantMs
            easing.type: Easing.InOutQuad
        }
        visible: shown || opacity > 0
        anchors.fill: parent
        color: Theme.at(Theme.black, 0.55)
        opacity: shown && notices.arrived ? 1 : 0
        Behavior on opacity { enabled: ShellConstants.animations; NumberAnimation { duration: Theme.quickMs; easing.type: Easing.InOutQuad } }
        MouseArea { anchors.fill: parent; enabled: blocker.shown; hoverEnabled: true; acceptedButtons: Qt.AllButtons }
        ShapeShadow {
            anchors.fill: blockerPanel
            anchors.topMargin: 8; anchors.bottomMargin: -8
            glowRadius: 24; spread: 0; cornerRadius: 16 + glowRadius
            color: Theme.at(Theme.black, 0.35)
        }
        GlassPanel {
            id: blockerPanel
            anchors.centerIn: parent
            readonly property real bodyHeight: blocker.swapping
                ? leavingBody.implicitHeight + (blockerBody.implicitHeight - leavingBody.implicitHeight) * blocker.swap
                : blockerBody.implicitHeight
            width: blockerBody.width; height: bodyHeight + (blockerProgress.visible ? blockerProgress.height + 4 : 0)
            objectName: "updateBlockerPanel"
            cornerRadius: 16
            hasTint: false
            shadow: false
            SheetBody {
                id: blockerBody
                objectName: "updateBlockerBody"
                opacity: blocker.swap
                notice: blocker.bodyNotice
                // Leaving, it acts on nothing.
                onPrimary: if (blocker.shown && !notices.shell.updateBusy) notices.shell.installUpdate()
                onSecondary: if (blocker.shown) notices.shell.quitApplication()
            }
            // The release it showed before, fading out as the new one fades in.
            SheetBody {
                id: leavingBody
                objectName: "updateBlockerLeavingBody"
                visible: blocker.swapping
                opacity: 1 - blocker.swap
                enabled: false
                notice: blocker.previousNotice
            }
            Text {
                id: blockerProgress
                objectName: "updateBlockerProgress"
                x: 24; y: blockerBody.implicitHeight - 16; width: parent.width - 48; wrapMode: Text.WordWrap
                visible: text !== ""; text: notices.shell.updateProgress; color: Theme.at(Theme.label, 0.7); font.pixelSize: Theme.detailSize
            }
        }
        Shortcut { sequences: ["Return", "Enter"]; enabled: blocker.shown; onActivated: if (!notices.shell.updateBusy) notices.shell.installUpdate() }
    }
}
