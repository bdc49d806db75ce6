// What the import progress overlay shows for a stage of the import progress model, worked out
// without any view: the header's colour, symbol and title, the four step indicators, the
// footer's build indicator and button, and the countdown pill. A view draws these and calls
// the model's `cancel()` and `dismiss()`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/agent_bridge/import_progress_model.hpp"

namespace quarnel::agent_bridge::import_overlay {

enum class Colour { blue, orange, green, red, clear, secondary };

struct Header {
  Colour colour = Colour::clear;
  std::string symbol;  // a system symbol name; empty: none
  std::string title;
  bool pulses = false;
  bool operator==(const Header&) const = default;
};

struct StepIndicator {
  std::string name;
  bool complete = false;
  bool current = false;
  bool failed = false;
  bool operator==(const StepIndicator&) const = default;
};

struct BuildIndicator {
  std::string symbol;
  Colour colour = Colour::blue;
  std::string label;
  bool pulses = false;
  bool operator==(const BuildIndicator&) const = default;
};

struct Button {
  enum class Action { cancel, dismiss };
  std::string title;
  bool prominent = false;
  Action action = Action::dismiss;
  bool operator==(const Button&) const = default;
};

Header headerFor(const AgentImportStage& stage);
// "Detect", "Parse", "Import", "Build & Run", marked by the stage.
std::vector<StepIndicator> stepIndicatorsFor(const AgentImportStage& stage);
// Only while building, and only for the pipeline states that have one.
std::optional<BuildIndicator> buildIndicatorFor(const AgentImportStage& stage);
std::optional<Button> buttonFor(const AgentImportStage& stage);
// "Closing in 3s" while a countdown runs.
std::optional<std::string> countdownPill(int secondsLeft);

// The controls: a click on the backdrop dismisses once the import is over (or idle); the
// button does what `buttonFor` says.
void backdropClicked(AgentImportProgressModel& model);
void buttonPressed(AgentImportProgressModel& model);

}  // namespace quarnel::agent_bridge::import_overlay
