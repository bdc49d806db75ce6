// The validator's walk and its rules for the file, each test, the shape of a step list, the
// composition-only rule and conditional branches.
#include "core/test_validator.hpp"

#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/testing/validator_testing.hpp"

namespace quarnel::core {
namespace {

using namespace validator_testing;
using Findings = std::vector<std::string>;

// The members every file must have, plus `extra` (",\"targetPlatform\": ..." and the like).
std::string bareHeader(std::string_view extra = "") {
  // Returns members without the enclosing braces, so `extra` has to begin with a comma and the
  // caller adds the braces and the tests. No platform field is included, hence an unextended
  // header fails both iOS requirements.
  return R"("version": "1.0", "projectName": "Shop", "createdAt": "2026-01-02T03:04:05Z")" + std::string(extra);
}

// Takes the full route from JSON text through decoding to the validator, for cases that need
// control over the whole file. Each finding is reduced to severity, code and path; messages are
// covered separately in MessagesAndSuggestions.
Findings validateText(std::string_view json) { return findings(TestValidator::validate(decodeFile(json))); }

// Just the bookends with nothing between them, which passes every step rule. Tests of file and
// test rules use it so that no step finding gets mixed into what they expect.
const std::string kValidSteps = bookended("");

// Each row changes the header and keeps the steps valid, so every finding comes from the platform
// fields. Whole lists are compared, which means a surplus finding, a missing one or a changed
// order fails the row.
TEST(FileRules, PlatformFields) {
  struct Case {
    const char* header;
    Findings want;
  };
  // The five findings the platform rules can give. The mismatch warning names androidProjectPath
  // even in the rows that set just applicationId, as there is one warning for both fields.
  const std::string f1 = "error missingRequiredField iosProjectPath";
  const std::string f2 = "error missingRequiredField bundleIdentifier";
  const std::string f3 = "warning platformFieldMismatch androidProjectPath";
  const std::string f4 = "error missingRequiredField androidProjectPath";
  const std::string f5 = "error missingRequiredField applicationId";
  // The first row has no platform field and fails both iOS requirements. With buildFirst false the
  // project path is waived but the identifier is not, so one finding is left; null acts like a
  // missing value and keeps the path required. "Android" with a capital is judged as iOS, so its
  // two Android fields fulfil nothing and add the mismatch warning: three findings. An empty
  // applicationId still counts as present on iOS, yet as missing on Android.
  for (const auto& [header, want] : std::vector<Case>{
           {"", {f1, f2}},
           {R"(, "iosProjectPath": "", "bundleIdentifier": "")", {f1, f2}},
           {R"(, "buildFirst": true, "bundleIdentifier": "com.example.shop")", {f1}},
           {R"(, "buildFirst": false)", {f2}},
           {R"(, "buildFirst": false, "bundleIdentifier": "com.apple.Maps")", {}},
           {R"(, "buildFirst": null, "bundleIdentifier": "com.example.shop")", {f1}},
           {R"(, "targetPlatform": "iOS", "iosProjectPath": "/src", "bundleIdentifier": "a.b", "applicationId": "")",
            {f3}},
           {R"(, "iosProjectPath": "/src", "bundleIdentifier": "a.b", "androidProjectPath": "/a", "applicationId": "a")",
            {f3}},
           // Only the exact raw name selects Android; the iOS rules apply to anything else.
           {R"(, "targetPlatform": "Android", "androidProjectPath": "/a", "applicationId": "a.b")", {f1, f2, f3}},
           {R"(, "targetPlatform": "ios", "iosProjectPath": "/src", "bundleIdentifier": "a.b")", {}},
           {R"(, "targetPlatform": "windows", "iosProjectPath": "/src", "bundleIdentifier": "a.b")", {}},
           {R"(, "targetPlatform": "android")", {f4, f5}},
           {R"(, "targetPlatform": "android", "androidProjectPath": "", "applicationId": "")", {f4, f5}},
           {R"(, "targetPlatform": "android", "buildFirst": false)", {f5}},
           {R"(, "targetPlatform": "android", "buildFirst": false, "applicationId": "com.android.chrome")", {}},
           // iOS fields on an Android target are neither required nor reported.
           {R"(, "targetPlatform": "android", "androidProjectPath": "/a", "applicationId": "a.b",
                 "iosProjectPath": "/src", "bundleIdentifier": "")",
            {}},
       }) {
    // Prints the row's header next to a failure. As the check below is an EXPECT, the remaining
    // rows still run.
    SCOPED_TRACE(header);
    EXPECT_EQ(findings(TestValidator::validate(fileWithSteps(kValidSteps, "", bareHeader(header)))), want);
  }
}

TEST(FileRules, NoTestsEndsTheWalkAfterThePlatformFields) {
  // The platform findings come first and survive the early end of the walk over the tests.
  EXPECT_EQ(validateText("{" + bareHeader() + R"(, "tests": []})"),
            (Findings{"error missingRequiredField iosProjectPath", "error missingRequiredField bundleIdentifier",
                      "error missingTests tests"}));
  // With a complete iOS header the empty list is the sole problem, which shows that the
  // missingTests finding does not depend on the other two.
  EXPECT_EQ(validateText("{" + iosHeader() + R"(, "tests": []})"), Findings{"error missingTests tests"});
}

// Pastes its arguments into JSON text without escaping, so a name must not contain quotes or
// backslashes. `steps` has to be a complete array, and `extra` has to start with a comma because
// it follows the last member.
std::string testJson(std::string_view name, std::int64_t index, std::string_view steps, std::string_view extra = "") {
  return R"({"name": ")" + std::string(name) + R"(", "index": )" + std::to_string(index) + R"(, "interactions": )" +
         std::string(steps) + std::string(extra) + "}";
}

TEST(TestRules, DuplicateIndexesAndSelfHealingMode) {
  // A valid branching test: one runTest step with a recovery child that has a condition and a
  // known command. What it yields in the rows below therefore comes from the self-healing mode
  // alone.
  const std::string branching = bookended(
      R"({"type": "runTest", "description": "", "referencedTestName": "Log in",
          "children": [{"type": "builtIn", "description": "", "parameters": {"command": "tapToDismiss"},
                        "previousStepCondition": "previousFailed"}]})");
  // The same step with an empty children list, to show that the mere presence of the member does
  // not make a test branching.
  const std::string emptyBranch =
      bookended(R"({"type": "runTest", "description": "", "referencedTestName": "Log in", "children": []})");
  struct Case {
    std::string tests;
    Findings want;
  };
  // Both findings have the same path but differ in severity and code: a value outside the
  // permitted set is an error, a branching test without healing is a warning.
  const std::string t3 = "error invalidEnumValue tests[0].selfHealingMode";
  const std::string t4 = "warning invalidConditionalStructure tests[0].selfHealingMode";
  // Indexes 1, 1, 1 warn on the second and third tests; 1, 2, 1 warns on the third, so duplicates
  // need not be neighbours. Of the mode values "off" and "fullTest" pass, while a different case
  // or an empty string is refused. The branching steps give the warning when the mode is absent or
  // "off", and with "perStep" just the error, as the two checks exclude each other.
  for (const auto& [tests, want] : std::vector<Case>{
           {testJson("A", 1, kValidSteps) + "," + testJson("B", 1, kValidSteps) + "," + testJson("C", 1, kValidSteps),
            {"warning duplicateTestIndex tests[1].index", "warning duplicateTestIndex tests[2].index"}},
           {testJson("A", 1, kValidSteps) + "," + testJson("B", 2, kValidSteps) + "," + testJson("C", 1, kValidSteps),
            {"warning duplicateTestIndex tests[2].index"}},
           {testJson("A", 0, kValidSteps, R"(, "selfHealingMode": "off")"), {}},
           {testJson("A", 0, kValidSteps, R"(, "selfHealingMode": "fullTest")"), {}},
           {testJson("A", 0, kValidSteps, R"(, "selfHealingMode": "perStep")"), {t3}},
           {testJson("A", 0, kValidSteps, R"(, "selfHealingMode": "FullTest")"), {t3}},
           {testJson("A", 0, kValidSteps, R"(, "selfHealingMode": "")"), {t3}},
           {testJson("A", 0, branching), {t4}},
           {testJson("A", 0, branching, R"(, "selfHealingMode": "off")"), {t4}},
           {testJson("A", 0, branching, R"(, "selfHealingMode": "fullTest")"), {}},
           {testJson("A", 0, branching, R"(, "selfHealingMode": "perStep")"), {t3}},
           {testJson("A", 0, emptyBranch), {}},
           // A test without steps still has its mode checked.
           {testJson("A", 0, "[]", R"(, "selfHealingMode": "always")"),
            {"error emptyInteractionsArray tests[0].interactions", t3}},
       }) {
    SCOPED_TRACE(tests);
    // The row's text is placed between the array brackets, so a row may hold several tests joined
    // by commas.
    EXPECT_EQ(validateText("{" + iosHeader() + R"(, "tests": [)" + tests + "]}"), want);
  }
}

