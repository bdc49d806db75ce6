#include "app/healing/recovery_steps.hpp"

#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/color.hpp"
#include "app/model/pointer_interactions.hpp"
#include "base/text.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::healing {

namespace {

std::string trimmedText(const std::string& text) { return std::string(base::trimmed(text)); }

model::ToolboxItemPtr wrap(model::InteractionPtr interaction, core::InteractionType type, std::string_view hex) {
  model::ToolboxItem::Fields fields;
  fields.color = model::Color::fromHex(hex);
  fields.title = std::string(core::toolboxChipTitle(type));
  fields.interaction = std::move(interaction);
  return model::ToolboxItem::make(std::move(fields));
}

std::optional<core::RegionOfInterest> regionNamed(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  return core::fromRawValue<core::RegionOfInterest>(*name);
}

}  // namespace

std::string visualAssertPrompt(const std::string& target) {
  auto text = trimmedText(target);
  return text.empty() ? "Do you see the target element?" : "Do you see " + text + "?";
}

model::ToolboxItemPtr makeRecoveryStep(const HealingStepDTO& dto) {
  if (dto.type == "builtIn") {
    if (!dto.command) return nullptr;
    auto command = core::fromRawValue<core::BuiltInCommand>(*dto.command);
    if (!command) return nullptr;
    auto builtIn = std::make_shared<model::BuiltInInteraction>();
    builtIn->setCommand(*command);
    using C = core::BuiltInCommand;
    const auto trimmed = trimmedText(dto.description);
    switch (*command) {
      case C::terminateApplication:
        builtIn->setPrompt(base::lowercased(trimmed) == "terminate application" ? std::string() : trimmed);
        break;
      case C::hitBackspaceKey:
        builtIn->setPrompt(trimmed.empty() ? "1" : trimmed);
        break;
      case C::openApplication:
      case C::openUrl:
        builtIn->setPrompt(trimmed);
        break;
      default:
        if (!trimmed.empty()) builtIn->setPrompt(dto.description);
        break;
    }
    return wrap(builtIn, core::InteractionType::builtIn, model::tileColorHex(model::InteractionKind::builtIn));
  }
  if (dto.type == "tap") {
    auto tap = std::make_shared<model::TapInteraction>();
    tap->setPrompt(dto.description);
    tap->setTapCount(dto.tapCount.value_or(1));
    // A recovery tap is resolved afresh: what memory holds may be the very cause of the failure.
    tap->setMemoryEnabled(false);
    if (auto region = regionNamed(dto.regionOfInterest)) tap->setRegionOfInterest(*region);
    if (dto.until && !trimmedText(*dto.until).empty()) tap->setUntil(trimmedText(*dto.until));
    return wrap(tap, core::InteractionType::tap, model::tileColorHex(model::InteractionKind::tap));
  }
  if (dto.type == "delay") {
    auto delay = std::make_shared<model::DelayInteraction>();
    delay->setSeconds(dto.seconds.value_or(1.0));
    delay->setPrompt(dto.description);
    return wrap(delay, core::InteractionType::delay, model::tileColorHex(model::InteractionKind::delay));
  }
  if (dto.type == "scroll") {
    auto scroll = std::make_shared<model::ScrollInteraction>();
    scroll->setPrompt(dto.description);
    scroll->setUntil(dto.until && !trimmedText(*dto.until).empty() ? trimmedText(*dto.until)
                                                                   : visualAssertPrompt(dto.description));
    scroll->setRegionOfInterest(regionNamed(dto.regionOfInterest).value_or(core::RegionOfInterest::content));
    scroll->setDirection(core::ScrollDirection::auto_);
    scroll->setSpeed(core::ScrollSpeed::auto_);
    return wrap(scroll, core::InteractionType::scroll, model::tileColorHex(model::InteractionKind::scroll));
  }
  return nullptr;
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
