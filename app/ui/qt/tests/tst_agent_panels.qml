import QtQuick
import QtQuick.Controls
import QtTest
import Quarnel

// The project "Shop" open: the agent control badge in its toolbar while a coding agent drives
// the application, and the agent import's progress overlay through an Android build and the run.
Item {
    id: root
    readonly property ProjectScreenModel projectScreen: WindowModels.projectScreen
    width: 1400; height: 1000

    ProjectScreen { id: screen; anchors.fill: parent }

    function find(item, name) {
        if (!item) return null
        if (item.objectName === name && item.visible) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }
    function findAll(item, name, into) {
        if (item.objectName === name && item.visible) into.push(item)
        for (let i = 0; i < item.children.length; ++i) findAll(item.children[i], name, into)
        return into
    }
    function card() { return find(screen, "importCard") }
    function stepState(name) {
        const circle = find(find(card(), "step_" + name), "stepCircle")
        return circle.color.toString()
    }

    TestCase {
        name: "AgentPanels"
        when: windowShown

        function cleanup() {
            fixture.setAgentController("")
            if (WindowModels.importProgress.presented) {
                fixture.advanceImport("cancel")
                WindowModels.importProgress.buttonPressed()
            }
            tryVerify(() => card() === null)
        }

        function test_1_theBadgeShowsWhileAnAgentDrivesAndNamesItInItsHelp() {
            compare(find(screen, "agentControlBadge"), null)
            fixture.setAgentController("CLAUDE CODE")
            tryVerify(() => find(screen, "agentControlBadge") !== null)
            const badge = find(screen, "agentControlBadge")
            compare(find(badge, "agentBadgeName").text, "CLAUDE CODE")
            compare(find(badge, "agentBadgeCaption").text, "in control \u2014 hands off")
            compare(find(badge, "agentBadgeTile").width, 28)
            compare(find(badge, "agentBadgeSymbol").size, 13)
            // The symbol's waves light up one after another, the inner pair and then the outer,
            // the unlit pair dimmed to 0.3; the dot and the symbol as a whole never dim.
            const symbol = find(badge, "agentBadgeSymbol")
            const dot = find(badge, "agentBadgeLayer0"), inner = find(badge, "agentBadgeLayer1"), outer = find(badge, "agentBadgeLayer2")
            const lit = []
            const noteLit = () => lit.push({ dot: dot.opacity, inner: inner.opacity, outer: outer.opacity, symbol: symbol.opacity })
            inner.opacityChanged.connect(noteLit)
            outer.opacityChanged.connect(noteLit)
            tryVerify(() => Math.abs(outer.opacity - 1) < 0.001 && Math.abs(inner.opacity - 0.3) < 0.001, 3000)
            tryVerify(() => Math.abs(inner.opacity - 1) < 0.001 && Math.abs(outer.opacity - 0.3) < 0.001, 3000)
            inner.opacityChanged.disconnect(noteLit)
            outer.opacityChanged.disconnect(noteLit)
            verify(lit.every(l => l.dot === 1 && l.symbol === 1), JSON.stringify(lit))
            // Caught part-way: one pair brightening as the other dims.
            verify(lit.some(l => l.inner > 0.4 && l.inner < 0.9 && l.outer > 0.4 && l.outer < 0.9), JSON.stringify(lit))
            // It sits after the other items of the toolbar row.
            compare(projectScreen.toolbarItems[projectScreen.toolbarItems.length - 1].kind, "agentBadge")
            mouseMove(badge, 10, 10)
            tryCompare(badge, "helpShown", true)
            verify(badge.help.startsWith("CLAUDE CODE is driving Quarnel right now"))
            tryVerify(() => !badge.entering && badge.scale === 1)
            const stood = badge.mapToItem(screen, 0, 0)
            fixture.setAgentController("")
            // It leaves where it stood, shrinking to the entry scale as it fades out.
            const leaving = find(screen, "leavingAgentBadge")
            verify(leaving.item !== null)
            const copy = leaving.item
            verify(copy.leaving)
            compare(find(copy, "agentBadgeName").text, "CLAUDE CODE")
            compare(Qt.point(leaving.x, leaving.y), stood)
            const seen = []
            copy.opacityChanged.connect(() => seen.push({ opacity: copy.opacity, scale: copy.scale }))
            tryVerify(() => leaving.item === null)
            verify(seen.some((s) => s.opacity > 0.1 && s.opacity < 0.9 && s.scale < 1 && s.scale > Theme.entryScale), JSON.stringify(seen))
            compare(seen[seen.length - 1].opacity, 0)
            tryVerify(() => find(screen, "agentControlBadge") === null)
        }

        function test_2_anImportGoesThroughItsStepsAndClosesItself() {
            fixture.advanceImport("detect")
            tryVerify(() => card() !== null)
            // The card lies on the thinnest material; the whole stack, backdrop and card, grows
            // from 0.95 about the centre as it fades in; the footer's row at the default spacing.
            const layer = find(screen, "importProgressLayer")
            verify(card().thinnest && !card().hasTint, "the thinnest material alone")
            compare(card().veil, find(layer, "importBackdrop").color)
            compare(layer.motion.fromScale, 0.95)
            compare(card().scale, 1)
            tryCompare(layer, "scale", 1)
            compare(find(card(), "importFooter").spacing, Theme.defaultSpacing)
            // Under the header and over the footer the platform's divider, on white at 10 %.
            for (const name of ["importHeaderDivider", "importFooterDivider"]) {
                const divider = find(card(), name)
                verify(divider !== null, name)
                verify(Qt.colorEqual(divider.color, Theme.divider), name + " " + divider.color)
                compare(divider.height, Theme.dividerThickness, name)
                verify(Qt.colorEqual(divider.parent.color, Qt.rgba(1, 1, 1, 0.1)), name + " behind it " + divider.parent.color)
            }
            compare(find(card(), "stageTitle").text, "Detecting Test File")
            compare(find(card(), "importButton").text, "Cancel")
            fixture.advanceImport("parse")
            fixture.advanceImport("import")
            compare(find(card(), "stageTitle").text, "Importing Project")
            fixture.advanceImport("build")
            compare(find(card(), "stageTitle").text, "Building App")
            compare(find(card(), "buildLabel").text, "Compiling... please wait")
            // The footer's symbol takes the body style beside its label; the stage symbol is medium.
            compare(find(card(), "buildSymbol").font.pixelSize, Theme.bodySize)
            compare(find(card(), "stageSymbol").font.weight, Font.Medium)
            // Detect, Parse and Import are done; Build & Run is under way.
            compare(stepState("Detect"), "#30d158")
            compare(stepState("Import"), "#30d158")
            compare(stepState("Build & Run"), "#0a84ff")
            // The current step turns the platform's small spinner at 0.6, tinted white.
            const turning = find(find(card(), "step_Build & Run"), "stepSpinner")
            verify(turning.visible)
            verify(turning instanceof PlatformSpinner)
            compare(turning.size, Theme.smallSpinnerSize)
            compare(turning.scale, 0.6)
            verify(Qt.colorEqual(find(turning, "platformSpinnerArc").color, Theme.label), "its arc is drawn white")
            // The backdrop does nothing while building.
            mouseClick(find(screen, "importBackdrop"), 20, 20)
            verify(WindowModels.importProgress.presented)
            // A long build line wraps inside the 520-wide card.
            const messages = findAll(card(), "logMessage", [])
            verify(messages.length >= 5)
            verify(messages.some(m => m.lineCount > 1))
            compare(card().width, 520)
            fixture.advanceImport("install")
            compare(find(card(), "buildLabel").text, "Installing app...")
            fixture.advanceImport("run")
            compare(find(card(), "stageTitle").text, "Ready to Run")
            compare(find(card(), "importButton").text, "Close")
            compare(find(card(), "buildIndicator"), null)
            tryCompare(find(card(), "countdownText"), "text", "Closing in 2s", 3000)
            tryVerify(() => card() === null, 5000)
        }

        function test_3_aBuildFailureMarksBuildAndRunAndTheBackdropDismisses() {
            fixture.advanceImport("detect")
            tryVerify(() => card() !== null)
            fixture.advanceImport("parse")
            fixture.advanceImport("import")
            fixture.advanceImport("build")
            fixture.advanceImport("buildFailed")
            tryCompare(find(card(), "stageTitle"), "text", "Import Failed")
            compare(stepState("Import"), "#30d158")
            compare(stepState("Build & Run"), "#ff453a")
            compare(find(card(), "importButton").text, "Dismiss")
            mouseClick(find(screen, "importBackdrop"), 20, 20)
            tryVerify(() => card() === null)
            compare(WindowModels.importProgress.logs.length, 0)
        }

        function test_4_cancelStopsTheBuildsAndMarksDetectFailed() {
            fixture.advanceImport("detect")
            fixture.advanceImport("parse")
            tryVerify(() => card() !== null)
            mouseClick(find(card(), "importButton"))
            tryCompare(find(card(), "stageTitle"), "text", "Import Failed")
            compare(stepState("Detect"), "#ff453a")
            // A cancelled import marks no step complete, whatever step it stopped in.
            verify(stepState("Parse") !== "#30d158")
            verify(fixture.calls().indexOf("cancel builds") >= 0)
        }
    }
}
