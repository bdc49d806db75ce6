// The step runners: one per kind of interaction, each the executor that the per-step loop hands
// a step to. A runner returns when the step passed and throws when it failed (an
// `injection::AutomationError`, `validationFailed` for a check that did not hold, so the step's
// failure branch may run); before throwing it may leave the reason in the engine's
// `pendingStepFailureReason`.
//
// Runners run on the engine's strand and block while screenshots, AI requests, device input and
// pauses are in progress; every pause goes through the engine's clock and every wait honours the
// token.
#pragma once

#include <cstdint>
#include <string>

#include "app/model/model_enums.hpp"
#include "base/cancellation.hpp"

namespace quarnel::model {
class BuiltInInteraction;
class DelayInteraction;
class DragInteraction;
class InputInteraction;
class LogicalConditionInteraction;
class ScrollInteraction;
class TapInteraction;
class Test;
class ToolboxItem;
class VisualAssertInteraction;
class WaitToLoadInteraction;
}  // namespace quarnel::model

namespace quarnel::automation {

class AutomationCommandCenter;
class EngineContext;
class DragEngine;

// What the per-step loop knows about the step it hands over.
struct StepRun {
  model::ToolboxItem& step;
  model::Test& test;
  // The step's index in the run's one numbering (run records, capture frames, agent progress).
  std::int64_t stepIndex = 0;
  // At least one child runs when this step fails.
  bool hasFailureBranch = false;
  const base::CancellationToken& token;
};

// Checks.
void runConditionStep(EngineContext& engine, model::LogicalConditionInteraction& condition, const StepRun& run);
void runVisualAssertStep(EngineContext& engine, model::VisualAssertInteraction& assertion, const StepRun& run);

// Scrolling until a condition holds.
void runScrollStep(AutomationCommandCenter& engine, model::ScrollInteraction& scroll, const StepRun& run);

// Built-in device actions and waits.
void runBuiltInStep(AutomationCommandCenter& engine, model::BuiltInInteraction& builtIn, const StepRun& run);
void runDelayStep(AutomationCommandCenter& engine, model::DelayInteraction& delay, const StepRun& run);
void runWaitToLoadStep(AutomationCommandCenter& engine, model::WaitToLoadInteraction& wait, const StepRun& run);

// Taps: one execution, or rounds until the step's UNTIL condition holds; a tap that found no
// target fails the step with validationFailed.
void runTapStep(AutomationCommandCenter& engine, model::TapInteraction& tap, const StepRun& run);
// One execution along the ordinal, memory and fresh roads; true when the target was tapped.
bool executeTapStep(AutomationCommandCenter& engine, model::TapInteraction& tap, const base::CancellationToken& token);

// Typing the step's text into the focused field.
void runInputStep(AutomationCommandCenter& engine, model::InputInteraction& input, const StepRun& run);
// A drag through the drag engine; false there fails the step with validationFailed.
void runDragStep(AutomationCommandCenter& engine, DragEngine& drags, model::DragInteraction& drag, const StepRun& run);
// Clears the previous screen map and, unless the mode is none, prepares the prompt's one.
void prepareStepSegmentation(AutomationCommandCenter& engine, const std::string& prompt, model::AISegmentationMode mode,
                             const base::CancellationToken& token);

}  // namespace quarnel::automation