TEST(StepListRules, BookendsOfATest) {
  // The text is deliberately unquoted, so this step breaks a per-step rule in addition to the
  // composition and bookend rules.
  const std::string tapPay = R"({"type": "tap", "description": "Pay"})";
  // A filler step that breaks no rule of its own and is not concrete, so the findings of its rows
  // are about position alone.
  const std::string delay = R"({"type": "delay", "description": "", "parameters": {"seconds": 1}})";
  // Differs from the placeholder by one trailing space, enough to fail an exact comparison.
  const std::string openWithSpace =
      R"({"type": "builtIn", "description": "{{APP_NAME}} ", "parameters": {"command": "openApplication"}})";
  // The next two differ in where the capitals are: a type is read leniently and passes, whereas a
  // command has to match exactly and does not.
  const std::string openCapitalType =
      R"({"type": "BUILTIN", "description": "{{APP_NAME}}", "parameters": {"command": "openApplication"}})";
  const std::string openCapitalCommand =
      R"({"type": "builtIn", "description": "{{APP_NAME}}", "parameters": {"command": "OpenApplication"}})";
  // A valid builtIn step with a different command, proving that the closing rule asks for
  // terminateApplication and not for just any builtIn step.
  const std::string goHome = R"({"type": "builtIn", "description": "", "parameters": {"command": "goHome"}})";
  // Holds the right command under the wrong type. Its description is quoted, so no text finding
  // hides the two that matter.
  const std::string terminateAsTap =
      R"({"type": "tap", "description": "'x'", "parameters": {"command": "terminateApplication"}})";
  const std::string terminate(kTerminate), open(kOpen);
  // Joins the steps as they are, without adding bookends, because these rows need control over the
  // first, second and last positions.
  auto list = [](std::vector<std::string> steps) {
    std::string out = "[";
    for (std::size_t i = 0; i < steps.size(); ++i) out += (i ? ", " : "") + steps[i];
    return out + "]";
  };
  struct Case {
    std::string steps;
    Findings want;
  };
  // A lone terminate step passes, being first and last at once, with no second step to judge. A
  // lone tap collects four findings: both bookend errors at index 0, then the composition rule,
  // then its unquoted text. With terminate and open, the step at index 1 is a proper second step
  // but also the last, so one error remains. The trailing space is listed twice, once by the list
  // rule and once by the step's own rules. Swapping the opening pair gives two errors, while the
  // closing step is still right.
  for (const auto& [steps, want] : std::vector<Case>{
           {"[]", {"error emptyInteractionsArray tests[0].interactions"}},
           {list({terminate}), {}},
           {list({tapPay}),
            {"error missingFirstInteraction tests[0].interactions[0]",
             "error missingLastInteraction tests[0].interactions[0]", "error compositionOnly tests[0].interactions[0].type",
             "error missingQuotedUiText tests[0].interactions[0].description"}},
           {list({terminate, open}), {"error missingLastInteraction tests[0].interactions[1]"}},
           {list({terminate, openWithSpace, terminate}),
            {"error wrongAppNamePlaceholder tests[0].interactions[1].description",
             "error wrongAppNamePlaceholder tests[0].interactions[1].description"}},
           {list({terminate, openCapitalType, terminate}), {}},
           {list({terminate, openCapitalCommand, terminate}),
            {"error missingSecondInteraction tests[0].interactions[1]",
             "error invalidEnumValue tests[0].interactions[1].parameters.command"}},
           {list({terminate, delay, open, terminate}), {"error missingSecondInteraction tests[0].interactions[1]"}},
           {list({terminate, open, delay, goHome}), {"error missingLastInteraction tests[0].interactions[3]"}},
           {list({terminateAsTap, open, terminate}),
            {"error missingFirstInteraction tests[0].interactions[0]",
             "error compositionOnly tests[0].interactions[0].type"}},
           {list({open, terminate, terminate}),
            {"error missingFirstInteraction tests[0].interactions[0]",
             "error missingSecondInteraction tests[0].interactions[1]"}},
       }) {
    SCOPED_TRACE(steps);
    EXPECT_EQ(findings(TestValidator::validate(fileWithSteps(steps))), want);
  }
}

