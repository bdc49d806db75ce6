/*
 * Turns an agent's record of a test step, with its children, into a toolbox item for the editor's
 * model. `build` chooses by the record's wire type: user-defined and reused steps are put together
 * directly, while the other kinds go through `planned`, which gathers their settings into a
 * `PlannedStep`. `makeInteraction` then adds what all kinds share and calls itself for the
 * children. Reading is lenient throughout: a parameter that is missing or has the wrong type is
 * left absent, and an unknown type becomes a visual check, so a flawed record still gives a step.
 */
#include "app/agent_bridge/imported_step_factory.hpp"

#include <any>

#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/planned_step.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "core/any_codable.hpp"

namespace quarnel::agent_bridge {

namespace {

using core::AgentTestSchema;
using core::InteractionType;
using Parameters = std::map<std::string, core::AnyCodable>;

// The result points into the record's own map, so it is good only while the record lives
// unchanged. Null stands for a record without parameters as well as for a missing key.
const core::AnyCodable* parameter(const AgentTestSchema::AgentInteraction& record, const std::string& key) {
  if (!record.parameters) return nullptr;
  auto it = record.parameters->find(key);
  return it == record.parameters->end() ? nullptr : &it->second;
}

// A value of another type reads the same as a missing one; a number is not turned into text.
std::optional<std::string> text(const AgentTestSchema::AgentInteraction& record, const std::string& key) {
  auto* value = parameter(record, key);
  if (!value) return std::nullopt;
  if (auto* s = value->as<std::string>()) return *s;
  return std::nullopt;
}

// Accepts a stored integer and nothing else, whereas `number` below takes integers and doubles
// alike.
std::optional<std::int64_t> integer(const AgentTestSchema::AgentInteraction& record, const std::string& key) {
  auto* value = parameter(record, key);
  if (!value) return std::nullopt;
  if (auto* i = value->as<std::int64_t>()) return *i;
  return std::nullopt;
}

// Whole numbers may be stored as integers, so both forms are tried: 2 becomes 2.0, while the text
// "2" gives nothing. The pointer form of any_cast returns null on a mismatch instead of throwing.
std::optional<double> number(const std::any& value) {
  if (auto* d = std::any_cast<double>(&value)) return *d;
  if (auto* i = std::any_cast<std::int64_t>(&value)) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<double> number(const AgentTestSchema::AgentInteraction& record, const std::string& key) {
  auto* value = parameter(record, key);
  return value ? number(value->value) : std::nullopt;
}

// Both coordinates must be there and be numbers: x 0.5 with y 1 gives (0.5, 1.0), while x alone
// gives no point rather than one with a made-up y.
std::optional<model::NormalizedPoint> point(const AgentTestSchema::AgentInteraction& record, const std::string& key) {
  auto* value = parameter(record, key);
  if (!value) return std::nullopt;
  auto* map = value->as<core::AnyCodable::Map>();
  if (!map) return std::nullopt;
  auto x = map->find("x"), y = map->find("y");
  if (x == map->end() || y == map->end()) return std::nullopt;
  auto px = number(x->second), py = number(y->second);
  if (!px || !py) return std::nullopt;
  return model::NormalizedPoint{*px, *py};
}

// An unknown spelling ends up the same as a missing key: no value.
template <typename Enum>
std::optional<Enum> enumerated(const AgentTestSchema::AgentInteraction& record, const std::string& key) {
  auto raw = text(record, key);
  return raw ? core::fromRawValue<Enum>(*raw) : std::nullopt;
}

// The prompt of a built-in step: the description without a usable command and for the four
// commands that take an argument (empty for "terminate application" itself); the command's own
// text for the others.
std::optional<std::string> builtInPrompt(std::optional<core::BuiltInCommand> command, const std::string& description) {
  using C = core::BuiltInCommand;
  if (!command) return description;
  // "Terminate Application" as the description only repeats the command, so the prompt is empty;
  // "the Shop app" would be kept as the argument. An empty prompt differs from the absent one
  // returned at the end.
  if (*command == C::terminateApplication && base::equalIgnoringCase(description, "terminate application")) return "";
  if (*command == C::terminateApplication || *command == C::openApplication || *command == C::openUrl ||
      *command == C::hitBackspaceKey)
    return description;
  return std::nullopt;
}

// Points and the hint texts are taken as written: nothing is clamped here.
void readDrag(const AgentTestSchema::AgentInteraction& record, model::PlannedStep& step) {
  step.dragMode = enumerated<core::DragMode>(record, "mode");
  step.what = text(record, "what");
  step.toDescription = text(record, "to");
  step.until = text(record, "until");
  step.from = point(record, "from");
  // "from" and "to" may each hold a point or a text. The text is used as the description only when
  // no point could be read, so a step never has both for the same end.
  if (!step.from) step.fromDescription = text(record, "from");
  step.to = point(record, "to");
  step.duration = number(record, "duration");
  step.regionOfInterest = enumerated<core::RegionOfInterest>(record, "regionOfInterest");
}

// The record's settings for its kind; each that is missing or unreadable stays absent.
model::PlannedStep planned(const AgentTestSchema::AgentInteraction& record, InteractionType type) {
  // The description is the prompt unless a case below replaces or drops it.
  model::PlannedStep step{.type = type, .prompt = record.description, .memoryEnabled = record.memoryEnabled};
  switch (type) {
    case InteractionType::tap:
      step.regionOfInterest = enumerated<core::RegionOfInterest>(record, "regionOfInterest");
      step.tapCount = integer(record, "tapCount");
      step.until = text(record, "until");
      break;
    case InteractionType::scroll:
      step.until = text(record, "until");
      step.regionOfInterest = enumerated<core::RegionOfInterest>(record, "regionOfInterest");
      break;
    case InteractionType::builtIn:
      step.command = enumerated<core::BuiltInCommand>(record, "command");
      // The command has to be read first, because the prompt depends on it.
      step.prompt = builtInPrompt(step.command, record.description);
      break;
    case InteractionType::delay:
      // The seconds give the delay its own summary; the description is then dropped.
      step.seconds = number(record, "seconds");
      // Dropped only if the seconds could be read: 5 gives 5.0 and no prompt, while the text
      // "five" leaves the seconds absent and the description in place.
      if (step.seconds) step.prompt.reset();
      break;
    case InteractionType::waitToLoad:
      // Unlike a delay, this kind drops the description even when no time is given.
      step.prompt.reset();
      step.totalSeconds = number(record, "totalSeconds");
      // "seconds" is just a fallback: with "totalSeconds" 10 and "seconds" 5 the step waits up to
      // 10.
      if (!step.totalSeconds) step.totalSeconds = number(record, "seconds");
      step.until = text(record, "until");
      break;
    case InteractionType::drag: readDrag(record, step); break;
    case InteractionType::runTest:
      step.prompt.reset();
      if (record.referencedTestId) step.referencedTestId = base::Uuid::parse(*record.referencedTestId);
      // The name is kept whether or not the record has an id.
      step.referencedTestName = record.referencedTestName;
      step.arguments = record.arguments;
      break;
    // Input and visual checks need nothing beyond prompt and memory setting. `build` sends the
    // last two kinds elsewhere; they are listed to keep the switch complete.
    case InteractionType::input:
    case InteractionType::visualAssert:
    case InteractionType::userDefined:
    case InteractionType::reuseSteps: break;
  }
  return step;
}

// Ignores the record's own type, which lets it stand in for an unknown type and for a user-defined
// step without a name.
model::PlannedStep visualCheck(const AgentTestSchema::AgentInteraction& record) {
  return planned(record, InteractionType::visualAssert);
}

model::ToolboxItemPtr userDefined(const AgentTestSchema::AgentInteraction& record) {
  const auto color = model::Color::fromHex(model::tileColorHex(model::InteractionKind::userDefined));
  const auto title = std::string(core::toolboxChipTitle(InteractionType::userDefined));
  // An empty name counts as no name, since there would be no template to refer to.
  if (!record.udiName || record.udiName->empty()) {
    // A visual check in the user-defined step's colours, its memory switch left at the default.
    auto check = visualCheck(record);
    check.memoryEnabled.reset();
    return model::ToolboxItem::make(title, model::makePlannedInteraction(check), {}, color);
  }
  auto step = std::make_shared<model::UserDefinedInteraction>();
  step->setOriginalTemplateName(*record.udiName);
  // Missing arguments become an empty set. The record's description is not used for a named step.
  step->setArguments(record.arguments.value_or(model::ParameterValues{}));
  return model::ToolboxItem::make(title, step, {}, color);
}

model::ToolboxItemPtr reuseSteps(const AgentTestSchema::AgentInteraction& record) {
  auto step = std::make_shared<model::ReuseStepsInteraction>();
  // The id is handed on as the record has it; the runTest case above parses it into a Uuid
  // instead.
  step->setSourceTestId(record.referencedTestId);
  step->setSourceTestName(record.referencedTestName);
  step->setFromStep(record.fromStep.value_or(-1));
  step->setToStep(record.toStep);
  step->setArguments(record.arguments.value_or(model::ParameterValues{}));
  step->setPrompt(record.description);
  return model::ToolboxItem::make(std::string(core::toolboxChipTitle(InteractionType::reuseSteps)), step, {},
                                  model::Color::fromHex("#0087A5"));
}

model::ToolboxItemPtr build(const AgentTestSchema::AgentInteraction& record) {
  auto type = core::interactionTypeFromWire(record.type);
  // An unknown type is not an error: the step becomes a visual check with the record's description
  // as its prompt.
  if (!type) return model::makePlannedStep(visualCheck(record));
  switch (*type) {
    case InteractionType::userDefined: return userDefined(record);
    case InteractionType::reuseSteps: return reuseSteps(record);
    default: return model::makePlannedStep(planned(record, *type));
  }
}

}  // namespace

model::ToolboxItemPtr ImportedStepFactory::makeInteraction(const AgentTestSchema::AgentInteraction& record) {
  auto step = build(record);
  if (record.aiSegmentationMode) {
    // An unknown mode is skipped, leaving the interaction with the setting it was built with.
    if (auto mode = core::fromRawValue<model::AISegmentationMode>(*record.aiSegmentationMode)) {
      step->interaction()->setAiSegmentationMode(*mode);
    }
  }
  // Only the exact text "previousFailed" selects that condition; anything else means the previous
  // step succeeded.
  step->setPreviousStepCondition(record.previousStepCondition == "previousFailed"
                                     ? model::PreviousStepCondition::previousFailed
                                     : model::PreviousStepCondition::previousSucceeded);
  // Children are built in record order through this same function, so each gets its own condition,
  // mode and children at any depth. Without a list the step's children are not touched; an empty
  // list sets an empty one.
  if (record.children) {
    model::ToolboxItems children;
    for (const auto& child : *record.children) children.push_back(makeInteraction(child));
    step->setChildren(std::move(children));
  }
  step->setIsPartOfTest(true);
  return step;
}

}  // namespace quarnel::agent_bridge
