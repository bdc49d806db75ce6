/*
 * Decides from the kind of the last embedded step whether looping may be offered, and passes the
 * sheet's trimmed name to its callback. The exit step is looked up afresh on each call, so
 * changing the steps changes the toggle, stepper and caption without any refresh.
 */
#include "app/templates/repeat_until_settings_row.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace quarnel::templates {

bool RepeatUntilSettingsRow::hasExitStep() const {
  const auto& steps = udi_->embeddedItems();
  if (steps.empty() || !steps.back()->interaction()) return false;
  auto kind = steps.back()->interaction()->kind();
  return kind == model::InteractionKind::visualAssert || kind == model::InteractionKind::waitToLoad;
}

void RepeatUntilSettingsRow::setToggleOn(bool on) {
  if (toggleEnabled()) udi_->setRepeatUntilLastStepPasses(on);
}

std::string RepeatUntilSettingsRow::stepperLabel() const {
  return "Max rounds: " + std::to_string(udi_->maxRepeatIterations());
}

void RepeatUntilSettingsRow::incrementRounds() {
  udi_->setMaxRepeatIterations(std::clamp(udi_->maxRepeatIterations() + 1, kMinRounds, kMaxRounds));
}

void RepeatUntilSettingsRow::decrementRounds() {
  udi_->setMaxRepeatIterations(std::clamp(udi_->maxRepeatIterations() - 1, kMinRounds, kMaxRounds));
}

std::string_view RepeatUntilSettingsRow::caption() const {
  if (!hasExitStep()) return kNeedsExitStepCaption;
  return toggleOn() ? kLoopCaption : std::string_view{};
}

bool SaveAsUserDefinedSheet::saveEnabled() const { return !base::trimmed(name).empty(); }

void SaveAsUserDefinedSheet::save() {
  std::string trimmedName(base::trimmed(name));
  // Checked again because save() can be called while saveEnabled() is false; a blank name neither
  // reaches onSave_ nor closes the sheet.
  if (trimmedName.empty()) return;
  onSave_(trimmedName, replaceTestContent);
  isPresented_ = false;
}

}  // namespace quarnel::templates
