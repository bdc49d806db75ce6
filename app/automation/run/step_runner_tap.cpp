// Tap, input and drag steps: the runners that inject their own input into the device.
#include <algorithm>
#include <string>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/drag/drag_engine.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/run/step_runners.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/vision/ai_segmentation.hpp"
#include "app/vision/vision_service.hpp"
#include "base/log.hpp"
#include "base/sha256.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

// The debug state of the previous analysis, emptied before every tap execution.
void clearTapDebugState(AutomationCommandCenter& engine) {
  if (engine.analysis().lastAnnotatedImage) engine.update(&ScreenAnalysis::lastAnnotatedImage, nullptr);
  if (engine.analysis().lastContourImage) engine.update(&ScreenAnalysis::lastContourImage, nullptr);
  if (engine.analysis().lastFinalContoursDebugImage)
    engine.update(&ScreenAnalysis::lastFinalContoursDebugImage, nullptr);
  if (engine.analysis().lastEmbeddedImageDetectionImage)
    engine.update(&ScreenAnalysis::lastEmbeddedImageDetectionImage, nullptr);
  if (engine.analysis().lastVisionMap) engine.update(&ScreenAnalysis::lastVisionMap, std::nullopt);
  if (engine.analysis().lastSecondaryGridImage) engine.update(&ScreenAnalysis::lastSecondaryGridImage, nullptr);
  if (engine.analysis().lastSegmentationResult) engine.update(&ScreenAnalysis::lastSegmentationResult, nullptr);
  if (engine.analysis().lastSegmentationMask) engine.update(&ScreenAnalysis::lastSegmentationMask, nullptr);
  if (engine.analysis().lastSegmentationEdges) engine.update(&ScreenAnalysis::lastSegmentationEdges, nullptr);
  if (engine.tapDebug().lastTapValidationImage) engine.update(&TapDebug::lastTapValidationImage, nullptr);
  engine.update(&TapDebug::lastTapValidationReason, std::nullopt);
  engine.update(&TapDebug::lastTapValidationActionKey, std::nullopt);
  engine.update(&TapDebug::lastTapValidationStatus, MemoryValidationDebugStatus::none);
  engine.visionService().detectContoursObservations.set({});
}

// A document may hold any count; a negative one taps nothing, a huge one is cut to what a
// person could mean.
int clampedTapCount(std::int64_t count) { return static_cast<int>(std::clamp<std::int64_t>(count, 0, 100)); }

// Which road resolved a tap, at info level, for the program's log.
void logTapRoad(const std::string& prompt, const std::string& road) {
  base::log(base::LogLevel::info, base::LogTag::Tap,
            "StepRunnerTap", "tap '" + std::string(base::firstGraphemes(prompt, 80)) + "' resolved by " + road);
}

}  // namespace

void prepareStepSegmentation(AutomationCommandCenter& engine, const std::string& prompt, model::AISegmentationMode mode,
                             const base::CancellationToken& token) {
  if (engine.analysis().lastSegmentationResult) engine.update(&ScreenAnalysis::lastSegmentationResult, nullptr);
  if (engine.analysis().lastSegmentationMask) engine.update(&ScreenAnalysis::lastSegmentationMask, nullptr);
  if (engine.analysis().lastSegmentationEdges) engine.update(&ScreenAnalysis::lastSegmentationEdges, nullptr);
  if (mode == model::AISegmentationMode::none) return;
  const auto key = base::sha256Hex(prompt);
  if (mode == model::AISegmentationMode::forceFresh) engine.segmentationService().invalidateCache(key);
  engine.generateScreenMap(key, mode, token);
}

bool executeTapStep(AutomationCommandCenter& engine, model::TapInteraction& tap, const base::CancellationToken& token) {
  clearTapDebugState(engine);
  bookkeepingOf(engine).tapAmbiguity.reset();
  bookkeepingOf(engine).tapAIAnswers.clear();
  const std::string prompt = tap.prompt();
  const int tapCount = clampedTapCount(tap.tapCount());

  // Ordinal road: "the third item" answered from the list inventory, filled from the screen
  // when it is empty.
  auto& inventory = engine.collectionInventoryService();
  if (inventory.isEnabled && inventory.hasOrdinalTarget(prompt)) {
    if (const auto item = inventory.ordinalItem(prompt, token)) {
      const auto label = item->primaryText ? std::string(base::firstGraphemes(*item->primaryText, 20)) : "no text";
      engine.update(&EngineStatus::currentAction,
                    "Tapping item #" + std::to_string(item->index) + ": '" + label + "'");
      const auto& bounds = item->bounds;
      engine.tap().tapAtPoint({bounds.x + bounds.width / 2, bounds.y + bounds.height / 2}, tapCount, token);
      logTapRoad(prompt, "the list inventory (ordinal)");
      return true;
    }
  }

  // Memory road: a remembered point that still fits the screen, tapped without analysis.
  if (tap.memoryEnabled() && engine.tap().tapFromMemory(prompt, tapCount, token)) {
    logTapRoad(prompt, "memory");
    return true;
  }

  // Fresh road.
  if (tap.aiSegmentationMode() != model::AISegmentationMode::none) {
    const auto key = base::sha256Hex(prompt);
    if (tap.aiSegmentationMode() == model::AISegmentationMode::forceFresh) engine.segmentationService().invalidateCache(key);
    engine.generateScreenMap(key, tap.aiSegmentationMode(), token);
  }
  const bool tapped = engine.tap().analyzeTapTarget(prompt, tap.regionOfInterest(), tapCount, tap.memoryEnabled(),
                                                    tap.aiSegmentationMode() != model::AISegmentationMode::none, token);
  logTapRoad(prompt, std::string(tapped ? "fresh analysis" : "nothing (fresh analysis found no target)") + ": " +
                         std::string(base::firstGraphemes(engine.status().lastAnalysisResult.value_or(""), 200)));
  return tapped;
}

