// The rules inside one step. Each case places the step third in an otherwise well-formed
// test (after the terminate and open bookends), so every finding belongs to that step; the
// step's path is cut from the findings.
#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/test_validator.hpp"
#include "core/testing/validator_testing.hpp"

namespace quarnel::core {
namespace {

using namespace validator_testing;

// The index counts from zero, so 2 is the place after the two bookend steps. If bookended put
// another number of steps in front, stepFindings would find no match and report each finding as
// outside the step.
const std::string kStepPath = "tests[0].interactions[2]";
// A run of JSON members without the enclosing braces, in the form fileWithSteps takes as its
// header. The line break inside the raw string falls between two members, where JSON allows white
// space. Only the goBack case needs it, to show the same step under a platform that accepts it.
const std::string kAndroidHeader = R"("version": "1.0", "projectName": "Shop", "createdAt": "2026-01-02T03:04:05Z",
    "targetPlatform": "android", "androidProjectPath": "/src/shop", "applicationId": "com.example.shop")";

// Wraps the step in a complete file and validates that, so rules outside the step run too. The
// result is handed back unfiltered: stepFindings checks where each issue lies, while the message
// tests look at the issues directly.
ValidationResult validateStep(std::string_view step, const std::string& header = iosHeader()) {
  return TestValidator::validate(fileWithSteps(bookended(step), "", header));
}

// Turns each issue into one line of severity, code and path, then cuts the step's own path out of
// it: "error compositionOnly tests[0].interactions[2].type" becomes "error compositionOnly .type".
// The validator's order is kept, so comparisons against the result depend on the order in which
// issues are raised.
std::vector<std::string> stepFindings(std::string_view step, const std::string& header = iosHeader()) {
  std::vector<std::string> out;
  for (const auto& issue : validateStep(step, header).issues) {
    std::string line = finding(issue);
    auto at = line.find(kStepPath);
    // A finding elsewhere means the surrounding file is no longer well-formed, or a step rule
    // reports the wrong path. It fails the test instead of being dropped. ADD_FAILURE is used
    // because GoogleTest's fatal assertions need a function returning void.
    if (at == std::string::npos) {
      ADD_FAILURE() << "finding outside the step: " << line;
      // Skipping is required, not just tidy: erase with npos as its position would throw
      // std::out_of_range.
      continue;
    }
    out.push_back(line.erase(at, kStepPath.size()));
  }
  return out;
}

// One table row: the step as JSON text and the complete list of findings it must give, in order.
// An empty list means the step must pass without any finding, warnings included.
struct StepCase {
  const char* step;
  std::vector<std::string> want;
};

// Runs a table under one shared header, so a case that needs another platform is checked outside
// the table. The comparison is a non-fatal EXPECT, so one wrong row does not hide the rows after
// it.
void expectStepFindings(const std::vector<StepCase>& cases, const std::string& header = iosHeader()) {
  for (const auto& [step, want] : cases) {
    // Adds the step's JSON to a failure message, since the line number alone is the same for all
    // rows. The trace ends with each turn of the loop.
    SCOPED_TRACE(step);
    EXPECT_EQ(stepFindings(step, header), want);
  }
}

// The finding that tap, input, scroll and drag steps give in these tables whatever else is right
// or wrong with them; visualAssert, builtIn, delay, waitToLoad and the reference steps do not. It
// comes first in a row's list because it is raised before the rule under test, and the lists are
// compared in order.
const std::string C1 = "error compositionOnly .type";

// Taps and visual asserts need a quote character in the description, while inputs need something
// other than white space. Types match regardless of case and by alias: "TAP" is judged as a tap,
// "Assert" as a visualAssert and "keyboardInput" as an input.
TEST(InteractionRules, DescriptionsOfTapsChecksAndInputs) {
  expectStepFindings({
      {R"({"type": "tap", "description": "Tap the Pay button"})", {C1, "error missingQuotedUiText .description"}},
      {R"({"type": "TAP", "description": "Pay"})", {C1, "error missingQuotedUiText .description"}},
      {R"({"type": "tap", "description": ""})", {C1, "error missingQuotedUiText .description"}},
      // One quote character anywhere is enough, paired or not.
      {R"({"type": "tap", "description": "Don't pay"})", {C1}},
      {"{\"type\": \"tap\", \"description\": \"Pay\u2019\"}", {C1}},
      {"{\"type\": \"tap\", \"description\": \"\u2018Pay\"}", {C1}},
      {"{\"type\": \"tap\", \"description\": \"\u201CPay\u201D\"}", {C1}},
      {R"({"type": "tap", "description": "Tap \"Pay\""})", {C1}},
      {R"({"type": "visualAssert", "description": "Do you see `Paid"})", {}},
      {R"({"type": "visualAssert", "description": "Order confirmed"})", {"error missingQuotedUiText .description"}},
      {R"({"type": "Assert", "description": "Order confirmed"})", {"error missingQuotedUiText .description"}},
      // A quotation-mark look-alike that is none of the seven does not count.
      {"{\"type\": \"visualAssert\", \"description\": \"\u00ABPaid\u00BB\"}",
       {"error missingQuotedUiText .description"}},
      {R"({"type": "input", "description": "  \n\t "})", {C1, "error emptyInputText .description"}},
      {R"({"type": "input", "description": ""})", {C1, "error emptyInputText .description"}},
      {"{\"type\": \"input\", \"description\": \"\u00A0\u3000\u2028\"}", {C1, "error emptyInputText .description"}},
      {R"({"type": "keyboardInput", "description": " 4111 1111 "})", {C1}},
      {R"({"type": "input", "description": "[[randomDigits(6)]]"})", {C1}},
  });
}

// Unlike the type, the direction is matched exactly, so "Down" is refused. Only a string is
// checked against the valid names: 3, null and a missing direction give no finding of their own,
// and neither does an unknown "speed".
TEST(InteractionRules, ScrollDirection) {
  expectStepFindings({
      {R"({"type": "scroll", "description": "", "parameters": {"direction": "Down"}})",
       {C1, "error invalidEnumValue .parameters.direction"}},
      {R"({"type": "scroll", "description": "", "parameters": {"direction": "sideways"}})",
       {C1, "error invalidEnumValue .parameters.direction"}},
      {R"({"type": "scroll", "description": "", "parameters": {"direction": "down", "speed": "warp"}})", {C1}},
      {R"({"type": "scroll", "description": "", "parameters": {"direction": 3}})", {C1}},
      {R"({"type": "scroll", "description": "", "parameters": {"direction": null}})", {C1}},
      {R"({"type": "scroll", "description": ""})", {C1}},
  });
}

// The command is settled first: missing, or not a string, is one kind of finding, and a string
// that names no usable command is another. Only a usable command leads on to the rule for its
// description or platform. Commands without such a rule, like clearText, accept any description
// shown here.
TEST(InteractionRules, BuiltInCommands) {
  // Shared by the five rows where no command string can be read, including the one that misspells
  // the key as "cmd".
  const std::string command = "error missingRequiredField .parameters.command";
  // "none" is refused although it is a known name, and "GoHome" fails because commands are
  // case-sensitive, while the type "builtin" is not. The openApplication placeholder must match to
  // the character, so inner spaces or lower case fail. openUrl only asks for a description that is
  // not blank: "shop" passes, a space and a line break do not.
  expectStepFindings({
      {R"({"type": "builtIn", "description": ""})", {command}},
      {R"({"type": "builtIn", "description": "", "parameters": {}})", {command}},
      {R"({"type": "builtIn", "description": "", "parameters": {"command": 3}})", {command}},
      {R"({"type": "builtIn", "description": "", "parameters": {"command": null}})", {command}},
      {R"({"type": "builtIn", "description": "", "parameters": {"cmd": "goHome"}})", {command}},
      {R"({"type": "builtIn", "description": "", "parameters": {"command": "none"}})",
       {"error invalidEnumValue .parameters.command"}},
      {R"({"type": "builtIn", "description": "", "parameters": {"command": "GoHome"}})",
       {"error invalidEnumValue .parameters.command"}},
      {R"({"type": "builtin", "description": "anything", "parameters": {"command": "goHome"}})", {}},
      {R"({"type": "builtIn", "description": "Shop", "parameters": {"command": "clearText"}})", {}},
      {R"({"type": "builtIn", "description": "", "parameters": {"command": "hitReturnKey"}})", {}},
      {R"({"type": "builtIn", "description": "x", "parameters": {"command": "tapToDismiss"}})", {}},
      {R"({"type": "builtIn", "description": "{{ APP_NAME }}", "parameters": {"command": "openApplication"}})",
       {"error wrongAppNamePlaceholder .description"}},
      {R"({"type": "builtIn", "description": "{{app_name}}", "parameters": {"command": "openApplication"}})",
       {"error wrongAppNamePlaceholder .description"}},
      {R"({"type": "builtIn", "description": "$checkoutUrl", "parameters": {"command": "openUrl"}})", {}},
      {R"({"type": "builtIn", "description": "shop", "parameters": {"command": "openUrl"}})", {}},
      {R"({"type": "builtIn", "description": " \n", "parameters": {"command": "openUrl"}})",
       {"error missingRequiredField .description"}},
      {R"({"type": "builtIn", "description": "", "parameters": {"command": "goBack"}})",
       {"error androidOnlyCommand .parameters.command"}},
  });
  // goBack is refused for iOS, which an absent or unknown platform means too.
  const std::string goBack = R"({"type": "builtIn", "description": "", "parameters": {"command": "goBack"}})";
  // The step is unchanged from the refused row above; only the header differs, so the platform
  // alone decides.
  EXPECT_EQ(stepFindings(goBack, kAndroidHeader), std::vector<std::string>{});
  // Platform names are matched exactly, so the capital A makes this one unknown. The case also
  // requires that the unknown name raises no finding itself, as that would lie outside the step
  // and fail in stepFindings.
  EXPECT_EQ(stepFindings(goBack, iosHeader() + R"(, "targetPlatform": "Android")"),
            std::vector<std::string>{"error androidOnlyCommand .parameters.command"});
}

// The description is trimmed, may carry one leading sign, and must then be ASCII digits giving a
// value from 1 to 2^63 - 1. " 5 " therefore passes while "5 5" fails, and "05" counts as 5. "-0"
// fails with "0", because zero is not positive.
TEST(InteractionRules, BackspaceCountIsAPositiveWholeNumber) {
  struct Case {
    const char* description;
    bool passes;
  };
  for (auto [description, passes] : std::vector<Case>{
           {"5", true},   {" 5 ", true},  {"+5", true},   {"05", true},  {"\n5\t", true},
           {"9223372036854775807", true},  {"0", false},   {"-3", false}, {"-0", false},
           {"5.0", false}, {"", false},    {"+", false},   {"-", false},  {"++5", false},
           {"5 5", false}, {"five", false}, {"9223372036854775808", false},
           {"-9223372036854775808", false}, {"99999999999999999999999", false}, {"\u0665", false}}) {
    SCOPED_TRACE(description);
    // Building the object and dumping it escapes the real line break and tab in "\n5\t", which
    // would be invalid JSON if pasted in raw. The double braces round "command" matter: with
    // single braces nlohmann would read the pair as an array of two strings.
    auto step = nlohmann::json{{"type", "builtIn"},
                               {"description", description},
                               {"parameters", {{"command", "hitBackspaceKey"}}}};
    // Both branches spell out the vector type because a conditional expression cannot take bare
    // braced lists.
    auto want = passes ? std::vector<std::string>{}
                       : std::vector<std::string>{"error invalidBackspaceCount .description"};
    EXPECT_EQ(stepFindings(step.dump()), want);
  }
}

// The two kinds of step name their duration differently, and each refuses the other's key. They
// are not mirror images: delay reports a stray totalSeconds even beside a valid seconds, whereas a
// wait step accepts a stray seconds once totalSeconds is there.
TEST(InteractionRules, DelayAndWaitParameters) {
  // With only the wrong key, delay gives two findings, the unknown parameter first and then the
  // missing one. waitToLoad gives just the unknown parameter. waitUntil is accepted as a spelling
  // of the wait step.
  expectStepFindings({
      {R"({"type": "delay", "description": "", "parameters": {"totalSeconds": 5}})",
       {"error unknownParameter .parameters.totalSeconds", "error missingRequiredField .parameters.seconds"}},
      {R"({"type": "delay", "description": "", "parameters": {"seconds": 1, "totalSeconds": 5}})",
       {"error unknownParameter .parameters.totalSeconds"}},
      {R"({"type": "delay", "description": ""})", {"error missingRequiredField .parameters.seconds"}},
      // Only presence counts.
      {R"({"type": "delay", "description": "", "parameters": {"seconds": "soon"}})", {}},
      {R"({"type": "delay", "description": "", "parameters": {"seconds": null}})", {}},
      {R"({"type": "waitToLoad", "description": "", "parameters": {"seconds": 3}})",
       {"error unknownParameter .parameters.seconds"}},
      {R"({"type": "waitUntil", "description": "", "parameters": {"seconds": 3, "totalSeconds": 5}})", {}},
      {R"({"type": "waitToLoad", "description": "", "parameters": {"totalSeconds": null}})", {}},
      {R"({"type": "waitToLoad", "description": "", "parameters": {}})",
       {"error missingRequiredField .parameters.totalSeconds"}},
      {R"({"type": "waitToLoad", "description": ""})", {"error missingRequiredField .parameters.totalSeconds"}},
  });
}

// The mode is read first, and without a valid one nothing further is checked: "AUTO" with a good
// "what" gives only the mode finding. After that, auto needs one non-empty string in "what" or
// "to", and hardcoded needs both "from" and "to" as objects.
TEST(InteractionRules, DragParameters) {
  const std::string mode = "error missingRequiredField .parameters.mode";
  // When auto has neither target, the single finding is placed on .what, even if "to" was given as
  // an empty string. For hardcoded only the kind of value counts: {} and {"x": 9} both pass as
  // "from", while [] and the string "Trash" are refused. Its two ends are checked separately,
  // "from" before "to".
  expectStepFindings({
      {R"({"type": "drag", "description": "", "parameters": {"mode": "AUTO", "what": "Card"}})", {C1, mode}},
      {R"({"type": "drag", "description": "", "parameters": {"mode": 1}})", {C1, mode}},
      {R"({"type": "drag", "description": ""})", {C1, mode}},
      {R"({"type": "drag", "description": "", "parameters": {"mode": "auto", "to": "Trash"}})", {C1}},
      {R"({"type": "drag", "description": "", "parameters": {"mode": "auto", "what": "Card"}})", {C1}},
      {R"({"type": "drag", "description": "", "parameters": {"mode": "auto", "what": {}}})",
       {C1, "error missingRequiredField .parameters.what"}},
      {R"({"type": "drag", "description": "", "parameters": {"mode": "auto", "what": "", "to": ""}})",
       {C1, "error missingRequiredField .parameters.what"}},
      {R"({"type": "drag", "description": "", "parameters": {"mode": "hardcoded", "from": {}, "to": {}}})", {C1}},
      {R"({"type": "drag", "description": "", "parameters": {"mode": "hardcoded", "from": []}})",
       {C1, "error missingRequiredField .parameters.from", "error missingRequiredField .parameters.to"}},
      {R"({"type": "drag", "description": "", "parameters": {"mode": "hardcoded", "from": {"x": 9}, "to": "Trash"}})",
       {C1, "error missingRequiredField .parameters.to"}},
  });
}

// runTest and reuseSteps accept either a name or an identifier, and the finding for having neither
// is placed on the name. A name of white space counts as absent, and so does a udiName.
TEST(InteractionRules, ReferencesToTestsAndTemplates) {
  // Steps count from 0 and both ends may be equal, so 2 to 2 passes; 0 to 400 shows there is no
  // upper limit here. With -1 and -2 both ends are reported, since -1 is negative and -2 is below
  // -1. Without fromStep there is nothing to compare toStep with, so only the missing start is
  // reported.
  expectStepFindings({
      {R"({"type": "runTest", "description": "", "referencedTestName": "Log in"})", {}},
      // The identifier is not trimmed: spaces count as given.
      {R"({"type": "runTest", "description": "", "referencedTestName": "  ", "referencedTestId": "  "})", {}},
      {R"({"type": "runTest", "description": "", "referencedTestName": " \t"})",
       {"error missingRequiredField .referencedTestName"}},
      {R"({"type": "runTest", "description": "", "referencedTestId": ""})",
       {"error missingRequiredField .referencedTestName"}},
      {R"({"type": "userDefined", "description": "", "udiName": "Accept cookies"})", {}},
      {R"({"type": "userDefined", "description": "", "udiName": " "})", {"error missingRequiredField .udiName"}},
      {R"({"type": "userDefined", "description": ""})", {"error missingRequiredField .udiName"}},
      {R"({"type": "reuseSteps", "description": "", "referencedTestName": "Log in", "fromStep": 2, "toStep": 2})", {}},
      {R"({"type": "reuseSteps", "description": "", "referencedTestId": "x", "fromStep": 0, "toStep": 400})", {}},
      {R"({"type": "reuseSteps", "description": "", "referencedTestName": "Log in", "fromStep": -1, "toStep": -2})",
       {"error invalidParameterType .fromStep", "error invalidParameterType .toStep"}},
      {R"({"type": "reuseSteps", "description": "", "referencedTestName": "Log in", "fromStep": 3, "toStep": 1})",
       {"error invalidParameterType .toStep"}},
      {R"({"type": "reuseSteps", "description": "", "referencedTestName": "Log in", "toStep": 3})",
       {"error missingRequiredField .fromStep"}},
      {R"({"type": "reuseSteps", "description": ""})",
       {"error missingRequiredField .referencedTestName", "error missingRequiredField .fromStep"}},
  });
}

// An unknown type ends the checks for the step. The "swipe" row carries goBack, which a builtIn
// step would be refused for on iOS, and " tap" has an unquoted description; neither adds a
// finding. The type is not trimmed, and ignoring case does not extend to underscores.
TEST(InteractionRules, UnrecognisedTypeGetsOnlyItsOwnIssue) {
  expectStepFindings({
      {R"({"type": "swipe", "description": "", "parameters": {"command": "goBack"}})",
       {"error unknownInteractionType .type"}},
      {R"({"type": "keyboard_input", "description": ""})", {"error unknownInteractionType .type"}},
      {R"({"type": " tap", "description": "Pay"})", {"error unknownInteractionType .type"}},
      {R"({"type": "", "description": ""})", {"error unknownInteractionType .type"}},
  });
}

// Covers what the finding lines leave out: the full message and the suggested value. Messages name
// a known type in its standard spelling, so "TAP" reads as tap and "assert" as visualAssert, while
// an unknown type is echoed as written.
TEST(InteractionRules, MessagesAndSuggestions) {
  struct Case {
    const char* step;
    // Selects which of the step's issues the row is about, since a tap or a scroll also has its
    // compositionOnly issue.
    ValidationIssue::Code code;
    std::string message;
    std::string suggestion;  // compact JSON, empty for none
  };
  using Code = ValidationIssue::Code;
  // Appears in two of the messages, which are compared in full, so adding or reordering a command
  // changes both. "none" stays in the list although it is refused with a message of its own.
  const std::string tenCommands =
      "none, terminateApplication, openApplication, openUrl, goHome, goBack, hitReturnKey, clearText, "
      "hitBackspaceKey, tapToDismiss";
  // Suggestions are compared as JSON text, so strings keep their quotes. For a misplaced duration
  // the suggestion is the value that was given, to be moved to the right key: {"max": 2.5} comes
  // back as {"max":2.5}. A null comes back as the text null, which is different from no suggestion
  // at all.
  for (const auto& c : std::vector<Case>{
           {R"({"type": "TAP", "description": "Pay now"})", Code::missingQuotedUiText,
            "tap descriptions must include the visible UI text in quotes. Quarnel's text matcher accepts single "
            "quotes, backticks, double quotes, or smart quotes — pick one. Example: \"Button labeled 'Log In'\" or "
            "\"Do you see text `Welcome`?\". Got: \"Pay now\"",
            ""},
           {R"({"type": "assert", "description": "Paid"})", Code::missingQuotedUiText,
            "visualAssert descriptions must include the visible UI text in quotes. Quarnel's text matcher accepts "
            "single quotes, backticks, double quotes, or smart quotes — pick one. Example: \"Button labeled 'Log "
            "In'\" or \"Do you see text `Welcome`?\". Got: \"Paid\"",
            ""},
           {R"({"type": "input", "description": " "})", Code::emptyInputText,
            "input.description is the literal text to type and must be non-empty. Use [[random(N)]] / "
            "[[randomDigits(N)]] markers for unique values.",
            ""},
           {R"({"type": "scroll", "description": "", "parameters": {"direction": "Up"}})", Code::invalidEnumValue,
            "Unknown scroll direction 'Up'. Valid: auto, up, down, left, right.", ""},
           {R"({"type": "builtIn", "description": ""})", Code::missingRequiredField,
            "builtIn interactions require parameters.command. Valid: " + tenCommands + ".", ""},
           {R"({"type": "builtIn", "description": "", "parameters": {"command": "reboot"}})", Code::invalidEnumValue,
            "Unknown builtIn command 'reboot'. Valid: " + tenCommands + ".", ""},
           {R"({"type": "builtIn", "description": "", "parameters": {"command": "none"}})", Code::invalidEnumValue,
            "builtIn command 'none' is not a valid command.", ""},
           {R"({"type": "builtIn", "description": "Shop", "parameters": {"command": "openApplication"}})",
            Code::wrongAppNamePlaceholder,
            "openApplication.description must be exactly '{{APP_NAME}}'. Quarnel substitutes the real bundle name "
            "after building.",
            R"("{{APP_NAME}}")"},
           {R"({"type": "builtIn", "description": "", "parameters": {"command": "openUrl"}})",
            Code::missingRequiredField,
            "openUrl.description must be a URL (e.g. \"https://example.com\") or a `$paramName` placeholder.",
            R"("https://example.com")"},
           {R"({"type": "builtIn", "description": "", "parameters": {"command": "goBack"}})", Code::androidOnlyCommand,
            "goBack is Android-only. On iOS, use a tap/scroll back gesture or rely on tap-on-back-button.",
            R"({"command":"tapToDismiss"})"},
           {R"({"type": "builtIn", "description": " 0 ", "parameters": {"command": "hitBackspaceKey"}})",
            Code::invalidBackspaceCount,
            "hitBackspaceKey.description must be a positive integer count, e.g. \"5\". Got: \" 0 \"", R"("1")"},
           {R"({"type": "delay", "description": "", "parameters": {"totalSeconds": {"max": 2.5}}})",
            Code::unknownParameter, "delay does not accept 'totalSeconds' (that belongs to waitToLoad). Use 'seconds'.",
            R"({"max":2.5})"},
           {R"({"type": "delay", "description": ""})", Code::missingRequiredField,
            "delay requires parameters.seconds (a non-negative number, e.g. 1.5).", ""},
           {R"({"type": "waitToLoad", "description": "", "parameters": {"seconds": 4}})", Code::unknownParameter,
            "waitToLoad does not accept 'seconds' (that belongs to delay). Use 'totalSeconds'.", "4"},
           {R"({"type": "waitToLoad", "description": "", "parameters": {"seconds": null}})", Code::unknownParameter,
            "waitToLoad does not accept 'seconds' (that belongs to delay). Use 'totalSeconds'.", "null"},
           {R"({"type": "waitToLoad", "description": ""})", Code::missingRequiredField,
            "waitToLoad requires parameters.totalSeconds (max seconds to wait, e.g. 5).", ""},
           {R"({"type": "drag", "description": ""})", Code::missingRequiredField,
            "drag requires parameters.mode = 'auto' (AI-driven) or 'hardcoded' (explicit coords).", ""},
           {R"({"type": "drag", "description": "", "parameters": {"mode": "auto"}})", Code::missingRequiredField,
            "drag(auto) requires at least 'what' (what to drag) and/or 'to' (where to drag it).", ""},
           {R"({"type": "drag", "description": "", "parameters": {"mode": "hardcoded", "to": {}}})",
            Code::missingRequiredField, "drag(hardcoded) requires parameters.from = {x, y} with values in [0,1].", ""},
           {R"({"type": "drag", "description": "", "parameters": {"mode": "hardcoded", "from": {}}})",
            Code::missingRequiredField, "drag(hardcoded) requires parameters.to = {x, y} with values in [0,1].", ""},
           {R"({"type": "runTest", "description": ""})", Code::missingRequiredField,
            "runTest requires either 'referencedTestName' or 'referencedTestId'.", ""},
           {R"({"type": "userDefined", "description": ""})", Code::missingRequiredField,
            "userDefined requires 'udiName' — the name of an existing user-defined interaction (see "
            "describe_project's userDefinedInteractions).",
            ""},
           {R"({"type": "reuseSteps", "description": "", "fromStep": 0})", Code::missingRequiredField,
            "reuseSteps requires 'referencedTestName' or 'referencedTestId' — the source test to clone steps from.",
            ""},
           {R"({"type": "reuseSteps", "description": "", "referencedTestName": "Log in"})", Code::missingRequiredField,
            "reuseSteps requires 'fromStep' (0-based index into the source test's steps, as listed by "
            "describe_project).",
            ""},
           {R"({"type": "reuseSteps", "description": "", "referencedTestName": "Log in", "fromStep": -1})",
            Code::invalidParameterType, "fromStep must be >= 0.", ""},
           {R"({"type": "reuseSteps", "description": "", "referencedTestName": "L", "fromStep": 1, "toStep": 0})",
            Code::invalidParameterType, "toStep must be >= fromStep (omit it to reuse the single step at fromStep).",
            ""},
           {R"({"type": "Swipe", "description": ""})", Code::unknownInteractionType,
            "Unknown interaction type 'Swipe'. Valid types: tap, input, visualAssert, scroll, builtIn, delay, "
            "waitToLoad, drag, runTest, userDefined, reuseSteps.",
            ""},
       }) {
    SCOPED_TRACE(c.step);
    auto result = validateStep(c.step);
    // Takes the first issue with the wanted code, so a row must not raise an earlier one with the
    // same code. That is why the reuseSteps row for a missing reference supplies "fromStep": 0,
    // which leaves only one missingRequiredField.
    auto found = std::find_if(result.issues.begin(), result.issues.end(),
                              [&](const ValidationIssue& issue) { return issue.code() == c.code; });
    // Fatal because the lines below dereference the iterator. It leaves the whole test, so later
    // rows are not run after such a failure.
    ASSERT_NE(found, result.issues.end());
    EXPECT_EQ(found->severity(), ValidationIssue::Severity::error);
    EXPECT_EQ(found->message(), c.message);
    EXPECT_EQ(encodedSuggestion(*found), c.suggestion);
  }
}

// The rules echo descriptions into messages: a long one must come back whole, not cut or
// mangled.
TEST(InteractionRules, LongDescriptionsAreEchoedWhole) {
  // 262,144 letters, then a two-byte character and a line break, 262,147 bytes in UTF-8. It holds
  // no quote character, so it raises the finding whose message repeats the description. The odd
  // ending would show a cut inside a character or an escaped line break.
  std::string description(256 * 1024, 'x');
  description += "\u00E9\n";
  // visualAssert is used because it has no compositionOnly finding, which leaves exactly one issue
  // to look at. Dumping escapes the line break for the JSON text, and the validator sees it
  // decoded again.
  auto step = nlohmann::json{{"type", "visualAssert"}, {"description", description}};
  auto result = validateStep(step.dump());
  // Fatal so that the first issue is never read from an empty list.
  ASSERT_EQ(result.issues.size(), 1u);
  const std::string& message = result.issues[0].message();
  // The message ends with the description and a closing quote, so the tail compared is one byte
  // longer than the description, 262,148 bytes. Were the message shorter than that, the unsigned
  // subtraction would wrap and substr would throw, which also fails the test.
  EXPECT_EQ(message.substr(message.size() - description.size() - 1), description + "\"");
}

}  // namespace
}  // namespace quarnel::core