// Every step is wrapped in valid bookends, so the findings belong to the step under test and sit
// at index 2, behind terminate and open.
TEST(CompositionRule, ConcreteStepsAreRefusedAtTheTopLevelOnly) {
  struct Case {
    const char* step;
    Findings want;
  };
  const std::string p = "tests[0].interactions[2]";
  // "Tap" and "KeyboardInput" show that the type is read leniently before it is looked up among
  // the concrete ones. The first four rows satisfy their own step rules and so give one finding
  // each. visualAssert and userDefined are accepted. The last row, an input without text, gives
  // two findings in order, since the composition rule does not end the checks.
  for (const auto& [step, want] : std::vector<Case>{
           {R"({"type": "Tap", "description": "'Pay'"})", {"error compositionOnly " + p + ".type"}},
           {R"({"type": "KeyboardInput", "description": "42"})", {"error compositionOnly " + p + ".type"}},
           {R"({"type": "scroll", "description": ""})", {"error compositionOnly " + p + ".type"}},
           {R"({"type": "drag", "description": "", "parameters": {"mode": "auto", "to": "Bin"}})",
            {"error compositionOnly " + p + ".type"}},
           {R"({"type": "visualAssert", "description": "'Paid'"})", {}},
           {R"({"type": "userDefined", "description": "", "udiName": "Accept cookies"})", {}},
           // The per-step rules still run after the composition rule.
           {R"({"type": "input", "description": ""})",
            {"error compositionOnly " + p + ".type", "error emptyInputText " + p + ".description"}},
       }) {
    SCOPED_TRACE(step);
    EXPECT_EQ(findings(TestValidator::validate(fileWithSteps(bookended(step)))), want);
  }
}

