/*
 * Assembles the test-authoring guidance as Markdown: one fixed contract text followed by a section
 * for each interaction type that has a hint. Hints come from two sources, the input schema's
 * descriptors and the constants here for types composed by reference. perTypeGuidance merges both
 * into one list, and single lookups and the full document are built from that list, so they agree
 * on wording. Nothing is cached; each call builds its list afresh.
 */
#include "core/authoring_contract.hpp"

#include <functional>
#include <map>

#include "core/input_schema.hpp"

namespace quarnel::core {
namespace {

// The raw string's md delimiter lets the text hold quotes, parentheses and backticks without
// escapes. Everything between the delimiters is output, line breaks included, so the text starts
// right at the heading and ends without a newline; fullMarkdown supplies the gap that follows.
// Placeholders such as {{APP_NAME}} are literal here and are passed on unreplaced. Sections refer
// to each other by number, so inserting or reordering one means updating mentions such as "see
// section 6".
constexpr std::string_view kGeneralContract = R"md(# Quarnel test-authoring contract

A Quarnel test is an ordered list of interactions. The machine-readable schema (exact fields, enums, defaults) is `create_test.inputSchema`, returned by `tools/list`: validate against it. The rules below are what the schema cannot fully express.

## 1. Bookends

Every test is wrapped in app-lifecycle bookends:

1. `builtIn` / `terminateApplication`: always first (clean slate).
2. `builtIn` / `openApplication`: second, with `description` exactly '{{APP_NAME}}' (Quarnel fills in the real bundle name after building).
3. The test's own interactions.
4. `builtIn` / `terminateApplication`: always last (clean teardown).

## 2. `description` is the per-step runtime payload

- **tap** and **visualAssert**: a phrase that contains the visible UI text in quotes; single quotes or backticks read best. Tap: "Tap the 'Sign in' button". VisualAssert: "Is the 'Order confirmed' banner shown?". Without quoted text the visual matcher has nothing to anchor on. Tap anchors must be stable: quote the control's label, never its transient current value. A row labelled 'Email' stays right; a row showing the current address 'jane@example.com' breaks as soon as the value changes. A value may appear in an anchor only when the test itself just typed or produced it: expected values are what visualAssert is for.
- **input**: the literal text to type, not wrapped in quotes (the quotes would be typed too). '[[random(N)]]' (N alphanumerics) and '[[randomDigits(N)]]' (N digits) make unique values, e.g. `Hello from Quarnel` or `user[[randomDigits(4)]]@example.com`. Author the concrete value: the recorder records concrete values, and turning one into a parameter is done by the user in the editor. Typing replaces the field's content: when the field already holds real (non-placeholder) text, Quarnel clears it before typing, so a type, validate, re-type loop needs no clearText step. The exception: consecutive keyboard steps with no other interaction between them (input, hitBackspaceKey, clearText, hitReturnKey) continue the same edit at the cursor, so split values and backspace-then-retype fixes work. builtIn/clearText remains for emptying a field without typing.
- **builtIn/openApplication**: exactly '{{APP_NAME}}'. **builtIn/hitBackspaceKey**: a positive integer count as a string, e.g. '5'. **builtIn/terminateApplication** and the other built-ins: empty.
- **scroll**, **drag**, **delay**, **waitToLoad** and **runTest**: an optional human-readable label. Quarnel regenerates it from the parameters, which carry the real payload.

## 3. Don't swap field names, don't send `title`

- `delay.parameters.seconds` is the pause of a delay only.
- `waitToLoad.parameters.totalSeconds` is the maximum wait of a waitToLoad only.
- Never send a per-step `title`: Quarnel derives the coloured chip header (TAP / BUILT IN / KEYBOARD TYPE / ...) from `type`.

## 4. Picking `regionOfInterest` and `memoryEnabled` (tap / scroll / drag)

Regions: `all` (default) is the whole screen, `content` the main body, `top20` the navigation and status bar, `bottom15` the tab bar, `top33` and `bottom33` the top and bottom third. The `*Leading50`, `*Trailing50` and `*Center33` suffixes split a zone horizontally (e.g. `top20Trailing50`).

ERR WIDE, NEVER NARROW. `all` is right nearly always. A region that excludes the target is a guaranteed miss ("could not find …"), while a broad search at worst risks a rare false match, and on dense screens Quarnel narrows a broad region itself, with margin. Narrow only when the same text or element appears more than once on the screen and the whole target sits well inside the band. When the target lies within about 10% of the band's edge, take the next larger region; without verified containment, use `all`. Layouts shift between runs. A control in a bottom sheet sits mid-screen: `bottom33`/`bottom15` are only for elements pinned to the bottom edge.

`memoryEnabled` pins a step's resolved position and replays it on later runs. Keep the per-interaction default on (navigation and tab bar items are the ideal case), and turn it off only for an element that really moves between runs. An imprecise tap is fixed with a wider region or with memory, never by cropping tighter.

## 5. Authoring vs composition (who writes which steps)

Concrete steps (tap, input, scroll, drag) are authored by exploration (`explore_flow`, or Quarnel's own authoring), which sees the device and grounds each step on the real screen. `create_test` is the composition surface and does not take those types at the top level: it assembles runTest, userDefined and reuseSteps references plus visualAssert probes, waits and builtIn glue. Concrete primitives are still allowed inside a recovery branch's `children`, to dismiss an operating-system interrupt (see section 6).

## 6. Conditional branches, the state router, and resilience

A top-level step may carry `children`: a one-level conditional branch. Children declare membership through `previousStepCondition`: 'previousFailed' children run only when the parent fails (the parent then soft-fails instead of failing the test, provided the branch passes); 'previousSucceeded' children run only when it succeeds. On a normal run the recovery branch is skipped. A step that fails with no 'previousFailed' children still fails the test. `previousStepCondition` means nothing on a top-level step. Child types are the primitive actions (tap, input, visualAssert, scroll, builtIn, delay, waitToLoad, drag) plus runTest; userDefined and reuseSteps are composed at the top level.

- **State router.** Launch is not a clean state: apps persist their data and Quarnel never wipes it, so reaching a screen means reaching a state from wherever launch left the app. Probe, then recover: for example a visualAssert "Is the signed-in 'Home' screen shown?" with one 'previousFailed' child that runs the sign-in test. When the app is already there, the branch is skipped.
- **Operating-system interrupts** (permission dialogs, rating prompts) are the app's real behaviour. Absorb them with a recovery branch; never change device state out of band (simulator permission grants, resets, clearing app data) to force a pass, which then only passes on a pre-conditioned device.
- **selfHealingMode 'fullTest'** (a test-level setting) adapts at run time when a screen diverges: it handles the unknown that branches cannot predict. It is the resilience layer; set it on the router or state-aware test (Quarnel also turns it on by default for a branched test). A 'fullTest' router heals the path to the state, while the strict feature tests that it composes still fail loudly.

The detailed planning recipe (decompose the route into states, explore the concrete flows, compose a router, put strict feature tests on top) lives in the `describe_project` brief and the `explore_flow` guidance; this contract holds the wire invariants.

On failure `create_test` returns structured ValidationIssue objects ({ severity, code, path, message, suggestion }). Apply each `suggestion` at the given `path` before retrying; there is no need to memorise the codes.)md";

// Adjacent literals are joined with nothing between them, so each piece that continues a sentence
// must keep its trailing space. The wording about run records sets this type apart from the
// embedded kind described next; change the two together.
constexpr std::string_view kRunTestHint =
    "Invoke another existing test inline: a whole flow that runs and verifies something on its own. It is a "
    "reference, recorded as its own run (three runTest steps give three run records). Use it for standalone "
    "flows such as a checkout, or for a state-aware prerequisite (a sign-in test in a router's recovery "
    "branch). Give `referencedTestId` (UUID) or `referencedTestName`.";

// Tells the reader to choose by purpose: a generic sub-task is embedded and shares the run of its
// test, whereas a flow that verifies something on its own belongs in runTest.
constexpr std::string_view kUserDefinedHint =
    "Embed a named reusable building block from the user's library by `udiName`. A UDI is a low-level, "
    "self-contained ingredient: a generic sub-task done the same way across apps and projects (accepting a "
    "cookie banner, picking a date); a means, not a feature check. It is embedded inline, so several of "
    "them make one test and one run, unlike runTest. The catalogue is in the `describe_project` brief, and "
    "`extract_udi` makes new ones from existing steps. Embedded steps keep their learned positions.";

// Both ends of the range count, so `fromStep` 2 and `toStep` 4 copy three steps. In a source test
// that follows the contract, indexes 0 and 1 are the terminate and open bookends, and the
// functional steps start at 2.
constexpr std::string_view kReuseStepsHint =
    "Copy a contiguous range of steps from an existing test: name it by `referencedTestName` or "
    "`referencedTestId`, and give the 0-based, inclusive `fromStep`/`toStep` in the step order that "
    "`describe_project` shows. The copies keep their prompts verbatim and inherit each step's learned "
    "position memory. Pick functional steps; never copy the source's terminate and open bookends into the "
    "middle of a test.";

// The types composed by reference have no schema descriptor of their own.
std::optional<std::string_view> compositionHint(InteractionType type) {
  // Because of the default case, the compiler will not point out a new interaction type here. Such
  // a type drops out of the guidance without an error unless it has a schema descriptor or gets
  // its own case. The returned views refer to constants that live as long as the program.
  switch (type) {
    case InteractionType::runTest: return kRunTestHint;
    case InteractionType::userDefined: return kUserDefinedHint;
    case InteractionType::reuseSteps: return kReuseStepsHint;
    default: return std::nullopt;
  }
}

// Shared by section and fullMarkdown, so a type looks the same alone and inside the document. It
// adds no trailing newline; the caller decides what separates sections.
std::string sectionText(InteractionType type, const std::string& hint) {
  return "## " + std::string(rawValue(type)) + "\n\n" + hint;
}

}  // namespace

// A view of the constant, not a copy. Its initializer is a constant expression, so it is already
// set when the dynamic initializers of other globals run.
const std::string_view AuthoringContract::generalContract = kGeneralContract;

// Lists the types in the order of allCases, whatever order the schema builder uses, since the
// descriptors only pass through a lookup map.
std::vector<AuthoringContract::TypeGuidance> AuthoringContract::perTypeGuidance() {
  // The transparent comparator std::less<> lets find compare the raw value directly with the
  // stored keys.
  std::map<std::string, std::string, std::less<>> descriptorHints;
  // Names are the link between the two sides: a descriptor takes effect only if its name equals
  // the raw value of an interaction type. If two share a name, emplace keeps the first.
  for (const auto& descriptor : InputSchemaBuilder::individualInteractionDescriptors())
    descriptorHints.emplace(descriptor.name(), descriptor.hint());

  std::vector<TypeGuidance> list;
  for (auto type : allCases<InteractionType>()) {
    // A descriptor's hint wins over a constant from this file, so a composed type that gains a
    // descriptor switches to that text. A type with neither is left out rather than listed with an
    // empty hint.
    if (auto found = descriptorHints.find(rawValue(type)); found != descriptorHints.end())
      list.push_back({type, found->second});
    else if (auto hint = compositionHint(type))
      list.push_back({type, std::string(*hint)});
  }
  return list;
}

std::optional<std::string> AuthoringContract::guidance(InteractionType type) {
  // The loop keeps the temporary list alive until it ends, and the entry belongs to this call
  // alone, so its hint can be moved out instead of copied. That is why the loop variable is not
  // const.
  for (auto& entry : perTypeGuidance())
    if (entry.type == type) return std::move(entry.hint);
  return std::nullopt;
}

std::optional<std::string> AuthoringContract::section(InteractionType type) {
  auto hint = guidance(type);
  // Without a hint there is no section at all, so callers do not get a heading with nothing under
  // it.
  if (!hint) return std::nullopt;
  return sectionText(type, *hint);
}

// Walks the list once and formats each entry itself. Calling section for each type would rebuild
// the whole list every time.
std::string AuthoringContract::fullMarkdown() {
  std::string document(generalContract);
  document += "\n\n# Per-interaction guidance\n\n";
  // The blank line goes before each section except the first, because the heading above already
  // ends with one. Two entries A and B give heading, A, blank line, B, with nothing after B. An
  // empty list leaves the contract and the bare heading.
  bool first = true;
  for (const auto& entry : perTypeGuidance()) {
    if (!first) document += "\n\n";
    first = false;
    document += sectionText(entry.type, entry.hint);
  }
  return document;
}

}  // namespace quarnel::core
