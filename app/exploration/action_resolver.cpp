/*
 * Turns the planner's loosely shaped actions into steps of the test model, and lists the actions
 * the planner may choose from. resolve() handles the action and its direct children; for each,
 * resolveOne() maps the wire name to an interaction type, splits the JSON parameters into an outer
 * and a nested object, and hands both to the builder of that type. Builders read through small
 * lookup helpers that treat a missing key and a value of the wrong type alike. What cannot be
 * resolved ends in refuse(), which throws, so a caller gets a whole step or an exception.
 */
#include "app/exploration/action_resolver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/model/planned_step.hpp"
#include "base/json_text.hpp"
#include "base/text.hpp"
#include "core/input_schema.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::exploration {
namespace {

using Json = nlohmann::json;
using ResolverError = ExplorationActionResolverError;

std::string_view caseName(ResolverError::Case c) {
  switch (c) {
    case ResolverError::Case::unknownActionName: return "unknownActionName";
    case ResolverError::Case::appExitActionBlocked: return "appExitActionBlocked";
    case ResolverError::Case::missingRequiredParam: return "missingRequiredParam";
    case ResolverError::Case::invalidParamValue: return "invalidParamValue";
  }
  // Reached only by a value outside the enumeration; without a default label the compiler can warn
  // when a new case is not named above.
  return "";
}

// The message as a string literal: quotes and backslashes escaped.
std::string quotedLiteral(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    // The escape goes in before the character itself, so say "hi" becomes "say \"hi\"". Other
    // characters, line breaks included, pass through unchanged.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The noreturn mark lets callers dereference an optional right after the check that refuses, and
// lets resolveOne end without a return value.
[[noreturn]] void refuse(ResolverError::Case c, std::string message) { throw ResolverError(c, std::move(message)); }

// Accepts null and non-objects, so lookups can be chained without checks in between. The result
// points into the object and must not outlive it. A key holding JSON null is found and gives a
// non-null pointer.
const Json* member(const Json* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  auto found = object->find(key);
  return found == object->end() ? nullptr : &*found;
}

// A number or other non-string under the key counts as absent and is not converted, so callers
// move on to their next candidate.
std::optional<std::string> stringAt(const Json* object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Integers qualify too and are converted to double.
std::optional<double> numberAt(const Json* object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// A JSON integer, or a fractional number truncated toward zero; numbers beyond 64 bits
// saturate.
std::optional<std::int64_t> integerAt(const Json* object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_number()) return std::nullopt;
  // Must come before the integer test: is_number_integer() is also true for unsigned values, and
  // reading one above the signed maximum as int64 would turn it negative.
  if (value->is_number_unsigned()) {
    auto number = value->get<std::uint64_t>();
    return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(number);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  // 2.9 becomes 2 and -2.9 becomes -2. The bounds below lie just inside the 64-bit limits of about
  // 9.22e18, because casting a double outside the range is undefined behaviour.
  double number = std::trunc(value->get<double>());
  if (number >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (number <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(number);
}

// The order of the candidates is their priority. Blank text is passed over like a missing value,
// and the winner comes back trimmed: a blank, then " OK ", gives "OK".
std::optional<std::string> firstNonBlank(std::initializer_list<std::optional<std::string>> candidates) {
  for (const auto& candidate : candidates) {
    if (!candidate) continue;
    auto trimmed = base::trimmed(*candidate);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

// Drops only the empty string; text made of spaces stays, unlike in firstNonBlank.
std::optional<std::string> nonEmpty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// Both coordinates must be numbers; with only one of them there is no point, and the caller tries
// its other readings of the value.
std::optional<base::NormalizedPoint> pointAt(const Json* object) {
  if (!object || !object->is_object()) return std::nullopt;
  auto x = numberAt(object, "x"), y = numberAt(object, "y");
  if (!x || !y) return std::nullopt;
  // As the planner gave them: the drag engine pulls a point off the screen back onto it when
  // it injects the drag.
  return base::NormalizedPoint{*x, *y};
}

// A missing or non-string value gives nullopt, so an optional setting is left unset and the step
// is not refused for it.
template <class Enum>
std::optional<Enum> rawValueAt(const Json* object, std::string_view key) {
  auto text = stringAt(object, key);
  if (!text) return std::nullopt;
  return core::fromRawValue<Enum>(*text);
}

std::set<std::string> allowedCommands(core::TargetPlatform platform) {
  // A copy, because the set behind the reference is shared; inserting goBack there would offer it
  // to the other platforms as well.
  auto allowed = ExplorationActionResolver::inAppBuiltInCommands();
  if (platform == core::TargetPlatform::android) allowed.insert("goBack");
  return allowed;
}

}  // namespace

// The text reads like missingRequiredParam("tap.description"). The base class is initialised
// before the members, so the message is quoted before the move into message_ empties it.
ExplorationActionResolverError::ExplorationActionResolverError(Case c, std::string message)
    : quarnel::Error(std::string(caseName(c)) + "(" + quotedLiteral(message) + ")"), case_(c), message_(std::move(message)) {}

std::string promptNumber(double value) {
  std::string text = base::formatJsonDouble(value);
  // Keeps a whole number recognisable as a decimal in prompts: "5" becomes "5.0", while "0.25" and
  // "1e+20" stay as they are.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

const std::set<std::string>& ExplorationActionResolver::inAppBuiltInCommands() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::set<std::string> commands{"hitReturnKey", "clearText", "hitBackspaceKey", "tapToDismiss"};
  return commands;
}

// Kept apart from the allowed set so that builtInStep can refuse these with a case of their own,
// not as unknown values.
const std::set<std::string>& ExplorationActionResolver::appExitBuiltInCommands() {
  static const std::set<std::string> commands{"goHome", "terminateApplication", "openUrl"};
  return commands;
}

// Passes the descriptors of the shared schema through, except builtIn, which is narrowed to what
// resolveOne accepts on this platform, then appends runTest and userDefined. Both sides take the
// commands from allowedCommands(), so the offer and the check stay in step.
std::vector<inference::ActionDescriptorDTO> ExplorationActionResolver::availableActions(core::TargetPlatform platform) {
  std::vector<inference::ActionDescriptorDTO> actions;
  for (const auto& descriptor : core::InputSchemaBuilder::individualInteractionDescriptors()) {
    if (descriptor.name() != "builtIn") {
      actions.push_back({descriptor.name(), descriptor.hint(), core::AnyCodable(descriptor.paramsSchema())});
      continue;
    }
    const auto allowed = allowedCommands(platform);  // a std::set: already in code-point order
    std::vector<std::string> names(allowed.begin(), allowed.end());
    // Works on a JSON copy, so the descriptor keeps its full command list.
    Json schema = core::AnyCodable(descriptor.paramsSchema()).toJson();
    // Each level is checked first, because operator[] on a mutable JSON value inserts a missing
    // key and throws on a value that is neither object nor null. If a level is missing, the schema
    // goes out unchanged and only the hint names the subset.
    if (schema.is_object() && schema.contains("properties") && schema["properties"].is_object() &&
        schema["properties"].contains("parameters") && schema["properties"]["parameters"].is_object() &&
        schema["properties"]["parameters"].contains("properties") &&
        schema["properties"]["parameters"]["properties"].is_object() &&
        schema["properties"]["parameters"]["properties"].contains("command") &&
        schema["properties"]["parameters"]["properties"]["command"].is_object())
      schema["properties"]["parameters"]["properties"]["command"]["enum"] = names;
    std::string joined;
    // On Android this gives "clearText, goBack, hitBackspaceKey, hitReturnKey, tapToDismiss";
    // elsewhere goBack is left out.
    for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
    actions.push_back({"builtIn", descriptor.hint() + " In-app subset: " + joined + ".", core::AnyCodable::fromJson(schema)});
  }
  // The schema asks for testId at the top level, but runTestStep is more lenient and also finds it
  // inside "parameters" or under the key "id".
  actions.push_back(
      {"runTest",
       "Run an existing project test inline as a single step. Use this when a prerequisite flow (e.g. 'log in before "
       "logging out') is already covered by an existing test — reusing it via runTest is preferable to re-authoring the "
       "same actions. Set the test id at params.testId (top-level, NOT inside params.parameters).",
       core::AnyCodable::fromJson(Json{
           {"type", "object"},
           {"additionalProperties", false},
           {"required", Json::array({"type", "testId"})},
           {"properties",
            {{"type", {{"const", "runTest"}}},
             {"description",
              {{"type", "string"},
               {"description",
                "Optional human-readable label, e.g. \"Run the Login test as setup\". Quarnel auto-fills a label from the "
                "referenced test if omitted."}}},
             {"testId",
              {{"type", "string"},
               {"description",
                "id of an existing test from the EXISTING TESTS inventory block in the prompt. The runner will execute "
                "that test inline as a sub-step. Use this to reuse a prerequisite flow (e.g. a Login test as the first "
                "step of a Logout test) instead of re-authoring the same actions."}}}}}})});
  // As with runTest, the resolver reads more than the schema asks for: udiName may sit inside
  // "parameters" or be called "name".
  actions.push_back(
      {"userDefined",
       "Embed an existing UDI (named reusable inline step block) as a single step. Use when a fragment you need already "
       "exists in the AVAILABLE UDIS block — reuse it via udiName instead of re-authoring. Set udiName at params.udiName "
       "(top-level, NOT inside params.parameters). Only valid when a matching UDI exists in AVAILABLE UDIS.",
       core::AnyCodable::fromJson(Json{
           {"type", "object"},
           {"additionalProperties", false},
           {"required", Json::array({"type", "udiName"})},
           {"properties",
            {{"type", {{"const", "userDefined"}}},
             {"description",
              {{"type", "string"},
               {"description", "Optional human-readable label. Quarnel auto-fills one from the UDI name if omitted."}}},
             {"udiName",
              {{"type", "string"},
               {"description",
                "name of a UDI from the AVAILABLE UDIS block in the prompt. The runner embeds its steps inline as one "
                "step. Reuse a named fragment (e.g. a 'Log In' block) instead of re-authoring it."}}}}}})});
  return actions;
}

model::ToolboxItemPtr ExplorationActionResolver::makeClosingAssertStep(std::string_view text) {
  auto trimmed = base::trimmed(text);
  // Null tells the caller that there is nothing to assert; visualAssertStep passes text already
  // known not to be blank, so it does not get null.
  if (trimmed.empty()) return nullptr;
  return model::makePlannedStep({.type = core::InteractionType::visualAssert, .prompt = std::string(trimmed)});
}

model::ToolboxItemPtr ExplorationActionResolver::resolve(const inference::NextActionDTO& action,
                                                         const std::vector<inference::ExistingTestDTO>& existingTests,
                                                         const std::vector<inference::ExistingUDIDTO>& availableUDIs,
                                                         core::TargetPlatform platform) const {
  // The parent comes first, so its refusal is the one reported when a child is bad too. A child
  // that is refused throws as well and discards the whole action.
  auto step = resolveOne(action, existingTests, availableUDIs, platform);
  if (action.children && !action.children->empty()) {
    model::ToolboxItems children;
    for (const auto& child : *action.children) {
      auto resolved = resolveOne(child, existingTests, availableUDIs, platform);  // grandchildren never looked at
      // Only the exact text "previousFailed" selects the failure branch; a missing or different
      // condition means the child runs after success.
      resolved->setPreviousStepCondition(child.previousStepCondition == std::optional<std::string>("previousFailed")
                                             ? model::PreviousStepCondition::previousFailed
                                             : model::PreviousStepCondition::previousSucceeded);
      resolved->setChildren({});
      resolved->setIsPartOfTest(true);
      children.push_back(std::move(resolved));
    }
    // Skipped when the action has no children, which leaves the step as its builder made it.
    step->setChildren(std::move(children));
  }
  return step;
}

namespace {

// The planner's parameters of one action: its params object, the "parameters" object inside it
// (when it is one) and the action's target.
struct ActionParams {
  // Both pointers may be null and point into the JSON that resolveOne holds, and target refers to
  // the action, so this bundle is valid only during that call.
  const Json* params;
  const Json* nested;
  const std::optional<std::string>& target;
};

// The prompt is searched in the outer parameters, then in the nested ones, then in the action's
// target. For instance, a blank description beside the label "Sign in" gives the prompt "Sign in".
model::ToolboxItemPtr tapStep(const ActionParams& p) {
  auto prompt = firstNonBlank({stringAt(p.params, "description"), stringAt(p.params, "text"),
                               stringAt(p.params, "label"), stringAt(p.params, "element"),
                               stringAt(p.params, "target"), stringAt(p.nested, "description"),
                               stringAt(p.nested, "text"), stringAt(p.nested, "label"), stringAt(p.nested, "element"),
                               stringAt(p.nested, "target"), p.target});
  if (!prompt) refuse(ResolverError::Case::missingRequiredParam, "tap.description");
  // Region, until and tapCount are read from the nested object only. Without a usable tapCount the
  // step keeps the default of PlannedStep.
  model::PlannedStep tap{.type = core::InteractionType::tap,
                         .prompt = prompt,
                         .regionOfInterest = rawValueAt<core::RegionOfInterest>(p.nested, "regionOfInterest"),
                         .until = nonEmpty(stringAt(p.nested, "until"))};
  // The tap runner bounds the count it sends; the step keeps the planner's number.
  if (auto count = integerAt(p.nested, "tapCount")) tap.tapCount = *count;
  return model::makePlannedStep(tap);
}

// The prompt is the text to type, so spaces at its ends are lost to the trimming in firstNonBlank.
model::ToolboxItemPtr inputStep(const ActionParams& p) {
  auto prompt = firstNonBlank({stringAt(p.params, "description"), stringAt(p.nested, "description"), p.target});
  if (!prompt) refuse(ResolverError::Case::missingRequiredParam, "input.description (text to type)");
  return model::makePlannedStep({.type = core::InteractionType::input, .prompt = prompt});
}

model::ToolboxItemPtr visualAssertStep(const ActionParams& p) {
  auto prompt = firstNonBlank({stringAt(p.params, "description"), stringAt(p.params, "assertText"),
                               stringAt(p.nested, "description"), stringAt(p.nested, "assertText"), p.target});
  if (!prompt) refuse(ResolverError::Case::missingRequiredParam, "visualAssert.description");
  // The prompt becomes a step through the same function as a closing assertion, so both kinds have
  // the same form.
  return ExplorationActionResolver::makeClosingAssertStep(*prompt);
}

model::ToolboxItemPtr scrollStep(const ActionParams& p) {
  // No field is required here: without description and target the prompt is empty and the step is
  // still made.
  return model::makePlannedStep({.type = core::InteractionType::scroll,
                                 .prompt = firstNonBlank({stringAt(p.params, "description"), p.target}).value_or(""),
                                 .regionOfInterest = rawValueAt<core::RegionOfInterest>(p.nested, "regionOfInterest"),
                                 .until = nonEmpty(stringAt(p.nested, "until"))});
}

// Only the in-app commands of the platform: a command that leaves the app is refused by name.
model::ToolboxItemPtr builtInStep(const ActionParams& p, core::TargetPlatform platform) {
  auto command = stringAt(p.nested, "command");
  if (!command) refuse(ResolverError::Case::missingRequiredParam, "builtIn.parameters.command");
  // Tested before the subset, which does not hold these names either: goHome must be reported as
  // appExitActionBlocked, not as invalidParamValue.
  if (ExplorationActionResolver::appExitBuiltInCommands().contains(*command)) {
    refuse(ResolverError::Case::appExitActionBlocked, *command);
  }
  auto parsed = core::fromRawValue<core::BuiltInCommand>(*command);
  // Both conditions are needed: the set decides what the platform allows, so goBack is refused
  // outside Android, and the parse supplies the value dereferenced below.
  if (!allowedCommands(platform).contains(*command) || !parsed)
    refuse(ResolverError::Case::invalidParamValue, "builtIn.command '" + *command + "' is not in the in-app subset");
  return model::makePlannedStep({.type = core::InteractionType::builtIn,
                                 .prompt = stringAt(p.params, "description").value_or(""),
                                 .command = *parsed});
}

model::ToolboxItemPtr delayStep(const ActionParams& p) {
  // Only a number counts; the text "5" is refused as missing. The prompt is built from the number,
  // as in "Wait 5.0s", and a description from the planner is not used.
  auto seconds = numberAt(p.nested, "seconds");
  if (!seconds) refuse(ResolverError::Case::missingRequiredParam, "delay.parameters.seconds");
  // The delay runner never sleeps a negative time; the step keeps the planner's number.
  return model::makePlannedStep(
      {.type = core::InteractionType::delay, .prompt = "Wait " + promptNumber(*seconds) + "s", .seconds = *seconds});
}

model::ToolboxItemPtr waitToLoadStep(const ActionParams& p) {
  auto total = numberAt(p.nested, "totalSeconds");
  if (!total) refuse(ResolverError::Case::missingRequiredParam, "waitToLoad.parameters.totalSeconds");
  auto until = stringAt(p.nested, "until");  // any text, even an empty one
  std::string prompt = "Wait up to " + promptNumber(*total) + "s";
  // An empty until stays on the step but is left out of the prompt. With 10 and "the list shows"
  // the prompt is "Wait up to 10.0s until the list shows".
  if (until && !until->empty()) prompt += " until " + *until;
  return model::makePlannedStep(
      {.type = core::InteractionType::waitToLoad, .prompt = prompt, .until = until, .totalSeconds = *total});
}

// Only a test of the inventory the planner was shown.
model::ToolboxItemPtr runTestStep(const ActionParams& p, const std::vector<inference::ExistingTestDTO>& existingTests) {
  auto id = firstNonBlank({stringAt(p.params, "testId"), stringAt(p.nested, "testId"), stringAt(p.params, "id"),
                           stringAt(p.nested, "id")});
  if (!id) refuse(ResolverError::Case::missingRequiredParam, "runTest.testId (top-level of params)");
  // The id must match an inventory entry exactly, letter case included.
  auto entry = std::find_if(existingTests.begin(), existingTests.end(),
                            [&](const inference::ExistingTestDTO& test) { return test.id == *id; });
  auto uuid = base::Uuid::parse(*id);
  // An id that is listed but does not parse as a UUID is refused too, since the step stores the
  // parsed value. The check also has to precede the use of entry, which may be the end iterator.
  // The step takes its name from the inventory, not from the planner.
  if (entry == existingTests.end() || !uuid)
    refuse(ResolverError::Case::invalidParamValue,
           "runTest.testId '" + *id + "' is not in the existingTests inventory the planner was shown");
  return model::makePlannedStep(
      {.type = core::InteractionType::runTest, .referencedTestId = *uuid, .referencedTestName = entry->name});
}

std::optional<model::UserDefinedTemplate> templateNamed(const ExplorationActionResolver::TemplateSource& templates,
                                                        const std::string& name) {
  // A resolver without a template source finds nothing, so userDefinedStep refuses with the
  // library message.
  if (!templates) return std::nullopt;
  for (auto& candidate : templates()) {
    // Letter case is ignored, as in the inventory check of userDefinedStep; the first match wins.
    if (base::equalIgnoringCase(candidate.name, name)) return std::move(candidate);
  }
  return std::nullopt;
}

// Only a user-defined step of the inventory the planner was shown whose template the library
// still has, with the planner's string arguments.
model::ToolboxItemPtr userDefinedStep(const ActionParams& p, const std::vector<inference::ExistingUDIDTO>& availableUDIs,
                                      const ExplorationActionResolver::TemplateSource& templates) {
  auto name = firstNonBlank({stringAt(p.params, "udiName"), stringAt(p.nested, "udiName"), stringAt(p.params, "name"),
                             stringAt(p.nested, "name")});
  if (!name) refuse(ResolverError::Case::missingRequiredParam, "userDefined.udiName (top-level of params)");
  // The inventory is checked before the library, so a template the planner was not shown is
  // refused even when the library has it.
  const bool shown = std::any_of(availableUDIs.begin(), availableUDIs.end(), [&](const inference::ExistingUDIDTO& udi) {
    return base::equalIgnoringCase(udi.name, *name);
  });
  if (!shown)
    refuse(ResolverError::Case::invalidParamValue,
           "userDefined.udiName '" + *name + "' is not in the AVAILABLE UDIS inventory the planner was shown");
  const auto found = templateNamed(templates, *name);
  // A template can be listed in the inventory yet absent from the library; the separate message
  // tells the two refusals apart.
  if (!found)
    refuse(ResolverError::Case::invalidParamValue, "UDI '" + *name + "' is in the inventory but its template was not found in the library");
  auto udi = std::make_shared<model::UserDefinedInteraction>(*found);
  // Arguments are read from the outer object only, and values that are not strings are skipped: of
  // user "ann" and count 3 only user is kept. Without such an object setArguments is not called.
  if (const Json* arguments = member(p.params, "arguments"); arguments && arguments->is_object()) {
    model::ParameterValues values;
    for (const auto& [key, value] : arguments->items())
      if (value.is_string()) values[key] = value.get<std::string>();
    udi->setArguments(std::move(values));
  }
  // The title uses the library's spelling of the name, not the planner's.
  return model::ToolboxItem::make(base::uppercased(found->name), udi, {}, found->color.color());
}

// "Drag <what> to (x, y)" or "Drag <what> to <hint>", and " until <condition>" when it has one.
std::string defaultDragPrompt(const model::PlannedStep& drag) {
  std::string destination;
  if (drag.to) {
    // snprintf stops at the size of the buffer, so the digits of a huge coordinate are cut off and
    // nothing is written past the end.
    char text[64];
    // Rounds for the prompt only: 0.5 and 0.875 are shown with two decimals, while drag.to keeps
    // the full values.
    std::snprintf(text, sizeof text, "to (%.2f, %.2f)", drag.to->x, drag.to->y);
    destination = text;
  } else {
    destination = "to " + drag.toDescription.value_or("");
  }
  std::string prompt = "Drag " + drag.what.value_or("") + " " + destination;
  if (drag.until) prompt += " until " + *drag.until;
  return prompt;
}

// Where it goes: a point, else a non-blank hint; one of them is required.
void setDragDestination(model::PlannedStep& drag, const Json* to) {
  // An object with two numbers becomes a point; a string becomes a hint, kept untrimmed because
  // trimming only serves the blank test. An object with just x falls through to the refusal.
  if (auto point = pointAt(to)) {
    drag.to = *point;
  } else if (to && to->is_string() && !base::trimmed(to->get_ref<const std::string&>()).empty()) {
    drag.toDescription = to->get<std::string>();
  } else {
    refuse(ResolverError::Case::missingRequiredParam,
           "drag.parameters.to (where the handle should end up — a string hint like 'the bottom of the screen' for "
           "auto mode, or {x,y} for hardcoded)");
  }
}

model::ToolboxItemPtr dragStep(const ActionParams& p) {
  // Each key from params.parameters when it holds it, else from params.
  auto source = [&](std::string_view key) { return member(p.nested, key) ? p.nested : p.params; };
  model::PlannedStep drag{.type = core::InteractionType::drag};
  // The source is chosen per key, so "what" may come from the nested object and "to" from the
  // outer one. A key present in the nested object hides the outer one even when its value is null
  // or of the wrong type.
  drag.dragMode = rawValueAt<core::DragMode>(source("mode"), "mode");
  drag.what = firstNonBlank({stringAt(source("what"), "what"), p.target});
  if (!drag.what)
    refuse(ResolverError::Case::missingRequiredParam,
           "drag.parameters.what (description of the handle being dragged, e.g. 'search sheet drag handle')");
  // The start is optional, unlike the destination: a point or a string is taken over, an empty
  // string included, and other values are ignored without a refusal.
  const Json* from = member(source("from"), "from");
  if (auto point = pointAt(from)) drag.from = *point;
  else if (from && from->is_string()) drag.fromDescription = from->get<std::string>();
  // Throws when there is no destination, so from here on either drag.to or drag.toDescription is
  // set, which defaultDragPrompt relies on.
  setDragDestination(drag, member(source("to"), "to"));
  drag.until = nonEmpty(stringAt(source("until"), "until"));
  // A press cannot last less than no time: the injectors hand the duration to the device as
  // it is, and a negative one is no gesture it can perform.
  if (auto duration = numberAt(source("duration"), "duration")) drag.duration = std::max(*duration, 0.0);
  drag.regionOfInterest = rawValueAt<core::RegionOfInterest>(source("regionOfInterest"), "regionOfInterest");
  auto description = firstNonBlank({stringAt(p.params, "description")});
  // Has to come after what, the destination and until are filled in, because the default prompt is
  // built from them, as in "Drag handle to (0.50, 0.90) until open".
  drag.prompt = description ? *description : defaultDragPrompt(drag);
  return model::makePlannedStep(drag);
}

}  // namespace

model::ToolboxItemPtr ExplorationActionResolver::resolveOne(const inference::NextActionDTO& action,
                                                            const std::vector<inference::ExistingTestDTO>& existingTests,
                                                            const std::vector<inference::ExistingUDIDTO>& availableUDIs,
                                                            core::TargetPlatform platform) const {
  auto type = core::interactionTypeFromWire(action.actionName);
  if (!type) refuse(ResolverError::Case::unknownActionName, action.actionName);
  // The vocabulary knows this type, so it passes the check above and needs a refusal of its own,
  // with a message that says why.
  if (*type == core::InteractionType::reuseSteps)
    refuse(ResolverError::Case::unknownActionName, action.actionName + " is not supported by the Self-Authored Tests planner");

  // Kept in a local variable because params, nested and the builders' lookups point into it. Null
  // parameters become an empty object, where each lookup simply misses.
  const Json paramsJson = action.params.isNull() ? Json::object() : action.params.toJson();
  const Json* params = paramsJson.is_object() ? &paramsJson : nullptr;
  const Json* nested = member(params, "parameters");
  // A "parameters" value that is not an object counts as absent, so builders see either null or an
  // object.
  if (nested && !nested->is_object()) nested = nullptr;
  const ActionParams p{params, nested, action.target};

  switch (*type) {
    case core::InteractionType::tap:
      return tapStep(p);
    case core::InteractionType::input:
      return inputStep(p);
    case core::InteractionType::visualAssert:
      return visualAssertStep(p);
    case core::InteractionType::scroll:
      return scrollStep(p);
    case core::InteractionType::builtIn:
      return builtInStep(p, platform);
    case core::InteractionType::delay:
      return delayStep(p);
    case core::InteractionType::waitToLoad:
      return waitToLoadStep(p);
    case core::InteractionType::runTest:
      return runTestStep(p, existingTests);
    case core::InteractionType::userDefined:
      return userDefinedStep(p, availableUDIs, templates_);
    case core::InteractionType::drag:
      return dragStep(p);
    // Already refused above; the label keeps the switch complete, and the break leads to the final
    // refusal.
    case core::InteractionType::reuseSteps:
      break;
  }
  refuse(ResolverError::Case::unknownActionName, action.actionName);
}

}  // namespace quarnel::exploration