TEST(BranchRules, ConditionsAndChildren) {
  // The step under test follows the two opening bookends, hence index 2; its first child is at
  // `c0`.
  const std::string p = "tests[0].interactions[2]";
  const std::string c0 = p + ".children[0]";
  struct Case {
    std::string step;
    Findings want;
  };
  // The first three rows put a condition on a top-level step: previousFailed is an error,
  // previousSucceeded a warning, and a capitalized spelling an unknown value even beside an empty
  // children list. The others test children. A child without a condition yields that finding and,
  // if it has children itself, the nesting one before it; its bad type goes unreported. An unknown
  // condition such as "onFailure" does not stop the checks, so that row gives four findings. In
  // the last row the quoted tap passes, and children 0, 2 and 3 give one finding each.
  for (const auto& [step, want] : std::vector<Case>{
           {R"({"type": "delay", "description": "", "parameters": {"seconds": 1},
                "previousStepCondition": "previousFailed"})",
            {"error invalidConditionalStructure " + p + ".previousStepCondition"}},
           {R"({"type": "delay", "description": "", "parameters": {"seconds": 1},
                "previousStepCondition": "previousSucceeded"})",
            {"warning invalidConditionalStructure " + p + ".previousStepCondition"}},
           {R"({"type": "delay", "description": "", "parameters": {"seconds": 1},
                "previousStepCondition": "PreviousFailed", "children": []})",
            {"error invalidEnumValue " + p + ".previousStepCondition"}},
           // A child with children is reported once; its own children are never walked.
           {R"({"type": "runTest", "description": "", "referencedTestName": "Pay", "children": [
                 {"type": "delay", "description": "", "parameters": {"seconds": 1},
                  "previousStepCondition": "previousFailed",
                  "children": [{"type": "bogus", "description": "",
                                "children": [{"type": "bogus", "description": ""}]}]}]})",
            {"error invalidConditionalStructure " + c0 + ".children"}},
           // Without a condition nothing else about the child is looked at.
           {R"({"type": "runTest", "description": "", "referencedTestName": "Pay", "children": [
                 {"type": "userDefined", "description": ""}]})",
            {"error invalidConditionalStructure " + c0 + ".previousStepCondition"}},
           {R"({"type": "runTest", "description": "", "referencedTestName": "Pay", "children": [
                 {"type": "bogus", "description": "", "children": [{"type": "tap", "description": ""}]}]})",
            {"error invalidConditionalStructure " + c0 + ".children",
             "error invalidConditionalStructure " + c0 + ".previousStepCondition"}},
           {R"({"type": "runTest", "description": "", "referencedTestName": "Pay", "children": [
                 {"type": "reuseSteps", "description": "", "previousStepCondition": "previousFailed"}]})",
            {"error invalidConditionalStructure " + c0 + ".type", "error missingRequiredField " + c0 + ".referencedTestName",
             "error missingRequiredField " + c0 + ".fromStep"}},
           // Every child check, in order: nesting, condition, type, lifecycle, then the step's own rules.
           {R"({"type": "runTest", "description": "", "referencedTestName": "Pay", "children": [
                 {"type": "UserDefined", "description": "", "previousStepCondition": "onFailure",
                  "children": [{"type": "tap", "description": ""}]}]})",
            {"error invalidConditionalStructure " + c0 + ".children", "error invalidEnumValue " + c0 + ".previousStepCondition",
             "error invalidConditionalStructure " + c0 + ".type", "error missingRequiredField " + c0 + ".udiName"}},
           {R"({"type": "runTest", "description": "", "referencedTestName": "Pay", "children": [
                 {"type": "builtIn", "description": "", "parameters": {"command": "terminateApplication"},
                  "previousStepCondition": "previousFailed"},
                 {"type": "builtIn", "description": "Shop", "parameters": {"command": "openApplication"},
                  "previousStepCondition": "previousSucceeded"}]})",
            {"error invalidConditionalStructure " + c0 + ".parameters.command",
             "error invalidConditionalStructure " + p + ".children[1].parameters.command",
             "error wrongAppNamePlaceholder " + p + ".children[1].description"}},
           // Concrete steps are allowed in a branch, under the same per-step rules.
           {R"({"type": "runTest", "description": "", "referencedTestName": "Pay", "children": [
                 {"type": "tap", "description": "Allow", "previousStepCondition": "previousFailed"},
                 {"type": "tap", "description": "'Allow'", "previousStepCondition": "previousFailed"},
                 {"type": "builtIn", "description": "", "parameters": {"command": "goBack"},
                  "previousStepCondition": "previousFailed"},
                 {"type": "swipe", "description": "", "previousStepCondition": "previousFailed"}]})",
            {"error missingQuotedUiText " + c0 + ".description",
             "error androidOnlyCommand " + p + ".children[2].parameters.command",
             "error unknownInteractionType " + p + ".children[3].type"}},
       }) {
    SCOPED_TRACE(step);
    // Several rows branch, and without "fullTest" each of those would end with the self-healing
    // warning as well.
    EXPECT_EQ(findings(TestValidator::validate(fileWithSteps(bookended(step), R"(, "selfHealingMode": "fullTest")"))),
              want);
  }
}

// Covers what happens after the parent has been refused: the walk must go on into its children
// rather than return.
TEST(BranchRules, LifecycleStepsCannotCarryABranchButItsChildrenAreStillChecked) {
  // The branch hangs on the opening terminate step. Its first child lacks the seconds parameter
  // and its second is complete, so exactly one child finding is expected.
  const std::string steps = R"([
      {"type": "builtIn", "description": "", "parameters": {"command": "terminateApplication"},
       "children": [{"type": "delay", "description": "", "previousStepCondition": "previousFailed"},
                    {"type": "delay", "description": "", "parameters": {"seconds": 1},
                     "previousStepCondition": "previousFailed"}]},
      )" + std::string(kOpen) + ", " + std::string(kTerminate) + "]";
  // The parent's issue comes before the child's. The warning about the mode closes the list
  // because the test branches, sets no mode, and has its mode judged after all its steps.
  EXPECT_EQ(findings(TestValidator::validate(fileWithSteps(steps))),
            (Findings{"error invalidConditionalStructure tests[0].interactions[0].children",
                      "error missingRequiredField tests[0].interactions[0].children[0].parameters.seconds",
                      "warning invalidConditionalStructure tests[0].selfHealingMode"}));
}

