// The walk of the test validator and its rules for the file, each test, the shape of a
// test's step list and conditional branches. The rules inside one step are in
// interaction_rules.cpp.
#include "core/test_validator.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/internal/validator_text.hpp"

namespace quarnel::core {
namespace {

using validator::error;
using validator::isEmpty;
using validator::warning;
using Code = ValidationIssue::Code;
using Map = AnyCodable::Map;

// Compared byte for byte with the second step's description and also handed back as the suggested
// value, so even a trailing space, as in "{{APP_NAME}} ", is refused. The messages below spell the
// same literal out by hand and must change along with it.
constexpr std::string_view kAppNamePlaceholder = "{{APP_NAME}}";
// Shown to agents as the shape an app identifier takes.
constexpr std::string_view kExampleAppIdentifier = "com.example.app";

// Both arguments deduce E, so an optional has to be dereferenced at the call; passing
// std::optional<InteractionType> itself would not compile.
template <class E>
bool contains(const std::vector<E>& set, E value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// An absent list and an empty one both mean "no branch": a step with "children": [] gets no branch
// checks and does not trigger the self-healing warning.
bool hasChildren(const AgentTestSchema::AgentInteraction& step) { return step.children && !step.children->empty(); }

// {"type": "builtIn", "description": description, "parameters": {"command": command}}
AnyCodable builtInStepSuggestion(std::string_view command, std::string_view description) {
  // The views are copied into std::string, the same type builtInCommand asks for when it reads a
  // command back out of the parameters.
  return AnyCodable(Map{{"type", std::string("builtIn")},
                        {"description", std::string(description)},
                        {"parameters", Map{{"command", std::string(command)}}}});
}

// Shared by top-level steps and branch children, so both report an unknown condition in the same
// words. The valid names come from the enum, which keeps the list in step with it.
std::string unknownConditionMessage(const std::string& value) {
  return "Unknown previousStepCondition '" + value +
         "'. Valid values: " + validator::joinedRawNames<PreviousStepCondition>() + ".";
}

// Only the exact raw name selects Android; anything else, "Android" included, is iOS.
AgentTargetPlatform targetPlatformOf(const AgentTestSchema& file) {
  // The presence test has to come first, because the field is dereferenced right after it. A
  // missing value, "ios" and "windows" all end up as iOS, and the unrecognized spelling raises no
  // issue of its own here.
  if (file.targetPlatform && fromRawValue<AgentTargetPlatform>(*file.targetPlatform) == AgentTargetPlatform::android)
    return AgentTargetPlatform::android;
  return AgentTargetPlatform::iOS;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. delay and visualAssert are absent from it and may therefore stand at a test's top
// level.
const std::vector<InteractionType>& TestValidator::concreteAuthoringTypes() {
  static const std::vector<InteractionType> types{InteractionType::tap, InteractionType::input,
                                                  InteractionType::scroll, InteractionType::drag};
  return types;
}

// Worked out by exclusion from the full enum, so a newly added interaction type is accepted in
// branches until it is excluded here. tap, input, scroll and drag stay in, although the top level
// refuses them.
const std::vector<InteractionType>& TestValidator::allowedChildTypes() {
  static const std::vector<InteractionType> types = [] {
    std::vector<InteractionType> out;
    for (InteractionType type : allCases<InteractionType>())
      if (type != InteractionType::userDefined && type != InteractionType::reuseSteps) out.push_back(type);
    return out;
  }();
  return types;
}

// Consulted from both sides: validateConditionalStructure looks up the parent step's command here,
// and validateBranchChild looks up the child's.
const std::vector<BuiltInCommand>& TestValidator::lifecycleCommands() {
  static const std::vector<BuiltInCommand> commands{BuiltInCommand::terminateApplication,
                                                    BuiltInCommand::openApplication};
  return commands;
}

// Every way of not naming a command ends in nullopt, so callers can compare the result directly
// with the command they want. A tap step that carries "terminateApplication" in its parameters
// yields nothing and cannot pass for a bookend.
std::optional<BuiltInCommand> TestValidator::builtInCommand(const AgentInteraction& step) {
  if (interactionTypeFromWire(step.type) != InteractionType::builtIn) return std::nullopt;
  if (!step.parameters || step.parameters->empty()) return std::nullopt;
  auto found = step.parameters->find("command");
  if (found == step.parameters->end()) return std::nullopt;
  // The lookup gives null when the value holds another type, such as the array ["goHome"], so the
  // pointer is tested before it is read.
  const auto* command = found->second.as<std::string>();
  if (!command) return std::nullopt;
  // The name must match exactly, unlike the type above: "BuiltIn" with "goHome" is found,
  // "builtIn" with "gohome" is not.
  return fromRawValue<BuiltInCommand>(*command);
}

ValidationResult TestValidator::validate(const AgentTestSchema& file) {
  ValidationResult result;
  // Worked out once and passed down, so the platform fields and the steps are judged for the same
  // platform.
  AgentTargetPlatform platform = targetPlatformOf(file);
  // Both calls append to the same vector, so their order here is the order in which the issues are
  // returned.
  validatePlatformFields(file, platform, result.issues);
  validateTests(file, platform, result.issues);
  return result;
}

bool TestValidator::isAuthoringRule(const ValidationIssue& issue) {
  using Code = ValidationIssue::Code;
  // The decision rests on the code alone, not on path or severity. wrongAppNamePlaceholder and
  // emptyInteractionsArray fall to the default and do not count as authoring rules, and neither
  // does a new code until it is listed.
  switch (issue.code()) {
    case Code::compositionOnly:
    case Code::missingFirstInteraction:
    case Code::missingSecondInteraction:
    case Code::missingLastInteraction:
      return true;
    default:
      return false;
  }
}

// The two platforms are not treated alike: Android fields on an iOS target bring a warning, while
// iOS fields on an Android target go unmentioned.
void TestValidator::validatePlatformFields(const AgentTestSchema& file, AgentTargetPlatform platform, Issues& into) {
  // A missing or null buildFirst differs from false and so counts as building. Only an explicit
  // false waives the project path; the app identifier is required either way.
  bool builds = file.buildFirst != false;
  if (platform == AgentTargetPlatform::iOS) {
    if (isEmpty(file.iosProjectPath) && builds)
      into.push_back(error(Code::missingRequiredField, "iosProjectPath",
                           "iOS targets require 'iosProjectPath' when Quarnel builds. To run a binary already "
                           "installed on the simulator — your own build, or a preinstalled system app like "
                           "com.apple.Maps — pass buildFirst:false and omit the path."));
    if (isEmpty(file.bundleIdentifier))
      into.push_back(error(Code::missingRequiredField, "bundleIdentifier",
                           "iOS targets require 'bundleIdentifier' (e.g. " + std::string(kExampleAppIdentifier) +
                               ")."));
    // This looks at presence, not content, so even an empty applicationId triggers it. One warning
    // covers both fields, and its path is androidProjectPath even if just applicationId was set.
    if (file.androidProjectPath || file.applicationId)
      into.push_back(warning(Code::platformFieldMismatch, "androidProjectPath",
                             "Android fields are ignored when targetPlatform is iOS."));
    // Ends the iOS case; without it the Android requirements below would be applied to iOS files
    // as well.
    return;
  }
  if (isEmpty(file.androidProjectPath) && builds)
    into.push_back(error(Code::missingRequiredField, "androidProjectPath",
                         "Android targets require 'androidProjectPath' when Quarnel builds. To run an APK already "
                         "installed on the emulator — your own build, or a preinstalled app — pass "
                         "buildFirst:false and omit the path."));
  if (isEmpty(file.applicationId))
    into.push_back(error(Code::missingRequiredField, "applicationId",
                         "Android targets require 'applicationId' (e.g. " + std::string(kExampleAppIdentifier) +
                             ")."));
}

void TestValidator::validateTests(const AgentTestSchema& file, AgentTargetPlatform platform, Issues& into) {
  // With no tests there is nothing to walk, but the platform issues collected before this call
  // stay in the result.
  if (file.tests.empty()) {
    into.push_back(
        error(Code::missingTests, "tests", "'tests' array is empty. Provide at least one test."));
    return;
  }
  // Spans the whole file, since duplicates are looked for across tests.
  std::unordered_set<std::int64_t> seenIndexes;
  for (std::size_t i = 0; i < file.tests.size(); ++i) {
    const AgentTest& test = file.tests[i];
    // Paths use the position in the array rather than test.index, so two tests sharing an index
    // can still be told apart.
    const std::string testPath = "tests[" + std::to_string(i) + "]";

    // insert reports false when the index is already there. Three tests with index 1 give two
    // warnings, on the second and third; the first is not reported.
    if (!seenIndexes.insert(test.index).second)
      into.push_back(warning(Code::duplicateTestIndex, testPath + ".index",
                             "Duplicate test index " + std::to_string(test.index) +
                                 ". Each test should have a unique index."));

    // An empty step list returns from this call alone, so the test's self-healing mode is still
    // checked afterwards.
    validateInteractions(test.interactions, test.name, platform, testPath + ".interactions", into);

    const auto& mode = test.selfHealingMode;
    // The comparison is exact: "FullTest" and "" are errors, while leaving the field out is
    // accepted.
    if (mode && *mode != "off" && *mode != "fullTest")
      into.push_back(error(Code::invalidEnumValue, testPath + ".selfHealingMode",
                           "selfHealingMode must be 'off' or 'fullTest'. ('perStep' is editor-only — per-step "
                           "healing flags are not on the wire.)",
                           validator::stringSuggestion("fullTest")));

    bool branches = std::any_of(test.interactions.begin(), test.interactions.end(), hasChildren);
    // A missing mode is treated like "off". A branching test with "perStep" gets the error above
    // but not this warning, so one mode value never yields both.
    if (branches && (!mode || *mode == "off"))
      into.push_back(warning(Code::invalidConditionalStructure, testPath + ".selfHealingMode",
                             "This test branches on state (a router/state-aware prerequisite) but has self-healing "
                             "off. Routers are the resilience layer — consider selfHealingMode 'fullTest' so it "
                             "absorbs ambient-state drift while the feature tests it composes stay strict.",
                             validator::stringSuggestion("fullTest")));
  }
}

// The shape of the whole list is judged before any single step, so a missing closing bookend is
// reported ahead of the problems of step 0.
void TestValidator::validateInteractions(const std::vector<AgentInteraction>& steps, const std::string& testName,
                                         AgentTargetPlatform platform, const std::string& stepsPath,
                                         Issues& into) {
  // Returning here is also what permits front() and size() - 1 below; on an empty list the
  // subtraction would wrap around.
  if (steps.empty()) {
    into.push_back(error(Code::emptyInteractionsArray, stepsPath, "Test '" + testName + "' has no interactions."));
    return;
  }

  if (builtInCommand(steps.front()) != BuiltInCommand::terminateApplication)
    into.push_back(error(Code::missingFirstInteraction, stepsPath + "[0]",
                         "Test '" + testName +
                             "' must start with a builtIn/terminateApplication interaction (clean-slate guarantee).",
                         builtInStepSuggestion("terminateApplication", "")));

  // A list of one step skips this rule. A lone terminateApplication step therefore passes, serving
  // as both first and last.
  if (steps.size() >= 2) {
    const AgentInteraction& second = steps[1];
    if (builtInCommand(second) == BuiltInCommand::openApplication) {
      // The step's own rules look at this description too, so a wrong placeholder in the second
      // step is reported twice with the same path.
      if (second.description != kAppNamePlaceholder)
        into.push_back(error(Code::wrongAppNamePlaceholder, stepsPath + "[1].description",
                             "openApplication description must be the literal string '{{APP_NAME}}'. Quarnel "
                             "replaces this placeholder after building the app and resolving its bundle/display "
                             "name.",
                             validator::stringSuggestion(std::string(kAppNamePlaceholder))));
    } else {
      // A misspelled command such as "OpenApplication" lands here as well, because builtInCommand
      // finds no command in it.
      into.push_back(error(Code::missingSecondInteraction, stepsPath + "[1]",
                           "Test '" + testName +
                               "' second interaction must be builtIn/openApplication with description "
                               "'{{APP_NAME}}'.",
                           builtInStepSuggestion("openApplication", kAppNamePlaceholder)));
    }
  }

  const std::size_t last = steps.size() - 1;
  // In a list of one step this examines the same step as the opening rule, so a lone delay
  // collects both errors at index 0.
  if (builtInCommand(steps[last]) != BuiltInCommand::terminateApplication)
    into.push_back(error(Code::missingLastInteraction, stepsPath + "[" + std::to_string(last) + "]",
                         "Test '" + testName +
                             "' must end with a builtIn/terminateApplication interaction so the simulator is left "
                             "clean.",
                         builtInStepSuggestion("terminateApplication", "")));

  for (std::size_t j = 0; j < steps.size(); ++j) {
    const std::string stepPath = stepsPath + "[" + std::to_string(j) + "]";
    // No call stops the next. A top-level tap described as Pay, without quotes, is reported first
    // as compositionOnly and then for its missing quoted text.
    rejectConcreteAuthoringAtTopLevel(steps[j], stepPath, into);
    validateInteraction(steps[j], platform, stepPath, into);
    validateConditionalStructure(steps[j], platform, stepPath, into);
  }
}

void TestValidator::rejectConcreteAuthoringAtTopLevel(const AgentInteraction& step, const std::string& path,
                                                      Issues& into) {
  auto type = interactionTypeFromWire(step.type);
  // A type that cannot be read passes silently here; validateInteraction is where it is reported.
  if (!type || !contains(concreteAuthoringTypes(), *type)) return;
  std::string message = "'";
  // Quotes the canonical name, so "Scroll" in the file appears as 'scroll' in the message.
  message += rawValue(*type);
  message +=
      "' is a concrete step — author it with explore_flow (Quarnel grounds each step on the real screen), then "
      "COMPOSE the result here with runTest / userDefined / reuseSteps. create_test no longer authors blind "
      "taps/inputs/scrolls/drags. (Concrete actions are still allowed inside a recovery branch's children to "
      "dismiss an OS interrupt.)";
  into.push_back(error(Code::compositionOnly, path + ".type", std::move(message)));
}

void TestValidator::validateConditionalStructure(const AgentInteraction& step, AgentTargetPlatform platform,
                                                 const std::string& path, Issues& into) {
  // Checked before the early return, since a step without children can still carry a condition.
  if (step.previousStepCondition) validateTopLevelCondition(*step.previousStepCondition, path, into);
  if (!hasChildren(step)) return;

  auto command = builtInCommand(step);
  // Adds an issue without returning, so the children of a lifecycle step are still examined below.
  if (command && contains(lifecycleCommands(), *command))
    into.push_back(error(Code::invalidConditionalStructure, path + ".children",
                         "builtIn/" + std::string(rawValue(*command)) +
                             " cannot carry a conditional branch — lifecycle bookends are normalized into the "
                             "runtime scaffold. Anchor the branch on the functional step the interrupt blocks."));

  const auto& children = *step.children;
  for (std::size_t k = 0; k < children.size(); ++k)
    validateBranchChild(children[k], platform, path + ".children[" + std::to_string(k) + "]", into);
}

void TestValidator::validateTopLevelCondition(const std::string& condition, const std::string& path, Issues& into) {
  const std::string conditionPath = path + ".previousStepCondition";
  // Anything that is not one of the two known names falls to the last case, "PreviousFailed"
  // included. A condition added to the enum would be reported there as unknown until it gets a
  // case of its own.
  auto known = fromRawValue<PreviousStepCondition>(condition);
  if (known == PreviousStepCondition::previousFailed)
    into.push_back(error(Code::invalidConditionalStructure, conditionPath,
                         "previousStepCondition on a TOP-LEVEL step is ignored by the runtime — this step would "
                         "run unconditionally, not on failure. To run steps when another step fails, nest them "
                         "as that step's `children` with previousStepCondition 'previousFailed' (the recovery "
                         "branch)."));
  else if (known == PreviousStepCondition::previousSucceeded)
    into.push_back(warning(Code::invalidConditionalStructure, conditionPath,
                           "previousStepCondition has no effect on a top-level step (steps already run in "
                           "order). It selects branch membership for `children` only — drop it here."));
  else
    into.push_back(error(Code::invalidEnumValue, conditionPath, unknownConditionMessage(condition)));
}

// The checks run in a fixed order: nesting, condition, type, lifecycle command, then the step's
// own rules. A missing condition is the one finding that ends them early.
void TestValidator::validateBranchChild(const AgentInteraction& child, AgentTargetPlatform platform,
                                        const std::string& childPath, Issues& into) {
  // Deeper levels are stripped on load, so they are reported once here and never walked.
  if (hasChildren(child))
    into.push_back(error(Code::invalidConditionalStructure, childPath + ".children",
                         "Conditional branches are ONE level deep — a child cannot have children of its own "
                         "(Quarnel strips deeper nesting on load). Flatten the branch into a sequence of "
                         "children on the same parent."));

  if (!child.previousStepCondition) {
    into.push_back(error(Code::invalidConditionalStructure, childPath + ".previousStepCondition",
                         "Every child must declare previousStepCondition: 'previousFailed' = recovery branch "
                         "(runs when the parent step fails, and the parent then soft-fails instead of failing "
                         "the test), 'previousSucceeded' = runs only when the parent succeeds.",
                         validator::stringSuggestion("previousFailed")));
    // Nothing more is said about a child without a condition: a userDefined child lacking both its
    // condition and its udiName gives one issue here, not three.
    return;
  }

  // An unknown value, unlike a missing one, does not stop the remaining checks.
  if (!fromRawValue<PreviousStepCondition>(*child.previousStepCondition))
    into.push_back(error(Code::invalidEnumValue, childPath + ".previousStepCondition",
                         unknownConditionMessage(*child.previousStepCondition)));

  auto childType = interactionTypeFromWire(child.type);
  if (childType && !contains(allowedChildTypes(), *childType)) {
    // Built when the first refused child turns up, then reused. Sorting keeps the message
    // independent of the order in which the enum declares its cases.
    static const std::string allowedList = [] {
      std::vector<std::string_view> names;
      for (InteractionType type : allowedChildTypes()) names.push_back(rawValue(type));
      std::sort(names.begin(), names.end());
      return validator::joined(names);
    }();
    // Quotes the type as the file spells it, so 'REUSESTEPS' keeps its capitals, whereas the
    // composition rule prints the canonical name.
    into.push_back(error(Code::invalidConditionalStructure, childPath + ".type",
                         "'" + child.type +
                             "' cannot be a branch child — branches allow primitive actions and runTest (" +
                             allowedList + "). Compose userDefined/reuseSteps at the top level instead."));
  }

  auto childCommand = builtInCommand(child);
  if (childCommand && contains(lifecycleCommands(), *childCommand))
    into.push_back(error(Code::invalidConditionalStructure, childPath + ".parameters.command",
                         "builtIn/" + std::string(rawValue(*childCommand)) +
                             " is not valid inside a branch — it would terminate/relaunch the app mid-test. "
                             "Branches handle in-app recovery (dismiss the dialog, retry the step)."));

  // Neither the composition rule nor validateConditionalStructure is called for a child, which is
  // why a tap is accepted here and why the walk ends at this level.
  validateInteraction(child, platform, childPath, into);
}

}  // namespace quarnel::core
