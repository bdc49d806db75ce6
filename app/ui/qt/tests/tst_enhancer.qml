import QtQuick
import QtTest
import Quarnel

// The prompt enhancer from a step card of the editor screen, against the loopback inference
// stand-in: the wand shows on tap and visual-assert cards only; it opens the popover, which
// shows the suggestion beside the current prompt, and "Apply" writes it into the step, its file
// and its card; a suggestion equal to the prompt cannot be applied; an HTTP failure and an
// unreachable service both read the one failure text with a single "Close"; a popover closed
// while its request is out leaves the step as it was when the answer comes.
Item {
    id: root
    width: 1300; height: 1000

    EditorScreen { id: screen; anchors.fill: parent }
    // The overlays lie below a bar, as the window's lie below its menu bar.
    Item {
        y: 24; width: root.width; height: root.height - 24
        OverlayHost { id: overlays; models: WindowModels }
    }

    TestCase {
        name: "Enhancer"
        when: windowShown

        readonly property string failureText: "Couldn't generate a suggestion. Try again in a moment."

        function named(item, name) {
            if (!item) return null
            if (item.objectName === name && item.visible) return item
            var kids = item.children
            for (var i = 0; i < kids.length; ++i) {
                var found = named(kids[i], name)
                if (found) return found
            }
            if (item.contentItem && item.contentItem !== item) return named(item.contentItem, name)
            return null
        }
        function popover() { return named(overlays, "enhancePopover") }
        // The step's row in the Checkout column, scrolled into view with the wheel.
        function row(title) {
            var list = named(named(screen, "column_Checkout"), "stepList")
            verify(list !== null, "the Checkout step list")
            var found = null
            tryVerify(function() {
                found = named(list, "step_" + title)
                if (found === null) {
                    if (!list.moving) mouseWheel(list, list.width / 2, list.height / 2, 0, -240)
                    return false
                }
                // A row added by the case's set-up is still growing in on the list's spring,
                // which moves its wand under a popover placed while it grows.
                if (list.moving || found.scale !== 1) return false
                var top = found.mapToItem(list, 0, 0).y
                if (top >= 0 && top + found.height <= list.height) return true
                mouseWheel(list, list.width / 2, list.height / 2, 0, top < 0 ? 120 : -120)
                return false
            }, 10000, "the row " + title + " shows")
            return found
        }
        function wandOf(title) { return named(row(title), "enhanceButton") }
        function openFrom(title) {
            var wand = wandOf(title)
            verify(wand !== null, "a wand on " + title)
            mouseClick(wand, wand.width / 2, wand.height / 2)
            tryVerify(function() { return popover() !== null }, 3000, "the popover opened")
        }
        function settled() {
            tryVerify(function() { return named(popover(), "enhanceSuggestion") !== null
                                          || named(popover(), "enhanceFailure") !== null }, 10000, "the answer shows")
        }
        function closed() { tryVerify(function() { return popover() === null }, 3000, "the popover closed") }

        function initTestCase() {
            verify(sheetsFixture.addStep("Checkout", "tap", "WAND TAP", "Tap pay"))
            verify(sheetsFixture.addStep("Checkout", "visualAssert", "WAND CHECK", "Is it paid?"))
            verify(sheetsFixture.addStep("Checkout", "input", "NO WAND", "card number"))
            verify(sheetsFixture.addStep("Checkout", "delay", "NO WAND DELAY"))
        }
        function init() { enhancerFixture.setReachable(true) }
        function cleanup() {
            enhancerFixture.release()
            if (popover() !== null) mouseClick(overlays, 20, 20)
            closed()
        }

        function test_wand_shows_on_tap_and_visual_assert_cards_only() {
            verify(wandOf("WAND TAP") !== null)
            verify(wandOf("WAND CHECK") !== null)
            compare(wandOf("NO WAND"), null)
            compare(wandOf("NO WAND DELAY"), null)
        }

        function test_apply_writes_the_suggestion_into_the_step_and_its_file() {
            enhancerFixture.answer("Tap the Pay button", "Names the control.")
            var before = enhancerFixture.requests()
            openFrom("WAND TAP")
            settled()
            var original = named(popover(), "enhanceOriginal")
            compare(original.text, "Tap pay")
            // Struck through by a line of white at 40 %, fainter than the text's 55 %.
            compare(original.font.strikeout, false)
            var strike = named(original, "enhanceOriginalStrike")
            verify(strike !== null, "the current prompt is struck through")
            compare(Qt.colorEqual(strike.color, Qt.rgba(1, 1, 1, 0.4)), true, "strike " + strike.color)
            verify(strike.width > 0 && strike.width < original.width, "as long as the text: " + strike.width)
            verify(strike.y > 0 && strike.y < original.height, "across the line")
            compare(named(popover(), "enhanceSuggestion").text, "Tap the Pay button")
            compare(named(popover(), "enhanceReasoningText").text, "Names the control.")
            compare(named(popover(), "enhanceReasoningText").font.pixelSize, 11)
            compare(named(wandOf("WAND TAP"), "wandSymbol").font.weight, Font.DemiBold)
            compare(enhancerFixture.requests(), before + 1, "one request per opening")
            compare(enhancerFixture.lastPrompt(), "Tap: Tap pay")
            var apply = named(popover(), "enhanceApply")
            verify(apply.enabled)
            mouseClick(apply)
            closed()
            compare(sheetsFixture.liveStep("Checkout", "WAND TAP").prompt, "Tap the Pay button")
            compare(sheetsFixture.savedStep("Checkout", "WAND TAP").prompt, "Tap the Pay button", "saved to the test's folder")
            tryVerify(function() {
                return row("WAND TAP").description.indexOf("Tap the Pay button") >= 0
            }, 3000, "the card shows the new prompt")
        }

        // The popover opens above the wand, the tip of its arrow on the top edge of the whole
        // button (its outer inset included), the arrow centred on it and joined to the panel.
        function test_the_popover_opens_above_the_wand_with_its_arrow_on_its_top_edge() {
            enhancerFixture.answer("Tap the Pay button", "Names the control.")
            var wand = wandOf("WAND TAP")
            openFrom("WAND TAP")
            settled()
            var panel = popover(), arrow = named(overlays, "enhancePopoverArrow")
            verify(arrow !== null)
            var top = wand.mapToItem(overlays, wand.width / 2, 0)
            verify(top.y > panel.height + arrow.height + 8, "room above the wand at " + top.y)
            var tip = arrow.mapToItem(overlays, arrow.width / 2, arrow.height)
            fuzzyCompare(tip.x, top.x, 0.5)
            fuzzyCompare(tip.y, top.y, 0.5)
            var panelBottom = panel.mapToItem(overlays, 0, panel.height).y
            fuzzyCompare(panelBottom, arrow.mapToItem(overlays, 0, 0).y, 0.5)
            compare(panel.width, 360)
        }

        function test_a_suggestion_equal_to_the_prompt_cannot_be_applied() {
            enhancerFixture.answer("Is it paid?")
            openFrom("WAND CHECK")
            settled()
            verify(!named(popover(), "enhanceApply").enabled)
            compare(named(popover(), "enhanceReasoning"), null, "an answer without reasoning shows no why block")
            mouseClick(named(popover(), "enhanceCancel"))
            closed()
            compare(sheetsFixture.liveStep("Checkout", "WAND CHECK").prompt, "Is it paid?")
        }

        function test_failures_read_the_same_text_with_one_close_button_data() {
            return [{ tag: "HTTP 500", status: 500, reachable: true },
                    { tag: "unreachable", status: 0, reachable: false }]
        }
        function test_failures_read_the_same_text_with_one_close_button(data) {
            enhancerFixture.answer("Should never show")
            if (data.status > 0) enhancerFixture.fail(data.status)
            enhancerFixture.setReachable(data.reachable)
            openFrom("WAND CHECK")
            settled()
            compare(named(popover(), "enhanceFailure").text, failureText)
            compare(named(popover(), "enhanceApply"), null)
            compare(named(popover(), "enhanceCancel"), null)
            mouseClick(named(popover(), "enhanceClose"))
            closed()
            compare(sheetsFixture.liveStep("Checkout", "WAND CHECK").prompt, "Is it paid?")
        }

        function test_closing_while_loading_leaves_the_step_alone() {
            enhancerFixture.holdAnswer("Late answer")
            var before = enhancerFixture.requests()
            openFrom("WAND CHECK")
            verify(named(popover(), "enhanceFailure") === null && named(popover(), "enhanceSuggestion") === null)
            mouseClick(overlays, 20, 20)
            closed()
            enhancerFixture.release()
            tryVerify(function() { return enhancerFixture.requests() === before + 1 }, 5000, "the request still went out")
            // Requests go out one after the other: the next opening's answer comes after the
            // late one was handled, and it is the only one shown.
            enhancerFixture.answer("Fresh answer")
            openFrom("WAND CHECK")
            settled()
            compare(named(popover(), "enhanceSuggestion").text, "Fresh answer")
            compare(named(popover(), "enhanceOriginal").text, "Is it paid?")
            compare(sheetsFixture.liveStep("Checkout", "WAND CHECK").prompt, "Is it paid?")
        }
    }
}
