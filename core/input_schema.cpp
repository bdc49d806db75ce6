/*
 * Builds the JSON Schema for the test-creation tool's arguments and, separately, a hint and a
 * schema for step types that are authored one at a time. Small helpers make schema fragments, and
 * envelope wraps them into one definition per interaction type. build() widens seven definitions
 * with `children` and puts them into the oneOf of "interactions";
 * individualInteractionDescriptors() hands out eight without that key. visualAssert, builtIn,
 * delay and waitToLoad go both ways, so a change to their functions shows in both results.
 */
#include "core/input_schema.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/step_vocabulary.hpp"

namespace quarnel::core {
namespace {

using Json = nlohmann::json;

// The schema is assembled as nlohmann values, which read far better than nested std::any
// maps, and handed out as a SchemaNode at the end.
SchemaNode toNode(const Json& json) { return *AnyCodable::fromJson(json).as<AnyCodable::Map>(); }

// The list comes from allCases<E>(), so a new case reaches the schema by itself, though
// hand-written descriptions that name the cases still need editing. Starting from Json::array()
// matters for an enumeration without cases: it gives [] where a default Json would stay null.
template <class E>
Json enumNames() {
  Json names = Json::array();
  for (auto value : allCases<E>()) names.push_back(std::string(rawValue(value)));
  return names;
}

template <class E>
std::string nameOf(E value) {
  return std::string(rawValue(value));
}

// Overwrites a "description" that is already present. The schema must be an object, or null, which
// becomes one: nlohmann throws when a string key is used on an array or a scalar. The text is
// copied into the value, so a view of a local string may be passed.
Json described(Json schema, std::string_view description) {
  schema["description"] = description;
  return schema;
}

Json stringSchema(std::string_view description) { return described({{"type", "string"}}, description); }

// Closes the object: additionalProperties:false refuses a key that is missing from `properties`.
// "required" is written when the list has names, so {"until"} gives "required":["until"], and is
// left out otherwise, as for tap, whose parameters are all optional.
Json parametersObject(Json properties, const std::vector<std::string>& required = {}) {
  // nlohmann reads a braced list as an object when each element is itself a two-element list
  // starting with a string, and as an array otherwise. So {{"type", "string"}} is an object, but
  // {"type", "string"} is an array of two strings. Dropping a pair of braces changes the schema
  // without a compile error.
  Json node = {{"type", "object"}, {"additionalProperties", false}, {"properties", std::move(properties)}};
  if (!required.empty()) node["required"] = required;
  return node;
}

// ---- Texts of the top-level arguments -------------------------------------------------

constexpr std::string_view kIosProjectPathDoc =
    "Absolute path to the iOS project root (the folder that contains the Xcode project). Required when "
    "Quarnel builds the app (buildFirst omitted or true). Omit it, together with buildFirst:false, for "
    "preinstalled and system apps, which have no project.";

// The platform condition is stated in words: the root's "required" list holds just projectName,
// testName and interactions. The schema itself checks kReverseDnsPattern, so 'com.example.shop'
// passes, while 'Shop' (no dot) and 'com.example.my shop' (white space) fail.
constexpr std::string_view kBundleIdentifierDoc =
    "The iOS bundle identifier of the app under test: the reverse-DNS identifier of the Xcode target "
    "(e.g. 'com.example.shop'), never the app's display name. Required when targetPlatform is 'iOS'.";

constexpr std::string_view kAndroidProjectPathDoc =
    "Absolute path to the Android project root. Required when Quarnel builds the app (buildFirst omitted "
    "or true). Omit it for preinstalled apps, together with buildFirst:false.";

constexpr std::string_view kApplicationIdDoc =
    "The Android application ID of the app under test, as the Gradle build file sets it (applicationId, "
    "e.g. 'com.example.shop'), never the app's display name. Required when targetPlatform is 'android'.";

// The default is given twice, here and as "default": true in argumentProperties; change both
// together. In JSON Schema "default" is an annotation, so validation doesn't add a value that was
// left out.
constexpr std::string_view kAutoRunDoc =
    "true (default): Quarnel builds, installs and runs the test right after importing it. false: Quarnel "
    "only imports and displays the test, and the user clicks Run. Use false when the user asked you to "
    "create a test; use true when they asked you to create and run it, or to run it.";

constexpr std::string_view kBuildFirstDoc =
    "Only meaningful with autoRun=true. Omitted or true (the default): Quarnel builds and installs the app "
    "as part of the run, so do not build it out of band first. false: run against the binary already "
    "installed on the device; only for preinstalled or system apps, or a binary you installed yourself. "
    "With false on iOS, also pass simulatorUDID.";

constexpr std::string_view kSimulatorUdidDoc =
    "iOS only: the UDID of the simulator to run on. Pass it whenever buildFirst:false follows your own "
    "install, because several simulators often share a name. Without it Quarnel binds the simulator that "
    "has the app installed, and reports blocked(appNotInstalled) when none has.";

// The quoted values must match the list {"off", "fullTest"} in argumentProperties. That list is
// typed by hand, unlike the other enum lists of this schema, so a renamed value has to be changed
// in both places.
constexpr std::string_view kSelfHealingModeDoc =
    "'fullTest': when a step fails because the screen changed (moved or renamed controls, an unexpected "
    "sheet), Quarnel adapts at run time and reports the step as 'healed' instead of failing. Known "
    "interrupts are better authored as conditional `children`. 'off' (default) is strict: any step "
    "failure fails the test.";

// Of these rules the schema checks the step types, through a oneOf, and a length of at least 3,
// the shortest list that fits the fixed positions: terminate, open, terminate. The positions
// themselves are conveyed in words, since the builtIn definition accepts its commands at any
// index.
constexpr std::string_view kInteractionsDoc =
    "Ordered list of interactions. This tool is the composition surface: it takes runTest, userDefined "
    "and reuseSteps references, visualAssert probes, waits (delay, waitToLoad) and builtIn glue. Concrete "
    "steps (tap, input, scroll, drag) come from exploration and are not authored here. The first "
    "interaction must be builtIn/terminateApplication, the second builtIn/openApplication with "
    "description '{{APP_NAME}}', and the last builtIn/terminateApplication.";

// An identifier with at least one dot and no white space: "com.example.shop".
constexpr std::string_view kReverseDnsPattern = "^[^\\s]+\\.[^\\s]+$";
// Five groups of hexadecimal digits, 8-4-4-4-12, in either case: {3} covers the three middle
// groups, giving 36 characters with the hyphens. The ^ and $ are needed because JSON Schema
// patterns match anywhere in a string; without them a UDID with text around it would pass.
constexpr std::string_view kUdidPattern = "^[A-Fa-f0-9]{8}(-[A-Fa-f0-9]{4}){3}-[A-Fa-f0-9]{12}$";

// ---- Texts shared by the interaction definitions --------------------------------------

constexpr std::string_view kPreviousStepConditionDoc =
    "Only meaningful on a step nested in another step's `children`: 'previousFailed' runs this step when "
    "the parent step fails (the recovery branch), 'previousSucceeded' runs it when the parent succeeds. "
    "On a top-level step the runtime ignores it.";

constexpr std::string_view kAiSegmentationModeDoc =
    "'none' (default) uses on-device contour detection only and is the fastest. 'auto' enables AI "
    "segmentation, with caching. 'forceFresh' regenerates the segmentation on every run; for debugging "
    "only.";

// Ends inside an open parenthesis: commonInteractionFlags appends "true" or "false" and then
// kMemoryEnabledClosing, which starts with the closing one. For input the result reads 'KEEP THE
// DEFAULT (false) unless you have a specific reason to change it.'
constexpr std::string_view kMemoryEnabledOpening =
    "When true, Quarnel records this step's resolved position on the first run and re-validates it on "
    "later runs — faster and more stable. KEEP THE DEFAULT (";

constexpr std::string_view kMemoryEnabledClosing =
    ") unless you have a specific reason to change it. Memory is most valuable for elements with a stable "
    "position; navigation and tab bar items are the ideal case. Turn it off only for an element that "
    "really moves between runs (a row of a reordering list, an item at a new offset after content loads). "
    "An imprecise tap is fixed with `regionOfInterest`, not by turning memory off.";

// The child types and the one-level limit are told to the model here; the schema asks just for an
// array holding at least one object. An empty array is refused, so a step without a branch leaves
// the key out.
constexpr std::string_view kChildrenDoc =
    "Optional conditional branch. Each child is a normal interaction object that must also set "
    "previousStepCondition: 'previousFailed' children form the recovery branch and run only when this step "
    "fails (this step then soft-fails instead of failing the test, provided the branch passes); "
    "'previousSucceeded' children run only when it succeeds. Two idioms: the state router, a visualAssert "
    "probe whose failure branch runs a sign-in test; and the interrupt, where you keep the blocked step and "
    "add a failure branch that clears the dialog. On a normal run the recovery branch is skipped. A "
    "conditional step that fails with no 'previousFailed' children still fails the test. One level only: "
    "child types are tap, input, visualAssert, scroll, builtIn, delay, waitToLoad, drag and runTest; "
    "userDefined and reuseSteps are composed at the top level.";

// ---- Texts of the steps' "description" member ------------------------------------------

constexpr std::string_view kTapDescriptionDoc =
    "What to tap, with the visible UI text quoted in single quotes or backticks, e.g. \"the 'Sign in' "
    "button\". Anchor on the control's stable label, never its transient current value. Name a value only "
    "when the test itself just typed or produced it; expected values belong in visualAssert.";

// An input step has no `parameters`: its description is the data itself, not a label, and is
// therefore required. The two random markers are explained again in kInputHint; keep both texts
// alike.
constexpr std::string_view kInputDescriptionDoc =
    "The literal text to type into the focused field. Supports the markers '[[random(N)]]' (N random "
    "alphanumerics) and '[[randomDigits(N)]]' (N random digits), and parameter substitution such as "
    "'$year'.";

constexpr std::string_view kVisualAssertDescriptionDoc =
    "A yes/no question about the current screen that quotes the visible text to assert on, e.g. \"Is the "
    "'Order confirmed' banner shown?\", \"Does the cart badge show '3'?\" or \"Is the 'Sign in' button "
    "disabled?\".";

constexpr std::string_view kScrollDescriptionDoc =
    "Optional label for the list or area being scrolled. Quarnel overwrites it with a generated string at "
    "runtime.";

// These rules link the description to parameters.command, but builtInDef declares the description
// as a plain required string. A command that needs no text must still send "description": "",
// because an absent key fails "required" while an empty string passes.
constexpr std::string_view kBuiltInDescriptionDoc =
    "Per-command rules: openApplication must be exactly '{{APP_NAME}}'; hitBackspaceKey takes a positive "
    "integer count such as '5'; terminateApplication and every other command take an empty string.";

constexpr std::string_view kDelayDescriptionDoc = "Optional label. Quarnel fills it from `seconds` at runtime.";

constexpr std::string_view kWaitToLoadDescriptionDoc =
    "Optional human-readable label. Quarnel auto-fills this from `totalSeconds`/`until` at runtime.";

constexpr std::string_view kDragDescriptionDoc = "Optional summary. Quarnel regenerates it from the parameters.";

constexpr std::string_view kRunTestDescriptionDoc =
    "Optional display string. Quarnel regenerates it as \"Run '<test name>' test\".";

constexpr std::string_view kReuseStepsDescriptionDoc =
    "Optional display note. Quarnel regenerates it from the copied steps.";

constexpr std::string_view kUserDefinedDescriptionDoc =
    "Optional display note. Quarnel shows the UDI's own name on the tile.";

// ---- Texts of the parameters -----------------------------------------------------------

constexpr std::string_view kTapRegionDoc =
    "Where to look for the target. Use 'all' (the default): it is right nearly always, because a region "
    "that excludes the target is a guaranteed miss and a too-tight band makes the matcher pick the best "
    "wrong candidate. Quarnel narrows a broad region itself when the screen is dense. Use a narrow region "
    "only when the same text appears more than once on the screen and the whole target lies well inside "
    "the band, more than about 10% from its edges; otherwise take the next larger region or 'all'. "
    "'bottom15'/'bottom33' are only for elements pinned to the very bottom edge (tab bars), never for "
    "sheet, card or list contents.";

// The range 1-10 is repeated as "minimum" and "maximum" in tapDef, where 0 and 11 are refused;
// change both together.
constexpr std::string_view kTapCountDoc =
    "Number of taps in succession, 1-10, each a discrete tap (for steppers). To tap until a value or "
    "condition is reached, use `until` instead.";

constexpr std::string_view kTapUntilDoc =
    "Optional repeat-until condition, a yes/no question: Quarnel taps (tapCount taps per round), waits for "
    "the screen to settle and asks the question again, until it holds or a cap is reached. For numeric "
    "targets prefer reach-or-exceed phrasing (\"at least 200\"), e.g. \"Does the quantity show at least "
    "200?\". Omit it for a normal tap.";

constexpr std::string_view kScrollRegionDoc = "Where to perform the scroll gesture.";

constexpr std::string_view kScrollUntilDoc =
    "REQUIRED. A yes/no visual question that becomes true once the scroll has done its job; without it the "
    "scroll falls back to a fixed maximum of attempts. Four forms: target-driven (\"Is the 'Privacy' row "
    "visible?\"); inventory-counted (\"Is the 11th card visible?\"); item-scan (\"Have the 'Milk', 'Eggs' "
    "and 'Bread' items, as text or image, each been seen while scrolling through the list?\"); and, as a "
    "last resort, a fixed count phrased as a condition (\"Has the list been scrolled 3 times?\"), which "
    "cannot be validated from a screenshot and runs to the maximum. A multi-wheel surface such as a date "
    "picker is one scroll with the combined end state as the condition (\"Does the picker show 'March 14 "
    "2025'?\"), never one scroll per wheel.";

constexpr std::string_view kCommandDoc =
    "terminateApplication kills the app; openApplication launches it (description '{{APP_NAME}}'); goHome "
    "shows the home screen; goBack is Android-only; hitReturnKey and tapToDismiss are keyboard and dismiss "
    "helpers; clearText empties the focused field; hitBackspaceKey deletes backwards from the cursor, and "
    "only when focus stayed in the field. There is no command that wipes app state.";

constexpr std::string_view kDelaySecondsDoc =
    "Number of seconds to pause unconditionally. Field is 'seconds', NOT 'totalSeconds' (which belongs to "
    "waitToLoad).";

// The cap is also the "maximum" in waitToLoadDef, which is inclusive: 600 passes, 601 doesn't.
constexpr std::string_view kTotalSecondsDoc =
    "Maximum time to wait, in seconds, capped at 600. The field is 'totalSeconds', NOT 'seconds' (which "
    "belongs to delay). Keep it realistic: a long wait freezes the run's progress feedback when the "
    "condition never comes true.";

constexpr std::string_view kWaitUntilDoc =
    "Optional yes/no condition phrased as a visual question (\"Is the 'Orders' list shown?\"). When "
    "omitted, Quarnel waits for the generic splash or skeleton screen to disappear.";

constexpr std::string_view kDragModeDoc =
    "'auto' = describe what/to/from in plain English (AI detects). 'hardcoded' = supply explicit normalized "
    "{x,y} for both endpoints.";

constexpr std::string_view kDragWhatDoc =
    "REQUIRED. The draggable handle: a sheet grabber, a slider thumb, a drawer pull-tab or a reorder grip. "
    "In auto mode the AI locates it; in hardcoded mode it is the tile's display label.";

constexpr std::string_view kDragFromDoc =
    "Optional start. In hardcoded mode a normalized point; in auto mode a free-text hint, only when `what` "
    "does not imply the start. Omit it in auto mode to let the AI infer it.";

constexpr std::string_view kDragFromTextDoc = "(auto) Free-text start hint, e.g. 'center of map'.";

constexpr std::string_view kDragToDoc =
    "REQUIRED. The destination: in hardcoded mode a normalized point; in auto mode free text giving "
    "direction and extent. A drag without `to` produces no motion.";

constexpr std::string_view kDragToTextDoc =
    "(auto) Free-text destination with direction and extent, e.g. 'up to the top of the screen'.";

constexpr std::string_view kDragUntilDoc =
    "Optional iterative stop condition for auto mode, a yes/no question: the executor drags toward `to` in "
    "steps and asks the question between steps, stopping early when it holds.";

constexpr std::string_view kDragDurationDoc =
    "Gesture duration in seconds: slower for fragile gestures, faster for slider thumbs.";

constexpr std::string_view kDragRegionDoc =
    "Region searched for the handle in auto mode; 'content' by default. Err wide: narrow only when the "
    "handle always lives in one band (a sheet grabber pinned to the top, a tab bar), and with generous "
    "margin, because a region that excludes the handle is a guaranteed miss while a broad one only risks a "
    "rare false match. When unsure keep 'content' or use 'all'.";

constexpr std::string_view kUdiNameDoc =
    "Name of an existing user-defined interaction (UDI), as the describe_project tool lists them. Authoring "
    "a UDI inline is not supported; the extract_udi tool makes one from existing test steps.";

// ---- Hints of the individually authored step types -------------------------------------

constexpr std::string_view kTapHint =
    "Tap an element named by a noun phrase, e.g. \"the 'Continue' button\". Anchor on its stable label, "
    "never its current value. Single, double and triple taps go through parameters.tapCount (1, 2, 3); "
    "parameters.until repeats the tap for steppers until a condition holds.";

constexpr std::string_view kInputHint =
    "Type into the focused field. The description is the literal, concrete text to type; turning a value "
    "into a parameter is a user action in the editor. '[[random(N)]]' and '[[randomDigits(N)]]' make unique "
    "values. Typing replaces the field's existing real text, which is cleared automatically, so no "
    "clearText step is needed. Consecutive keyboard steps (input, hitBackspaceKey, clearText, hitReturnKey) "
    "continue the same edit at the cursor.";

constexpr std::string_view kVisualAssertHint =
    "Assert a binary, visually verifiable statement about the current screen. Use it to anchor progress "
    "checkpoints and to capture in-app boundary states (an empty cart, a disabled button, an error "
    "banner).";

constexpr std::string_view kScrollHint =
    "Scroll a region until a stop condition holds. Scroll is for lists, feeds, grids, page surfaces and "
    "picker wheels; drag is for handles. Express the stop as parameters.until. Direction and speed are "
    "never given: Quarnel always chooses them adaptively. A multi-wheel surface (a date picker) is one "
    "scroll.";

constexpr std::string_view kBuiltInHint =
    "Keyboard helpers (hitReturnKey, clearText, hitBackspaceKey, tapToDismiss), the app lifecycle "
    "(terminateApplication, openApplication) and navigation (goHome, goBack, openUrl). An input step clears "
    "a filled field itself; clearText only empties a field without typing. hitBackspaceKey edits from the "
    "cursor, and a following input continues there. Self-authored tests stay inside the app: do not "
    "propose goHome, terminateApplication or openUrl.";

constexpr std::string_view kDelayHint =
    "A fixed, unconditional wait. Use it sparingly: prefer waitToLoad or a scroll condition, which wait "
    "only as long as needed.";

constexpr std::string_view kWaitToLoadHint =
    "Wait for a screen to finish loading: give `until` as the loaded-state question, or leave it out to "
    "wait for the generic splash or skeleton screen to disappear.";

// Repeats facts that dragDef holds as data: the three required parameters, the 0.5 default of
// `duration` and the 'content' region. A new default means editing both. The scroll fields it
// rules out are refused by the schema as well, because parametersObject closes the object.
constexpr std::string_view kDragHint =
    "Drag a handle by direct manipulation: sheet handles, slider thumbs, drawer tabs, reorderable rows, map "
    "pans, picker thumbs; not content that scrolls (use scroll). parameters.mode, parameters.what and "
    "parameters.to are mandatory; a drag without `to` produces no motion. Optional: from, until, duration "
    "(default 0.5 s) and regionOfInterest (default 'content'). Never the scroll fields direction, speed or "
    "totalSeconds.";

// ---- Building blocks --------------------------------------------------------------------

// Every interaction definition: "type" fixed to one name, the step's "description" text and
// "previousStepCondition", then the type's parameters and extra members. Extra properties
// replace members of the same key.
Json envelope(InteractionType type, std::string_view descriptionDoc, bool descriptionRequired,
              std::optional<Json> parameters = std::nullopt, const std::vector<std::string>& extraRequired = {},
              const Json& extraProperties = Json::object()) {
  // The "const" on `type` keeps the oneOf in argumentProperties unambiguous. oneOf wants exactly
  // one matching branch, and no two definitions name the same type, so a step with "type": "delay"
  // can satisfy the delay branch alone.
  Json properties = {
      {"type", {{"const", nameOf(type)}}},
      {"description", stringSchema(descriptionDoc)},
      {"previousStepCondition",
       described({{"type", "string"}, {"enum", enumNames<PreviousStepCondition>()}}, kPreviousStepConditionDoc)},
  };
  // Types without parameters (input, visualAssert, runTest, reuseSteps, userDefined) get no such
  // key, so additionalProperties:false refuses a step of theirs that carries `parameters`.
  if (parameters) properties["parameters"] = std::move(*parameters);
  // Has to come after the common members and `parameters`: operator[] assigns, so the later write
  // wins and the extras take precedence. The argument must be an object, since its keys become
  // property names; the default empty object adds nothing.
  for (const auto& [key, value] : extraProperties.items()) properties[key] = value;

  // `type` is listed for all callers, because "const" checks a member that is present but doesn't
  // demand it. Tap ends up with ["type", "description"], delay with ["type"] and reuseSteps with
  // ["type", "fromStep"]. A name from extraRequired needs an entry in the properties too, or no
  // step could satisfy both this list and additionalProperties:false.
  Json required = Json::array();
  required.push_back("type");
  if (descriptionRequired) required.push_back("description");
  for (const auto& key : extraRequired) required.push_back(key);

  return {{"type", "object"}, {"additionalProperties", false}, {"required", std::move(required)},
          {"properties", std::move(properties)}};
}

// The flags of the types that search the screen for their target.
Json commonInteractionFlags(bool memoryDefault) {
  // The sentence and the "default" keyword take their value from the same argument, so the two
  // can't disagree.
  std::string memoryDoc(kMemoryEnabledOpening);
  memoryDoc += memoryDefault ? "true" : "false";
  memoryDoc += kMemoryEnabledClosing;
  // A map of property names to schemas, not a schema itself: envelope merges it beside `type` and
  // `description`, so the flags sit on the step and not under `parameters`.
  return {
      {"aiSegmentationMode",
       described({{"type", "string"},
                  {"enum", enumNames<AISegmentationMode>()},
                  {"default", nameOf(AISegmentationMode::none)}},
                 kAiSegmentationModeDoc)},
      {"memoryEnabled", described({{"type", "boolean"}, {"default", memoryDefault}}, memoryDoc)},
  };
}

// The enum entries and the default both go through rawValue, so their spelling matches. The caller
// picks the default because drag starts from `content`, while tap and scroll start from `all`.
Json regionSchema(RegionOfInterest defaultRegion, std::string_view description) {
  return described({{"type", "string"}, {"enum", enumNames<RegionOfInterest>()}, {"default", nameOf(defaultRegion)}},
                   description);
}

// Both coordinates are required and the bounds are inclusive: {"x": 0, "y": 1} fits, while a pixel
// value such as 200 doesn't.
Json pointSchema() {
  return {{"type", "object"},
          {"additionalProperties", false},
          {"required", {"x", "y"}},
          {"properties",
           {{"x", described({{"type", "number"}, {"minimum", 0}, {"maximum", 1}}, "Normalized x in [0,1].")},
            {"y", described({{"type", "number"}, {"minimum", 0}, {"maximum", 1}}, "Normalized y in [0,1].")}}}};
}

Json tapDef() {
  Json parameters = parametersObject({
      {"regionOfInterest", regionSchema(RegionOfInterest::all, kTapRegionDoc)},
      {"tapCount", described({{"type", "integer"}, {"minimum", 1}, {"maximum", 10}, {"default", 1}}, kTapCountDoc)},
      {"until", stringSchema(kTapUntilDoc)},
  });
  return envelope(InteractionType::tap, kTapDescriptionDoc, true, std::move(parameters), {},
                  commonInteractionFlags(true));
}

Json inputDef() {
  // The empty {} fills the place of extraRequired so that the flags reach extraProperties. Memory
  // starts off here, whereas tap, visualAssert and scroll start with it on.
  return envelope(InteractionType::input, kInputDescriptionDoc, true, std::nullopt, {}, commonInteractionFlags(false));
}

Json visualAssertDef() {
  return envelope(InteractionType::visualAssert, kVisualAssertDescriptionDoc, true, std::nullopt, {},
                  commonInteractionFlags(true));
}

Json scrollDef() {
  // A `parameters` object that gives a region but no `until` is refused. Direction and speed
  // aren't declared, so setting them is refused too, in line with kScrollHint.
  Json parameters = parametersObject(
      {
          {"regionOfInterest", regionSchema(RegionOfInterest::all, kScrollRegionDoc)},
          {"until", stringSchema(kScrollUntilDoc)},
      },
      {"until"});
  return envelope(InteractionType::scroll, kScrollDescriptionDoc, false, std::move(parameters), {},
                  commonInteractionFlags(true));
}

Json builtInDef() {
  Json parameters = parametersObject(
      {{"command", described({{"type", "string"}, {"enum", enumNames<BuiltInCommand>()}}, kCommandDoc)}}, {"command"});
  // With extraProperties left at its default, the step accepts neither aiSegmentationMode nor
  // memoryEnabled; the same holds for delay, waitToLoad and drag.
  return envelope(InteractionType::builtIn, kBuiltInDescriptionDoc, true, std::move(parameters));
}

Json delayDef() {
  // `seconds` may be 0 or a fraction and has no upper bound. A mix-up with waitToLoad is caught
  // twice: {"totalSeconds": 5} lacks the required key and brings an undeclared one.
  Json parameters =
      parametersObject({{"seconds", described({{"type", "number"}, {"minimum", 0}}, kDelaySecondsDoc)}}, {"seconds"});
  return envelope(InteractionType::delay, kDelayDescriptionDoc, false, std::move(parameters));
}

Json waitToLoadDef() {
  // `totalSeconds` is required even when `until` is given, as it bounds the wait; `until` may be
  // missing, since kWaitUntilDoc gives a wait without it a meaning of its own.
  Json parameters = parametersObject(
      {
          {"totalSeconds", described({{"type", "number"}, {"minimum", 0}, {"maximum", 600}}, kTotalSecondsDoc)},
          {"until", stringSchema(kWaitUntilDoc)},
      },
      {"totalSeconds"});
  return envelope(InteractionType::waitToLoad, kWaitToLoadDescriptionDoc, false, std::move(parameters));
}

Json dragDef() {
  // `from` and `to` take a point object or a text. The branches have different JSON types, so a
  // value can't match both, which oneOf would refuse; a bare number matches neither. The schema
  // accepts either form in either mode, and the descriptions say which one goes with 'auto' and
  // which with 'hardcoded'.
  Json parameters = parametersObject(
      {
          {"mode", described({{"type", "string"}, {"enum", enumNames<DragMode>()}}, kDragModeDoc)},
          {"what", stringSchema(kDragWhatDoc)},
          {"from", described({{"oneOf", {pointSchema(), stringSchema(kDragFromTextDoc)}}}, kDragFromDoc)},
          {"to", described({{"oneOf", {pointSchema(), stringSchema(kDragToTextDoc)}}}, kDragToDoc)},
          {"until", stringSchema(kDragUntilDoc)},
          {"duration", described({{"type", "number"}, {"minimum", 0}, {"default", 0.5}}, kDragDurationDoc)},
          {"regionOfInterest", regionSchema(RegionOfInterest::content, kDragRegionDoc)},
      },
      {"mode", "what", "to"});
  return envelope(InteractionType::drag, kDragDescriptionDoc, false, std::move(parameters));
}

Json runTestDef() {
  // The references sit directly on the step, not under `parameters`. Either one can identify the
  // test, so neither is in "required": listing both would refuse a step that gives just one.
  Json extra = {
      {"referencedTestId", stringSchema("UUID of the existing test to run. Use this OR referencedTestName.")},
      {"referencedTestName",
       stringSchema("Display name of the referenced test. Required if referencedTestId is omitted.")},
  };
  return envelope(InteractionType::runTest, kRunTestDescriptionDoc, false, std::nullopt, {}, extra);
}

Json reuseStepsDef() {
  // Indices start at 0 and the range includes both ends: fromStep 2 with toStep 4 stands for the
  // three steps 2, 3 and 4, and fromStep 2 alone for that single step. That is why `fromStep` is
  // required and `toStep` isn't.
  Json extra = {
      {"referencedTestId",
       stringSchema("UUID of the source test to clone steps from. Use this OR referencedTestName.")},
      {"referencedTestName",
       stringSchema("Name of the source test to clone steps from (see describe_project for names + per-step lists).")},
      {"fromStep", described({{"type", "integer"}, {"minimum", 0}},
                             "0-based index of the FIRST step to clone, matching the source test's step order in "
                             "describe_project.")},
      {"toStep", described({{"type", "integer"}, {"minimum", 0}},
                           "0-based index of the LAST step to clone (inclusive). Omit to clone the single step at "
                           "fromStep.")},
  };
  return envelope(InteractionType::reuseSteps, kReuseStepsDescriptionDoc, false, std::nullopt, {"fromStep"}, extra);
}

Json userDefinedDef() {
  return envelope(InteractionType::userDefined, kUserDefinedDescriptionDoc, false, std::nullopt, {"udiName"},
                  {{"udiName", stringSchema(kUdiNameDoc)}});
}

// A child may be any object here; what it may hold is the validator's to check.
Json withConditionalChildren(Json definition) {
  // The iterator points into `definition`, this function's own copy, so the write below lands in
  // the value that is returned. A definition without an object under "properties" comes back
  // unchanged; find also gives end() when the value isn't an object at all.
  auto properties = definition.find("properties");
  if (properties == definition.end() || !properties->is_object()) return definition;
  (*properties)["children"] =
      described({{"type", "array"}, {"minItems", 1}, {"items", {{"type", "object"}}}}, kChildrenDoc);
  return definition;
}

// The step types an agent composes directly; tap, input, scroll and drag come from
// exploration and are not accepted at the top level.
Json compositionInteractionDefs() {
  Json definitions = Json::array();
  // Elements of a braced list are const, so `auto` copies the definition and the move then spends
  // that copy. A type added here becomes valid at the top level, so kInteractionsDoc has to
  // mention it as well.
  for (auto definition :
       {visualAssertDef(), builtInDef(), delayDef(), waitToLoadDef(), runTestDef(), reuseStepsDef(), userDefinedDef()})
    definitions.push_back(withConditionalChildren(std::move(definition)));
  return definitions;
}

// An argument missing from this map is refused by the additionalProperties:false in build().
// Conditions between arguments, such as passing simulatorUDID along with buildFirst:false, are in
// the descriptions, since the keywords used here look at one argument at a time.
Json argumentProperties() {
  return {
      {"projectName", stringSchema("Project name as it should appear in Quarnel's project list.")},
      {"testName", stringSchema("Test name (a single test is created per call).")},
      {"testDescription", stringSchema("Optional human-readable description of the test.")},
      {"testIndex",
       described({{"type", "integer"}, {"default", 0}}, "Position of the test in the project. Defaults to 0.")},
      {"version", {{"type", "string"}, {"default", "1.0"}}},
      {"targetPlatform", described({{"type", "string"},
                                    {"enum", enumNames<AgentTargetPlatform>()},
                                    {"default", nameOf(AgentTargetPlatform::iOS)}},
                                   "Mobile platform under test.")},
      {"iosProjectPath", stringSchema(kIosProjectPathDoc)},
      {"bundleIdentifier", described({{"type", "string"}, {"pattern", kReverseDnsPattern}}, kBundleIdentifierDoc)},
      {"androidProjectPath", stringSchema(kAndroidProjectPathDoc)},
      {"applicationId", described({{"type", "string"}, {"pattern", kReverseDnsPattern}}, kApplicationIdDoc)},
      {"autoRun", described({{"type", "boolean"}, {"default", true}}, kAutoRunDoc)},
      {"buildFirst", described({{"type", "boolean"}}, kBuildFirstDoc)},
      {"simulatorUDID", described({{"type", "string"}, {"pattern", kUdidPattern}}, kSimulatorUdidDoc)},
      {"suiteName", stringSchema("Optional suite to file the test under. Omit to use the default 'Agent' suite for "
                                 "agent-authored tests.")},
      // The agent chooses only between strict and whole-test healing; per-step healing is the
      // application's own setting.
      {"selfHealingMode",
       described({{"type", "string"}, {"enum", {"off", "fullTest"}}, {"default", "off"}}, kSelfHealingModeDoc)},
      {"interactions",
       described({{"type", "array"}, {"minItems", 3}, {"items", {{"oneOf", compositionInteractionDefs()}}}},
                 kInteractionsDoc)},
  };
}

}  // namespace

SchemaNode InputSchemaBuilder::build() {
  // `bundleIdentifier` and `applicationId` can't join this "required" list: they belong to one
  // platform each, so listing either would refuse calls for the other platform that rightly leave
  // it out.
  Json schema = {
      {"$schema", "https://json-schema.org/draft/2020-12/schema"},
      {"type", "object"},
      {"required", {"projectName", "testName", "interactions"}},
      {"additionalProperties", false},
      {"properties", argumentProperties()},
  };
  // toNode takes the value apart as a map, so the root must be a JSON object, which the braced
  // pairs above make it.
  return toNode(schema);
}

// The definitions go out without withConditionalChildren, so `children` isn't an accepted key in
// them. tap, input, scroll and drag are described here although build() leaves them out of the
// top-level oneOf.
std::vector<IndividualInteractionDescriptor> InputSchemaBuilder::individualInteractionDescriptors() {
  std::vector<IndividualInteractionDescriptor> descriptors;
  // Pass the same type that the definition's own function gives to envelope: `type` becomes the
  // descriptor's name while the definition carries its own "const", and nothing here compares the
  // two. The order of the calls is the order of the returned vector.
  auto add = [&](InteractionType type, std::string_view hint, const Json& definition) {
    descriptors.emplace_back(nameOf(type), std::string(hint), toNode(definition));
  };
  add(InteractionType::tap, kTapHint, tapDef());
  add(InteractionType::input, kInputHint, inputDef());
  add(InteractionType::visualAssert, kVisualAssertHint, visualAssertDef());
  add(InteractionType::scroll, kScrollHint, scrollDef());
  add(InteractionType::builtIn, kBuiltInHint, builtInDef());
  add(InteractionType::delay, kDelayHint, delayDef());
  add(InteractionType::waitToLoad, kWaitToLoadHint, waitToLoadDef());
  add(InteractionType::drag, kDragHint, dragDef());
  return descriptors;
}

}  // namespace quarnel::core