// Three faulty tests in one file fix the order across all levels, from file fields down to
// children and back up to the mode. The expected list is compared element by element, so moving a
// call in the validator shows up here even if the set of issues stays the same.
TEST(TestValidatorWalk, IssuesComeOutInWalkOrder) {
  // Breaks as many rules as possible in three steps: the first is a concrete tap, the second opens
  // the app with an empty description, and the third neither terminates the app nor names the test
  // it runs. That third step also has a needless condition and a child of a type not permitted in
  // branches.
  const std::string first = testJson("First", 3, R"([
      {"type": "tap", "description": "Pay"},
      {"type": "builtIn", "description": "", "parameters": {"command": "openApplication"}},
      {"type": "runTest", "description": "", "previousStepCondition": "previousSucceeded",
       "children": [{"type": "userDefined", "description": "", "udiName": "x",
                     "previousStepCondition": "previousFailed"}]}])",
                                      R"(, "selfHealingMode": "perStep")");
  // Repeats index 3 and has no steps, so it gives the duplicate warning and then the empty list
  // error.
  const std::string second = testJson("Second", 3, "[]");
  // The bookends are valid here and the index is new. What is left is a delay without seconds, a
  // child without a condition and a branching test without a mode.
  const std::string third = testJson("Third", 4, bookended(R"({"type": "delay", "description": "",
      "children": [{"type": "delay", "description": "", "parameters": {"seconds": 1}}]})"));
  // The header sets applicationId alone, so both iOS fields are missing and the mismatch warning
  // is added. In the first test the list rules speak first, which is why the error for step 2
  // precedes those for step 0. Step by step come the composition rule, the step's own rules, its
  // condition and its children. The wrong placeholder occurs twice, from the list rule and from
  // the step rules. The mode closes each test, and the next one starts with its index.
  EXPECT_EQ(validateText("{" + bareHeader(R"(, "applicationId": "a.b")") + R"(, "tests": [)" + first + ", " + second +
                         ", " + third + "]}"),
            (Findings{
                "error missingRequiredField iosProjectPath",
                "error missingRequiredField bundleIdentifier",
                "warning platformFieldMismatch androidProjectPath",
                "error missingFirstInteraction tests[0].interactions[0]",
                "error wrongAppNamePlaceholder tests[0].interactions[1].description",
                "error missingLastInteraction tests[0].interactions[2]",
                "error compositionOnly tests[0].interactions[0].type",
                "error missingQuotedUiText tests[0].interactions[0].description",
                "error wrongAppNamePlaceholder tests[0].interactions[1].description",
                "error missingRequiredField tests[0].interactions[2].referencedTestName",
                "warning invalidConditionalStructure tests[0].interactions[2].previousStepCondition",
                "error invalidConditionalStructure tests[0].interactions[2].children[0].type",
                "error invalidEnumValue tests[0].selfHealingMode",
                "warning duplicateTestIndex tests[1].index",
                "error emptyInteractionsArray tests[1].interactions",
                "error missingRequiredField tests[2].interactions[2].parameters.seconds",
                "error invalidConditionalStructure tests[2].interactions[2].children[0].previousStepCondition",
                "warning invalidConditionalStructure tests[2].selfHealingMode",
            }));
}

