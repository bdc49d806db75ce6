import QtQuick
import QtTest
import Quarnel

// Self-healing in the editor's columns as a run heals a step: the strip under the failed root
// step in place of its failure footer, from "preparing" through a round's steps and their
// marks until the incident ends; the step's own self-healing switch in its card.
Item {
    id: root
    width: 1300; height: 900

    EditorScreen { id: screen; anchors.fill: parent }

    TestCase {
        name: "HealingStrip"
        when: windowShown

        function all(item, name, into) {
            if (!item) return into
            if (item.objectName === name && item.visible) into.push(item)
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) all(kids[i], name, into)
            if (item.contentItem && item.contentItem !== item) all(item.contentItem, name, into)
            return into
        }
        function named(item, name) { var found = all(item, name, []); return found.length > 0 ? found[0] : null }
        function row(title) { return named(named(screen, "column_Checkout"), "step_" + title) }

        function test_aStepBeingHealedShowsTheStripInPlaceOfItsFooter() {
            var assertRow = row("VISUAL ASSERT")
            verify(assertRow !== null)
            verify(named(assertRow, "failureFooter") !== null)
            verify(named(assertRow, "healingStripCard") === null)

            // The run counts the branch under "Pay now" that ran before it: the step is the
            // fourth of the run and the third root step.
            healingFixture.beginIncidentOn("Checkout", "Order confirmed is shown", 3)
            tryVerify(function() { return named(assertRow, "healingStripCard") !== null })
            tryCompare(named(assertRow, "healingStripTitle"), "text", "Self-healing \u2014 preparing\u2026")
            verify(named(assertRow, "healingStripShield") !== null)
            // The shield sits in a 16-point frame, the spinner that follows it in 18.
            compare(named(assertRow, "healingStripMark").width, 16)
            compare(named(assertRow, "healingStripMark").height, 16)
            verify(named(assertRow, "healingStripRound") === null)
            // The footer closes as the strip opens.
            tryVerify(function() { return named(assertRow, "failureFooter") === null })
            // Only that row: the other root steps of the test show none.
            verify(named(row("TAP"), "healingStripCard") === null)

            healingFixture.addRound(["Dismiss the dialog", "Wait", "Scroll down", "Tap Later", "Tap Continue", "Tap Pay"])
            healingFixture.setStepStatus(5, "running")
            tryCompare(named(assertRow, "healingStripTitle"), "text", "Self-healing\u2026")
            compare(named(assertRow, "healingStripRound").text, "Round 1/6")
            verify(Qt.colorEqual(named(assertRow, "healingStripRound").color, Theme.secondaryLabel), "the round counter is in the secondary grey")
            verify(named(assertRow, "healingStripSpinner") !== null)
            compare(named(assertRow, "healingStripMark").width, 18)
            // Each step's status mark is centred in a 12-point frame, level with its title.
            var marks = all(assertRow, "healingStepMark", [])
            compare(marks.length, 4)
            compare(marks[0].width, 12)
            compare(marks[0].height, 12)
            var firstTitle = all(assertRow, "healingStepTitle", [])[0]
            compare(marks[0].mapToItem(null, 0, 6).y, firstTitle.mapToItem(null, 0, firstTitle.height / 2).y)
            // The round's last four steps, in order.
            var titles = all(assertRow, "healingStepTitle", []).map(function(t) { return t.text })
            compare(titles, ["Scroll down", "Tap Later", "Tap Continue", "Tap Pay"])
            // The three waiting steps: an 8-point dot in the secondary grey at 40 %.
            var dots = all(assertRow, "healingStepPending", [])
            compare(dots.length, 3)
            compare(dots[0].width, 8)
            var dot = dots[0].color, grey = Theme.at(Theme.secondaryLabel, 0.4)
            verify(Math.abs(dot.r - grey.r) < 0.01 && Math.abs(dot.g - grey.g) < 0.01 && Math.abs(dot.b - grey.b) < 0.01
                   && Math.abs(dot.a - grey.a) < 0.01, dot + " against " + grey)
            healingFixture.setStepStatus(5, "succeeded")
            healingFixture.addRound(["Tap Next"])
            tryCompare(named(assertRow, "healingStripRound"), "text", "Round 2/6")
            compare(all(assertRow, "healingStepTitle", []).map(function(t) { return t.text }), ["Tap Next"])

            healingFixture.endIncident()
            tryVerify(function() { return named(assertRow, "healingStripCard") === null })
        }

        // The card comes down from above its slot, its whole height, fading in, drawn in the
        // window's mint.
        function test_theStripComesInFromTheTopEdgeInTheWindowsMint() {
            var assertRow = row("VISUAL ASSERT")
            var tops = []
            healingFixture.beginIncidentOn("Checkout", "Order confirmed is shown", 3)
            var card = null
            for (var k = 0; k < 120; ++k) {
                wait(16)
                card = named(assertRow, "healingStripCard")
                if (card) tops.push({ y: card.y, height: card.height })
                if (card && card.y === 0 && tops.length > 3) break
            }
            verify(card !== null, "the strip's card")
            verify(tops.some(function(t) { return t.y < -t.height / 2 }), JSON.stringify(tops))
            verify(tops.some(function(t) { return t.y < -8 && t.y > -t.height }), JSON.stringify(tops))
            compare(card.y, 0)
            var near = function(a, b) { return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01 && Math.abs(a.b - b.b) < 0.01 && Math.abs(a.a - b.a) < 0.01 }
            verify(near(card.border.color, Qt.rgba(Theme.mint.r, Theme.mint.g, Theme.mint.b, 0.25)), card.border.color + " against " + Theme.mint)
            verify(near(card.color, Qt.rgba(Theme.mint.r, Theme.mint.g, Theme.mint.b, 0.08)), card.color + " against " + Theme.mint)
            verify(near(named(assertRow, "healingStripTitle").color, Theme.mint), "the title in mint")
            healingFixture.endIncident()
            tryVerify(function() { return named(assertRow, "healingStripCard") === null })
        }

        // The slide and the fade run on one motion, the row's spring: at every frame the card
        // stands as far above its place as it is still transparent (a separate ease for each
        // would part them midway).
        function test_theSlideAndTheFadeRunOnTheRowsSpring() {
            var assertRow = row("VISUAL ASSERT")
            healingFixture.beginIncidentOn("Checkout", "Order confirmed is shown", 3)
            var frames = [], card = null
            for (var k = 0; k < 120; ++k) {
                wait(16)
                card = named(assertRow, "healingStripCard")
                if (!card) continue
                var strip = card.parent
                frames.push({ y: card.y, h: card.height, opacity: strip.opacity, height: strip.height })
                if (strip.opacity === 1 && card.y === 0 && frames.length > 3) break
            }
            verify(card !== null, "the strip's card")
            var midway = frames.filter(function(f) { return f.opacity > 0.1 && f.opacity < 0.9 })
            verify(midway.length > 0, JSON.stringify(frames))
            frames.forEach(function(f) {
                verify(Math.abs(f.y + (1 - f.opacity) * f.h) < 1, "slide and fade apart: " + JSON.stringify(f))
            })
            healingFixture.endIncident()
            tryVerify(function() { return named(assertRow, "healingStripCard") === null })
        }

        function test_aHealedBranchChildShowsNoStrip() {
            var column = named(screen, "column_Checkout")
            var taps = all(column, "step_TAP", [])
            var child = taps.filter(function(r) { return r.isChild })[0]
            verify(child !== undefined)
            healingFixture.beginIncidentOn("Checkout", "Retry payment", 2)
            // A root step's strip opens within a frame or two; give the child's as long.
            wait(200)
            // Neither under the child nor under the root step standing at its run index.
            compare(all(column, "healingStripCard", []).length, 0)
            verify(named(child, "healingStripCard") === null)
            verify(named(row("VISUAL ASSERT"), "healingStripCard") === null)
            healingFixture.endIncident()
        }

        function test_aRoundsReasoningShowsAsItsAnnotationCardInTheTestBeingHealed() {
            editorFixture.healEmptyTest("Healing")
            // The strip makes the new test's column at its next layout.
            var healingColumn = null
            tryVerify(function() { healingColumn = named(screen, "column_Healing"); return healingColumn !== null }, 3000,
                      "the healed test's column")
            tryVerify(function() { return named(healingColumn, "healingAnalysingState") !== null })
            var reasoning = "The Pay button now reads Checkout. Tapping the renamed button should complete the step, "
                          + "so the round taps it and then checks the receipt screen."
            healingFixture.appendReasoning("Healing", reasoning)
            tryVerify(function() { return named(healingColumn, "healingAnnotationCard") !== null })
            verify(named(healingColumn, "healingAnalysingState") === null)
            var annotationRow = named(healingColumn, "step_QUARNEL REASONING")
            var card = named(annotationRow, "healingAnnotationCard")
            compare(named(card, "healingAnnotationTitle").text, "QUARNEL REASONING")
            // A dark tile of sRGB (0.17, 0.17, 0.17) under a 1-point outline of white at 10 %.
            for (var c = 0; c < 3; ++c) fuzzyCompare([card.color.r, card.color.g, card.color.b][c], 0.17, 0.002)
            compare(card.color.a, 1)
            fuzzyCompare(card.border.color.a, 0.1, 0.002)
            compare(card.radius, 8)
            var text = named(card, "healingAnnotationText")
            compare(text.text, reasoning)
            // The text wraps to the column and is never cut: the card grows to hold it.
            verify(text.lineCount > 1)
            verify(card.height >= text.mapToItem(card, 0, 0).y + text.contentHeight)
            // In place of the step card, not beside it.
            verify(named(annotationRow, "card") === null)
            editorFixture.endHealing()
        }

        function test_theStepsOwnSwitchFollowsTheTestsMode() {
            var tapRow = row("TAP")
            healingFixture.setSelfHealingMode("Checkout", "off")
            tryVerify(function() { return named(tapRow, "selfHealingStepToggle") === null })
            healingFixture.setSelfHealingMode("Checkout", "perStep")
            tryVerify(function() { return named(tapRow, "selfHealingStepToggle") !== null })
            var toggle = named(tapRow, "selfHealingStepToggle")
            compare(toggle.on, false)
            mouseClick(toggle)
            tryCompare(toggle, "on", true)
            verify(healingFixture.stepHealingEnabled("Checkout", 1))
            compare(editorFixture.savedSelfHealingMode("Checkout"), "perStep")
            mouseClick(toggle)
            tryCompare(toggle, "on", false)
            verify(!healingFixture.stepHealingEnabled("Checkout", 1))
            // The full test heals every step: the switch shows on and does nothing.
            healingFixture.setSelfHealingMode("Checkout", "fullTest")
            tryCompare(toggle, "on", true)
            verify(toggle.inert)
            mouseClick(toggle)
            verify(!healingFixture.stepHealingEnabled("Checkout", 1))
            healingFixture.setSelfHealingMode("Checkout", "off")
        }
    }
}