void runTapStep(AutomationCommandCenter& engine, model::TapInteraction& tap, const StepRun& run) {
  const std::string until(base::trimmed(tap.until()));
  bool passed = false;
  if (until.empty()) {
    passed = executeTapStep(engine, tap, run.token);
  } else {
    passed = engine.tap().repeatTapUntil(
        until, [&] { return executeTapStep(engine, tap, run.token); }, run.token);
  }
  if (passed) return;
  const std::string target(base::firstGraphemes(tap.prompt(), 80));
  auto& book = bookkeepingOf(engine);
  const std::string found = book.tapAmbiguity ? ": " + *book.tapAmbiguity : std::string();
  const auto& answers = book.tapAIAnswers;
  const bool asked = std::any_of(answers.begin(), answers.end(), [](const auto& answer) { return answer.reached; });
  if (!asked && book.aiUnavailableReason && !run.token.isCancelled()) {
    // The AI stages were needed and could not be asked: nothing is known about the screen.
    engine.update(&EngineStatus::pendingStepFailureReason,
                  "\"" + target + "\" could not be resolved on the screen without the AI service" + found + ". " +
                      *book.aiUnavailableReason);
    throw AutomationError::evaluationUnavailable(*book.aiUnavailableReason);
  }
  if (asked && !run.token.isCancelled()) {
    // The AI was asked: the reason says what it answered, and what the tester can do.
    std::string said;
    for (const auto& answer : answers) said += (said.empty() ? "" : "; ") + answer.said;
    const std::string reason = "\"" + target + "\" could not be resolved on the screen" + found +
                               ". The AI service was asked, and " + said + ".";
    const std::string describe =
        "the target more exactly: its whole label, or where it is on the screen (\"the lower 'Continue' "
        "button\").";
    const bool failed = std::any_of(answers.begin(), answers.end(), [](const auto& answer) { return answer.failed; });
    if (failed) {
      // No answer to the stage that decides: the screen was not judged, so no verdict either.
      const auto advice = book.lastAIFailure ? book.lastAIFailure->advice + " " : std::string();
      engine.update(&EngineStatus::pendingStepFailureReason, reason + " " + advice + "Or describe " + describe);
      throw AutomationError::evaluationUnavailable(reason);
    }
    // The model's own words, when it gave some, say best what it saw.
    if (!engine.status().pendingStepFailureReason) engine.setPendingStepFailure(reason + " Describe " + describe);
    throw AutomationError::validationFailed();
  }
  if (engine.status().pendingStepFailureReason) {
    // A stage already said why (an AI answer that picked nothing names what it saw).
  } else if (bookkeepingOf(engine).tapAmbiguity) {
    engine.setPendingStepFailure("Nothing was tapped: " + *bookkeepingOf(engine).tapAmbiguity +
                                 ". Name the one you mean more precisely (its whole label, or where it is).");
  } else if (!until.empty()) {
    engine.setPendingStepFailure("Tapping \"" + target + "\" never brought about \"" + until + "\".");
  } else {
    engine.setPendingStepFailure("\"" + target + "\" was not found on the screen; nothing was tapped.");
  }
  throw AutomationError::validationFailed();
}

void runInputStep(AutomationCommandCenter& engine, model::InputInteraction& input, const StepRun& run) {
  engine.pushTargetAppToAgent();
  auto injector = engine.eventInjector();
  if (!injector) throw AutomationError::targetNotReady("no event injector is installed");
  if (auto* coordinator = engine.activeTargetCoordinator()) coordinator->validateActiveInjector(*injector, false);
  try {
    // The injector itself waits for a field that takes its time to get the focus.
    injector->type(input.prompt());
  } catch (const AutomationError& error) {
    if (error.kind() == AutomationError::Kind::injectionFailed && error.first() == "type(focusGate)") {
      engine.setPendingStepFailure("Nothing was typed: no text field has the focus on the device (" + error.second() +
                                   "). Tap the field before this step, or check that the tap on it landed.");
    }
    throw;
  }
  engine.noteInjectedInput();
  engine.screen().waitForStableScreen({0, 0, 1, 1}, AutomationCommandCenter::kDispatchSettleTimeout, run.token);
}

void runDragStep(AutomationCommandCenter& engine, DragEngine& drags, model::DragInteraction& drag, const StepRun& run) {
  prepareStepSegmentation(engine, drag.prompt(), drag.aiSegmentationMode(), run.token);
  if (drags.executeDragStep(drag, run.token)) return;
  if (const auto& book = bookkeepingOf(engine); book.aiUnavailableReason && !run.token.isCancelled()) {
    // A request that reached the service and was refused is no missing service: say what it answered.
    const auto& failure = book.lastAIFailure;
    engine.setPendingStepFailure(failure && failure->reached
                                     ? "The drag could not be resolved: the AI service was asked, and " + failure->what +
                                           ". " + failure->advice
                                     : "The drag could not be resolved without the AI service. " + *book.aiUnavailableReason);
    throw AutomationError::evaluationUnavailable(*book.aiUnavailableReason);
  }
  // The drag road says why in its status line ("Drag failed: ..."); that is the step's reason.
  const auto& action = engine.status().currentAction;
  if (action && action->starts_with("Drag failed") && !engine.status().pendingStepFailureReason) {
    engine.setPendingStepFailure(*action);
  }
  throw AutomationError::validationFailed();
}

}  // namespace quarnel::automation