// The other tests compare severity, code and path; this one pins the exact wording and the
// suggested value. Any change to a message in the validator has to be repeated in its row here.
TEST(TestValidatorWalk, MessagesAndSuggestions) {
  using Code = ValidationIssue::Code;
  // Path, code and message together pick out one issue. Path alone would not do, since a list of
  // one wrong step gets its first and last bookend errors at the same index.
  struct Case {
    std::string file;
    std::string path;
    Code code;
    std::string message;
    std::string suggestion;  // compact JSON, empty for none
  };
  // Inserts its second argument between the array brackets unchanged, so it also serves for an
  // empty file, with "", and for two tests joined by a comma.
  auto oneTest = [](std::string_view header, std::string_view test) {
    return "{" + std::string(header) + R"(, "tests": [)" + std::string(test) + "]}";
  };
  // A complete iOS header, so the rows using it start without platform findings.
  const std::string ios = bareHeader(R"(, "iosProjectPath": "/src", "bundleIdentifier": "a.b")");
  // The child is a quoted tap with a condition, valid inside a branch, which leaves the missing
  // mode as the only thing to report.
  const std::string branching =
      bookended(R"({"type": "runTest", "description": "", "referencedTestName": "Log in",
                    "children": [{"type": "tap", "description": "'OK'", "previousStepCondition": "previousFailed"}]})");
  // The comparison is made on text, so key order counts: the members stand alphabetically here,
  // not in the order builtInStepSuggestion lists them.
  const std::string terminateSuggestion =
      R"({"description":"","parameters":{"command":"terminateApplication"},"type":"builtIn"})";
  // A row may raise more issues than the one it names, since it is searched for and the others are
  // ignored. The lone delay is used twice, once for each bookend error. "Scroll" is quoted as
  // 'scroll' but "REUSESTEPS" keeps its spelling, because one message prints the canonical name
  // and the other the file's text. Index -4 shows that negative numbers are accepted and printed
  // with their sign. In the last row insert(1, ...) slips the condition in directly after the
  // opening brace of the step.
  for (const auto& c : std::vector<Case>{
           {oneTest(bareHeader(R"(, "bundleIdentifier": "a.b")"), testJson("T", 0, kValidSteps)), "iosProjectPath",
            Code::missingRequiredField,
            "iOS targets require 'iosProjectPath' when Quarnel builds. To run a binary already installed on the "
            "simulator — your own build, or a preinstalled system app like com.apple.Maps — pass buildFirst:false "
            "and omit the path.",
            ""},
           {oneTest(bareHeader(R"(, "iosProjectPath": "/src")"), testJson("T", 0, kValidSteps)), "bundleIdentifier",
            Code::missingRequiredField, "iOS targets require 'bundleIdentifier' (e.g. com.example.app).", ""},
           {oneTest(ios + R"(, "androidProjectPath": "/a")", testJson("T", 0, kValidSteps)), "androidProjectPath",
            Code::platformFieldMismatch, "Android fields are ignored when targetPlatform is iOS.", ""},
           {oneTest(bareHeader(R"(, "targetPlatform": "android", "applicationId": "a.b")"), testJson("T", 0, kValidSteps)),
            "androidProjectPath", Code::missingRequiredField,
            "Android targets require 'androidProjectPath' when Quarnel builds. To run an APK already installed on "
            "the emulator — your own build, or a preinstalled app — pass buildFirst:false and omit the path.",
            ""},
           {oneTest(bareHeader(R"(, "targetPlatform": "android", "androidProjectPath": "/a")"),
                    testJson("T", 0, kValidSteps)),
            "applicationId", Code::missingRequiredField, "Android targets require 'applicationId' (e.g. com.example.app).",
            ""},
           {oneTest(ios, ""), "tests", Code::missingTests, "'tests' array is empty. Provide at least one test.", ""},
           {oneTest(ios, testJson("T", -4, kValidSteps) + "," + testJson("U", -4, kValidSteps)), "tests[1].index",
            Code::duplicateTestIndex, "Duplicate test index -4. Each test should have a unique index.", ""},
           {oneTest(ios, testJson("T", 0, kValidSteps, R"(, "selfHealingMode": "perStep")")), "tests[0].selfHealingMode",
            Code::invalidEnumValue,
            "selfHealingMode must be 'off' or 'fullTest'. ('perStep' is editor-only — per-step healing flags are not "
            "on the wire.)",
            R"("fullTest")"},
           {oneTest(ios, testJson("T", 0, branching)), "tests[0].selfHealingMode", Code::invalidConditionalStructure,
            "This test branches on state (a router/state-aware prerequisite) but has self-healing off. Routers are the "
            "resilience layer — consider selfHealingMode 'fullTest' so it absorbs ambient-state drift while the feature "
            "tests it composes stay strict.",
            R"("fullTest")"},
           {oneTest(ios, testJson("Pay by card", 0, "[]")), "tests[0].interactions", Code::emptyInteractionsArray,
            "Test 'Pay by card' has no interactions.", ""},
           {oneTest(ios, testJson("Pay by card", 0, R"([{"type": "delay", "description": "", "parameters": {"seconds": 1}}])")),
            "tests[0].interactions[0]", Code::missingFirstInteraction,
            "Test 'Pay by card' must start with a builtIn/terminateApplication interaction (clean-slate guarantee).",
            terminateSuggestion},
           {oneTest(ios, testJson("Pay by card", 0, R"([{"type": "delay", "description": "", "parameters": {"seconds": 1}}])")),
            "tests[0].interactions[0]", Code::missingLastInteraction,
            "Test 'Pay by card' must end with a builtIn/terminateApplication interaction so the simulator is left "
            "clean.",
            terminateSuggestion},
           {oneTest(ios, testJson("T", 0, "[" + std::string(kTerminate) + R"(, {"type": "builtIn", "description":
                "Shop", "parameters": {"command": "openApplication"}}, )" + std::string(kTerminate) + "]")),
            "tests[0].interactions[1].description", Code::wrongAppNamePlaceholder,
            "openApplication description must be the literal string '{{APP_NAME}}'. Quarnel replaces this placeholder "
            "after building the app and resolving its bundle/display name.",
            R"("{{APP_NAME}}")"},
           {oneTest(ios, testJson("Pay", 0, "[" + std::string(kTerminate) + ", " + std::string(kTerminate) + "]")),
            "tests[0].interactions[1]", Code::missingSecondInteraction,
            "Test 'Pay' second interaction must be builtIn/openApplication with description '{{APP_NAME}}'.",
            R"({"description":"{{APP_NAME}}","parameters":{"command":"openApplication"},"type":"builtIn"})"},
           {oneTest(ios, testJson("T", 0, bookended(R"({"type": "Scroll", "description": ""})"))),
            "tests[0].interactions[2].type", Code::compositionOnly,
            "'scroll' is a concrete step — author it with explore_flow (Quarnel grounds each step on the real screen), "
            "then COMPOSE the result here with runTest / userDefined / reuseSteps. create_test no longer authors blind "
            "taps/inputs/scrolls/drags. (Concrete actions are still allowed inside a recovery branch's children to "
            "dismiss an OS interrupt.)",
            ""},
           {oneTest(ios, testJson("T", 0, bookended(R"({"type": "delay", "description": "", "parameters":
                {"seconds": 1}, "previousStepCondition": "previousFailed"})"))),
            "tests[0].interactions[2].previousStepCondition", Code::invalidConditionalStructure,
            "previousStepCondition on a TOP-LEVEL step is ignored by the runtime — this step would run "
            "unconditionally, not on failure. To run steps when another step fails, nest them as that step's "
            "`children` with previousStepCondition 'previousFailed' (the recovery branch).",
            ""},
           {oneTest(ios, testJson("T", 0, bookended(R"({"type": "delay", "description": "", "parameters":
                {"seconds": 1}, "previousStepCondition": "previousSucceeded"})"))),
            "tests[0].interactions[2].previousStepCondition", Code::invalidConditionalStructure,
            "previousStepCondition has no effect on a top-level step (steps already run in order). It selects branch "
            "membership for `children` only — drop it here.",
            ""},
           {oneTest(ios, testJson("T", 0, bookended(R"({"type": "delay", "description": "", "parameters":
                {"seconds": 1}, "previousStepCondition": "on failure"})"))),
            "tests[0].interactions[2].previousStepCondition", Code::invalidEnumValue,
            "Unknown previousStepCondition 'on failure'. Valid values: previousSucceeded, previousFailed.", ""},
           {oneTest(ios, testJson("T", 0, R"([{"type": "builtIn", "description": "", "parameters": {"command":
                "terminateApplication"}, "children": [{"type": "delay", "description": "", "parameters": {"seconds": 1},
                "previousStepCondition": "previousFailed"}]}, )" + std::string(kOpen) + ", " + std::string(kTerminate) + "]")),
            "tests[0].interactions[0].children", Code::invalidConditionalStructure,
            "builtIn/terminateApplication cannot carry a conditional branch — lifecycle bookends are normalized into "
            "the runtime scaffold. Anchor the branch on the functional step the interrupt blocks.",
            ""},
           {oneTest(ios, testJson("T", 0, bookended(R"({"type": "runTest", "description": "", "referencedTestName":
                "L", "children": [{"type": "delay", "description": "", "parameters": {"seconds": 1},
                "previousStepCondition": "previousFailed", "children": [{"type": "tap", "description": ""}]}]})"))),
            "tests[0].interactions[2].children[0].children", Code::invalidConditionalStructure,
            "Conditional branches are ONE level deep — a child cannot have children of its own (Quarnel strips deeper "
            "nesting on load). Flatten the branch into a sequence of children on the same parent.",
            ""},
           {oneTest(ios, testJson("T", 0, bookended(R"({"type": "runTest", "description": "", "referencedTestName":
                "L", "children": [{"type": "delay", "description": "", "parameters": {"seconds": 1}}]})"))),
            "tests[0].interactions[2].children[0].previousStepCondition", Code::invalidConditionalStructure,
            "Every child must declare previousStepCondition: 'previousFailed' = recovery branch (runs when the parent "
            "step fails, and the parent then soft-fails instead of failing the test), 'previousSucceeded' = runs only "
            "when the parent succeeds.",
            R"("previousFailed")"},
           {oneTest(ios, testJson("T", 0, bookended(R"({"type": "runTest", "description": "", "referencedTestName":
                "L", "children": [{"type": "delay", "description": "", "parameters": {"seconds": 1},
                "previousStepCondition": "always"}]})"))),
            "tests[0].interactions[2].children[0].previousStepCondition", Code::invalidEnumValue,
            "Unknown previousStepCondition 'always'. Valid values: previousSucceeded, previousFailed.", ""},
           {oneTest(ios, testJson("T", 0, bookended(R"({"type": "runTest", "description": "", "referencedTestName":
                "L", "children": [{"type": "REUSESTEPS", "description": "", "referencedTestName": "L", "fromStep": 0,
                "previousStepCondition": "previousFailed"}]})"))),
            "tests[0].interactions[2].children[0].type", Code::invalidConditionalStructure,
            "'REUSESTEPS' cannot be a branch child — branches allow primitive actions and runTest (builtIn, delay, "
            "drag, input, runTest, scroll, tap, visualAssert, waitToLoad). Compose userDefined/reuseSteps at the top "
            "level instead.",
            ""},
           {oneTest(ios, testJson("T", 0, bookended(R"({"type": "runTest", "description": "", "referencedTestName":
                "L", "children": [)" + std::string(kOpen).insert(1, R"("previousStepCondition": "previousFailed", )") +
                                                    "]}"))),
            "tests[0].interactions[2].children[0].parameters.command", Code::invalidConditionalStructure,
            "builtIn/openApplication is not valid inside a branch — it would terminate/relaunch the app mid-test. "
            "Branches handle in-app recovery (dismiss the dialog, retry the step).",
            ""},
       }) {
    // Several rows share a path, so the code is added to tell them apart in the output.
    SCOPED_TRACE(c.path + " " + std::string(rawValue(c.code)));
    auto result = TestValidator::validate(decodeFile(c.file));
    auto found = std::find_if(result.issues.begin(), result.issues.end(), [&](const ValidationIssue& issue) {
      // The message is part of the search, so a changed wording shows up as an issue not found
      // rather than as a text difference.
      return issue.path() == c.path && issue.code() == c.code && issue.message() == c.message;
    });
    // Must be an ASSERT, as the next line dereferences the iterator. A failure ends the test at
    // this row and prints all findings, which shows whether the rule stayed silent or just spoke
    // differently.
    ASSERT_NE(found, result.issues.end()) << ::testing::PrintToString(findings(result));
    // Rows with an empty text also prove something: no suggestion may be attached to those issues.
    EXPECT_EQ(encodedSuggestion(*found), c.suggestion);
  }
}

// Calls the lookup directly, because in the walk a missing command and a wrong one lead to the
// same bookend error and could not be told apart.
TEST(TestValidatorWalk, BuiltInCommandOfAStep) {
  struct Case {
    const char* step;
    // An empty optional stands for "no command found", which is not the same as the command that
    // is itself called none.
    std::optional<BuiltInCommand> want;
  };
  // The first two rows name a command, the second with a leniently read type. The others each fail
  // at a different point: wrong case, a value that is not a string, no "command" entry, no
  // parameters at all, and a type other than builtIn although the command is right.
  for (const auto& [step, want] : std::vector<Case>{
           {R"({"type": "builtIn", "description": "", "parameters": {"command": "goHome"}})", BuiltInCommand::goHome},
           {R"({"type": "BuiltIn", "description": "", "parameters": {"command": "none"}})", BuiltInCommand::none},
           {R"({"type": "builtIn", "description": "", "parameters": {"command": "gohome"}})", std::nullopt},
           {R"({"type": "builtIn", "description": "", "parameters": {"command": ["goHome"]}})", std::nullopt},
           {R"({"type": "builtIn", "description": "", "parameters": {}})", std::nullopt},
           {R"({"type": "builtIn", "description": ""})", std::nullopt},
           {R"({"type": "delay", "description": "", "parameters": {"command": "goHome"}})", std::nullopt},
       }) {
    SCOPED_TRACE(step);
    auto interaction = AgentTestSchema::AgentInteraction::fromJson(nlohmann::json::parse(step), "");
    // Comparing the optionals checks presence and value in one go.
    EXPECT_EQ(TestValidator::builtInCommand(interaction), want);
  }
}

// What the test-creation tool sees for a long agent-authored test: every step checked once,
// the result in step order.
TEST(TestValidatorWalk, ValidatesALongTest) {
  using Parameters = std::map<std::string, AnyCodable>;
  // The steps are built as structs here, without JSON, so decoding plays no part in this test.
  AgentTestSchema::AgentInteraction terminate{
      .type = "builtIn", .description = "", .parameters = Parameters{{"command", AnyCodable("terminateApplication")}}};
  AgentTestSchema::AgentInteraction open{
      .type = "builtIn", .description = "{{APP_NAME}}", .parameters = Parameters{{"command", AnyCodable("openApplication")}}};
  // The one faulty step: its description has no quoted text, so each copy gives exactly one
  // finding.
  AgentTestSchema::AgentInteraction check{.type = "visualAssert", .description = "Is the basket empty?"};
  // Valid as a recovery child, with quoted text and a condition. At the top level the same tap
  // would break the composition rule.
  AgentTestSchema::AgentInteraction dismiss{.type = "tap", .description = "'Not now'", .previousStepCondition = "previousFailed"};
  // A valid branching step, so each copy makes the validator go into a branch without adding a
  // finding.
  AgentTestSchema::AgentInteraction login{.type = "runTest", .description = "", .children = std::vector<AgentTestSchema::AgentInteraction>{dismiss},
                                          .referencedTestName = "Log in"};

  // Holds every field the iOS rules ask for, which keeps the file level silent.
  AgentTestSchema file{.version = "1.0", .projectName = "Shop", .iosProjectPath = "/src", .bundleIdentifier = "a.b"};
  // "fullTest" is needed because the test branches; without a mode each of the two tests would add
  // a warning to the count.
  AgentTestSchema::AgentTest test{.name = "Long", .index = 0, .interactions = {terminate, open},
                                  .selfHealingMode = "fullTest"};
  // Puts the runTest steps at the even positions 2 to 496 and the faulty checks at the odd
  // positions 3 to 497.
  for (int i = 0; i < 248; ++i) {
    test.interactions.push_back(login);
    test.interactions.push_back(check);
  }
  test.interactions.push_back(terminate);
  // Two opening steps, 248 pairs and one closing step: 2 + 496 + 1 = 499. An ASSERT, since the
  // positions expected below rest on this length.
  ASSERT_EQ(test.interactions.size(), 499u);
  file.tests = {test, test};
  // The second test is a copy, so it needs an index of its own; otherwise a duplicate warning
  // would join the findings.
  file.tests[1].index = 1;

  auto result = TestValidator::validate(file);
  // One finding per check step in each test, 496 altogether. A step that was skipped or judged
  // twice would change this number. It also guards front() and back() below, which need a result
  // that is not empty.
  ASSERT_EQ(result.issues.size(), 2u * 248u);
  // The first check step stands behind terminate, open and the first runTest step, at position 3.
  EXPECT_EQ(finding(result.issues.front()), "error missingQuotedUiText tests[0].interactions[3].description");
  // The last check step is at position 497, just before the closing terminate at 498. Finding it
  // at the very end, under tests[1], shows that the tests are walked in file order.
  EXPECT_EQ(finding(result.issues.back()), "error missingQuotedUiText tests[1].interactions[497].description");
  // The count alone could hide one finding replaced by another, so every code is checked too.
  EXPECT_TRUE(std::all_of(result.issues.begin(), result.issues.end(), [](const ValidationIssue& issue) {
    return issue.code() == ValidationIssue::Code::missingQuotedUiText;
  }));
}

}  // namespace
}  // namespace quarnel::core
