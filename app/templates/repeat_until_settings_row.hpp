// The row of the instance and template editor that turns an instance into a loop repeating its
// steps until the last one passes, and caps the rounds. Bound to the edited interaction: it
// reads and writes its two settings directly and keeps no state of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/model/user_defined_interaction.hpp"

namespace quarnel::templates {

class RepeatUntilSettingsRow {
 public:
  static constexpr std::string_view kToggleLabel = "Repeat until last step passes";
  static constexpr std::string_view kToggleIcon = "repeat";
  static constexpr std::string_view kLoopCaption =
      "Re-runs the whole sequence until the last step passes. Stops early if a round makes no progress; fails if the cap is hit.";
  static constexpr std::string_view kNeedsExitStepCaption =
      "Add a final visual check or wait step — its pass is the loop's exit condition.";
  static constexpr std::int64_t kMinRounds = 1;
  static constexpr std::int64_t kMaxRounds = 25;

  explicit RepeatUntilSettingsRow(std::shared_ptr<model::UserDefinedInteraction> udi) : udi_(std::move(udi)) {}

  // The last embedded step (its children do not count) is a visual check or a wait.
  bool hasExitStep() const;
  bool toggleEnabled() const { return hasExitStep(); }
  bool toggleOn() const { return udi_->repeatUntilLastStepPasses(); }
  // Ignored while the toggle is disabled, as the view would not let it change.
  void setToggleOn(bool on);

  // The stepper shows with an exit step and the loop on.
  bool showsStepper() const { return hasExitStep() && toggleOn(); }
  std::string stepperLabel() const;  // "Max rounds: 5"
  // Steps the cap by one within 1 to 25.
  void incrementRounds();
  void decrementRounds();

  // The caption under the toggle, or empty when none shows.
  std::string_view caption() const;

 private:
  std::shared_ptr<model::UserDefinedInteraction> udi_;
};

// Asks for the name of a new template made from a whole test, and whether the test becomes one
// step that runs it. Its only output is one call of onSave with the trimmed name.
class SaveAsUserDefinedSheet {
 public:
  static constexpr std::string_view kTitle = "Save as User Defined";
  static constexpr std::string_view kNamePlaceholder = "Enter name for reusable interaction";
  static constexpr std::string_view kReplaceLabel = "Replace this test with a single instance of the new UDI";
  static constexpr std::string_view kReplaceCaption =
      "The test stays in your list. Its content becomes one wrapper step that runs the new UDI, and edits to the UDI "
      "flow back into the test via push.";

  using SaveAction = std::function<void(const std::string& name, bool replaceTestContent)>;

  SaveAsUserDefinedSheet(bool& isPresented, std::string initialName, SaveAction onSave)
      : isPresented_(isPresented), initialName_(std::move(initialName)), onSave_(std::move(onSave)) {}

  // The text field came on screen: it shows the proposed name.
  void nameFieldAppeared() { name = initialName_; }
  bool saveEnabled() const;
  void save();
  void cancel() { isPresented_ = false; }

  std::string name;  // starts empty
  bool replaceTestContent = true;

 private:
  bool& isPresented_;
  std::string initialName_;
  SaveAction onSave_;
};

}  // namespace quarnel::templates
