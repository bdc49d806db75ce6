#include "app/agent_bridge/imported_step_factory.hpp"

#include <any>

#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "core/any_codable.hpp"

namespace quarnel::agent_bridge {

namespace {

using core::AgentTestSchema;
using core::InteractionType;
using Parameters = std::map<std::string, core::AnyCodable>;

const core::AnyCodable* parameter(const AgentTestSchema::AgentInteraction& record, const std::string& key) {
  if (!record.parameters) return nullptr;
  auto it = record.parameters->find(key);
  return it == record.parameters->end() ? nullptr : &it->second;
}

std::optional<std::string> text(const AgentTestSchema::AgentInteraction& record, const std::string& key) {
  auto* value = parameter(record, key);
  if (!value) return std::nullopt;
  if (auto* s = value->as<std::string>()) return *s;
  return std::nullopt;
}

std::optional<std::int64_t> integer(const AgentTestSchema::AgentInteraction& record, const std::string& key) {
  auto* value = parameter(record, key);
  if (!value) return std::nullopt;
  if (auto* i = value->as<std::int64_t>()) return *i;
  return std::nullopt;
}

std::optional<double> number(const std::any& value) {
  if (auto* d = std::any_cast<double>(&value)) return *d;
  if (auto* i = std::any_cast<std::int64_t>(&value)) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<double> number(const AgentTestSchema::AgentInteraction& record, const std::string& key) {
  auto* value = parameter(record, key);
  return value ? number(value->value) : std::nullopt;
}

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

template <typename Enum>
std::optional<Enum> enumerated(const AgentTestSchema::AgentInteraction& record, const std::string& key) {
  auto raw = text(record, key);
  return raw ? core::fromRawValue<Enum>(*raw) : std::nullopt;
}

void applyMemory(model::MemorizableInteraction& interaction, const AgentTestSchema::AgentInteraction& record) {
  if (record.memoryEnabled) interaction.setMemoryEnabled(*record.memoryEnabled);
}

struct Built {
  model::InteractionPtr interaction;
  std::string_view color;
  InteractionType type;
};

Built visualCheck(const AgentTestSchema::AgentInteraction& record, bool withMemory) {
  auto check = std::make_shared<model::VisualAssertInteraction>();
  check->setPrompt(record.description);
  if (withMemory) applyMemory(*check, record);
  return {check, model::tileColorHex(model::InteractionKind::visualAssert), InteractionType::visualAssert};
}

Built builtIn(const AgentTestSchema::AgentInteraction& record) {
  auto step = std::make_shared<model::BuiltInInteraction>();
  auto command = enumerated<core::BuiltInCommand>(record, "command");
  if (!command) {
    step->setPrompt(record.description);
    return {step, model::tileColorHex(model::InteractionKind::builtIn), InteractionType::builtIn};
  }
  step->setCommand(*command);
  using C = core::BuiltInCommand;
  if (*command == C::terminateApplication && base::equalIgnoringCase(record.description, "terminate application")) {
    step->setPrompt("");
  } else if (*command == C::terminateApplication || *command == C::openApplication || *command == C::openUrl ||
             *command == C::hitBackspaceKey) {
    step->setPrompt(record.description);
  }
  return {step, model::tileColorHex(model::InteractionKind::builtIn), InteractionType::builtIn};
}

Built drag(const AgentTestSchema::AgentInteraction& record) {
  auto step = std::make_shared<model::DragInteraction>();
  step->setPrompt(record.description);
  if (auto mode = enumerated<core::DragMode>(record, "mode")) step->setMode(*mode);
  if (auto what = text(record, "what")) step->setWhat(*what);
  if (auto to = text(record, "to")) step->setToDescription(*to);
  if (auto until = text(record, "until")) step->setUntil(*until);
  if (auto from = point(record, "from")) {
    step->setFrom(*from);
  } else if (auto fromText = text(record, "from")) {
    step->setFromDescription(*fromText);
  }
  if (auto to = point(record, "to")) step->setTo(*to);
  if (auto duration = number(record, "duration")) step->setDuration(*duration);
  if (auto region = enumerated<core::RegionOfInterest>(record, "regionOfInterest")) step->setRegionOfInterest(*region);
  return {step, model::tileColorHex(model::InteractionKind::drag), InteractionType::drag};
}

Built build(const AgentTestSchema::AgentInteraction& record) {
  auto type = core::interactionTypeFromWire(record.type);
  if (!type) return visualCheck(record, true);
  switch (*type) {
    case InteractionType::tap: {
      auto step = std::make_shared<model::TapInteraction>();
      step->setPrompt(record.description);
      if (auto region = enumerated<core::RegionOfInterest>(record, "regionOfInterest")) step->setRegionOfInterest(*region);
      if (auto count = integer(record, "tapCount")) step->setTapCount(*count);
      if (auto until = text(record, "until")) step->setUntil(*until);
      applyMemory(*step, record);
      return {step, model::tileColorHex(model::InteractionKind::tap), *type};
    }
    case InteractionType::input: {
      auto step = std::make_shared<model::InputInteraction>();
      step->setPrompt(record.description);
      applyMemory(*step, record);
      return {step, model::tileColorHex(model::InteractionKind::input), *type};
    }
    case InteractionType::scroll: {
      auto step = std::make_shared<model::ScrollInteraction>();
      step->setPrompt(record.description);
      if (auto until = text(record, "until")) step->setUntil(*until);
      if (auto region = enumerated<core::RegionOfInterest>(record, "regionOfInterest")) step->setRegionOfInterest(*region);
      applyMemory(*step, record);
      return {step, model::tileColorHex(model::InteractionKind::scroll), *type};
    }
    case InteractionType::builtIn: return builtIn(record);
    case InteractionType::delay: {
      auto step = std::make_shared<model::DelayInteraction>();
      if (auto seconds = number(record, "seconds")) {
        step->setSeconds(*seconds);
      } else {
        step->setPrompt(record.description);
      }
      return {step, model::tileColorHex(model::InteractionKind::delay), *type};
    }
    case InteractionType::waitToLoad: {
      auto step = std::make_shared<model::WaitToLoadInteraction>();
      auto seconds = number(record, "totalSeconds");
      if (!seconds) seconds = number(record, "seconds");
      if (seconds) step->setTotalSeconds(*seconds);
      if (auto until = text(record, "until")) step->setUntil(*until);
      return {step, model::tileColorHex(model::InteractionKind::waitToLoad), *type};
    }
    case InteractionType::drag: return drag(record);
    case InteractionType::runTest: {
      auto step = std::make_shared<model::RunTestInteraction>();
      if (auto id = record.referencedTestId ? base::Uuid::parse(*record.referencedTestId) : std::nullopt) {
        step->setReferencedTestId(*id);
      }
      if (record.referencedTestName) step->setReferencedTestName(*record.referencedTestName);
      if (record.arguments) step->setArguments(*record.arguments);
      return {step, model::tileColorHex(model::InteractionKind::runTest), *type};
    }
    case InteractionType::userDefined: {
      if (!record.udiName || record.udiName->empty()) {
        auto check = visualCheck(record, false);
        return {check.interaction, model::tileColorHex(model::InteractionKind::userDefined), *type};
      }
      auto step = std::make_shared<model::UserDefinedInteraction>();
      step->setOriginalTemplateName(*record.udiName);
      step->setArguments(record.arguments.value_or(model::ParameterValues{}));
      return {step, model::tileColorHex(model::InteractionKind::userDefined), *type};
    }
    case InteractionType::reuseSteps: {
      auto step = std::make_shared<model::ReuseStepsInteraction>();
      step->setSourceTestId(record.referencedTestId);
      step->setSourceTestName(record.referencedTestName);
      step->setFromStep(record.fromStep.value_or(-1));
      step->setToStep(record.toStep);
      step->setArguments(record.arguments.value_or(model::ParameterValues{}));
      step->setPrompt(record.description);
      return {step, "#0087A5", *type};
    }
    case InteractionType::visualAssert: return visualCheck(record, true);
  }
  return visualCheck(record, true);
}

const model::BuiltInInteraction* builtInOf(const model::ToolboxItemPtr& step) {
  const auto& interaction = step->interaction();
  if (!interaction || interaction->kind() != model::InteractionKind::builtIn) return nullptr;
  return static_cast<const model::BuiltInInteraction*>(interaction.get());
}

bool isCommand(const model::ToolboxItemPtr& step, core::BuiltInCommand command) {
  const auto* builtIn = builtInOf(step);
  return builtIn && builtIn->command() == command;
}

}  // namespace

model::ToolboxItemPtr ImportedStepFactory::makeInteraction(const AgentTestSchema::AgentInteraction& record) {
  auto built = build(record);
  if (record.aiSegmentationMode) {
    if (auto mode = core::fromRawValue<model::AISegmentationMode>(*record.aiSegmentationMode)) {
      built.interaction->setAiSegmentationMode(*mode);
    }
  }
  model::ToolboxItem::Fields fields;
  fields.color = model::Color::fromHex(built.color);
  fields.title = std::string(core::toolboxChipTitle(built.type));
  fields.interaction = built.interaction;
  fields.previousStepCondition = record.previousStepCondition == "previousFailed"
                                     ? model::PreviousStepCondition::previousFailed
                                     : model::PreviousStepCondition::previousSucceeded;
  if (record.children) {
    for (const auto& child : *record.children) fields.children.push_back(makeInteraction(child));
  }
  auto step = model::ToolboxItem::make(std::move(fields));
  step->setIsPartOfTest(true);
  return step;
}

void ImportedStepFactory::stripImportedScaffold(model::Test& test) {
  const auto& steps = test.toolboxItems();
  if (steps.size() < 4) return;
  using C = core::BuiltInCommand;
  if (!isCommand(steps.front(), C::terminateApplication) || !isCommand(steps[1], C::openApplication) ||
      !isCommand(steps.back(), C::terminateApplication)) {
    return;
  }
  test.setToolboxItems(model::ToolboxItems(steps.begin() + 2, steps.end() - 1));
  test.setAutoScaffold(true);
  test.importIndexShift = 2;
}

}  // namespace quarnel::agent_bridge
