#include "app/healing/recovery_steps.hpp"

#include "app/model/annotation_interactions.hpp"
#include "app/model/color.hpp"
#include "app/model/planned_step.hpp"
#include "base/text.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::healing {

namespace {

using core::InteractionType;

std::string trimmedText(const std::string& text) { return std::string(base::trimmed(text)); }

std::optional<core::RegionOfInterest> regionNamed(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  return core::fromRawValue<core::RegionOfInterest>(*name);
}

std::optional<std::string> nonBlankTrimmed(const std::optional<std::string>& text) {
  if (!text || trimmedText(*text).empty()) return std::nullopt;
  return trimmedText(*text);
}

// The four commands that take an argument get the trimmed description; any other keeps what
// its command rule gave unless the planner described it.
std::optional<std::string> builtInPrompt(core::BuiltInCommand command, const std::string& description) {
  using C = core::BuiltInCommand;
  const auto trimmed = trimmedText(description);
  switch (command) {
    case C::terminateApplication:
      return base::lowercased(trimmed) == "terminate application" ? std::string() : trimmed;
    case C::hitBackspaceKey:
      return trimmed.empty() ? "1" : trimmed;
    case C::openApplication:
    case C::openUrl:
      return trimmed;
    default:
      if (trimmed.empty()) return std::nullopt;
      return description;
  }
}

std::optional<model::PlannedStep> plannedBuiltIn(const HealingStepDTO& dto) {
  if (!dto.command) return std::nullopt;
  auto command = core::fromRawValue<core::BuiltInCommand>(*dto.command);
  if (!command) return std::nullopt;
  return model::PlannedStep{
      .type = InteractionType::builtIn, .prompt = builtInPrompt(*command, dto.description), .command = *command};
}

model::PlannedStep plannedTap(const HealingStepDTO& dto) {
  return {.type = InteractionType::tap,
          .prompt = dto.description,
          // A recovery tap is resolved afresh: what memory holds may be the very cause of the failure.
          .memoryEnabled = false,
          .regionOfInterest = regionNamed(dto.regionOfInterest),
          .until = nonBlankTrimmed(dto.until),
          .tapCount = dto.tapCount.value_or(1)};
}

// The planner's direction is not used: the scroll finds its own way to the stop condition.
model::PlannedStep plannedScroll(const HealingStepDTO& dto) {
  return {.type = InteractionType::scroll,
          .prompt = dto.description,
          .regionOfInterest = regionNamed(dto.regionOfInterest).value_or(core::RegionOfInterest::content),
          .until = nonBlankTrimmed(dto.until).value_or(visualAssertPrompt(dto.description)),
          .direction = core::ScrollDirection::auto_,
          .speed = core::ScrollSpeed::auto_};
}

std::optional<model::PlannedStep> plannedRecoveryStep(const HealingStepDTO& dto) {
  if (dto.type == "builtIn") return plannedBuiltIn(dto);
  if (dto.type == "tap") return plannedTap(dto);
  if (dto.type == "delay") {
    return model::PlannedStep{
        .type = InteractionType::delay, .prompt = dto.description, .seconds = dto.seconds.value_or(1.0)};
  }
  if (dto.type == "scroll") return plannedScroll(dto);
  return std::nullopt;
}

}  // namespace

std::string visualAssertPrompt(const std::string& target) {
  auto text = trimmedText(target);
  return text.empty() ? "Do you see the target element?" : "Do you see " + text + "?";
}

model::ToolboxItemPtr makeRecoveryStep(const HealingStepDTO& dto) {
  auto planned = plannedRecoveryStep(dto);
  return planned ? model::makePlannedStep(*planned) : nullptr;
}

model::ToolboxItemPtr makeReasoningStep(const std::string& reasoning) {
  auto note = std::make_shared<model::HealingAnnotationInteraction>();
  note->setPrompt(reasoning);
  model::ToolboxItem::Fields fields;
  fields.color = model::Color{0, 0, 0, 0};
  fields.title = "QUARNEL REASONING";
  fields.interaction = note;
  auto step = model::ToolboxItem::make(std::move(fields));
  step->setIsPartOfTest(true);
  return step;
}

}  // namespace quarnel::healing
