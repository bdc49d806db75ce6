// Repairs a failed step during a run: in at most six rounds it asks the healing planner what to
// do on the current screen, runs the planner's recovery steps through the per-step runner, and
// runs the failed step again. Every round shows live in the transcript store, in the temporary
// healing test handed to the engine's callback, and in the engine's status line.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/automation/engine_hooks.hpp"
#include "app/healing/failure_texts.hpp"
#include "app/healing/healing_planner.hpp"
#include "app/healing/transcript_store.hpp"
#include "app/model/test.hpp"
#include "base/cancellation.hpp"

namespace quarnel::environment {
class AnalyticsClient;
}
namespace quarnel::automation {
class AutomationCommandCenter;
class TestExecution;
}

namespace quarnel::healing {

// The interaction's class name ("TapInteraction"), as the planner and the incident name it.
std::string interactionClassName(const model::Interaction& interaction);

class HealingCoordinator final : public automation::SelfHealingCoordinator {
 public:
  // Runs one step of the test with the engine's full step handling and self-healing suppressed;
  // `isRecoveryStep` records a failure on the executed step itself. Throws the step's failure.
  using StepExecutor = std::function<void(model::ToolboxItem& step, std::int64_t index, model::Test& test,
                                          bool isRecoveryStep, const base::CancellationToken& token)>;

  struct Dependencies {
    automation::AutomationCommandCenter* engine = nullptr;  // required
    std::shared_ptr<HealingPlanning> planner;               // required
    SelfHealingTranscriptStore* transcript = nullptr;       // required
    StepExecutor executeStep;                               // required
    environment::AnalyticsClient* analytics = nullptr;
    std::function<core::TargetPlatform()> currentPlatform;  // iOS when empty
    // The capture session's folder and frames, for the failure picture; required (a run
    // without a session answers none).
    std::function<std::optional<std::filesystem::path>()> sessionDirectory;
    std::function<std::vector<CapturedFrameRef>()> sessionFrames;
    // An after-step frame of a step counted as passed without a retry; required.
    std::function<void(const model::ToolboxItem& step, std::int64_t index)> captureAfterStep;
  };

  // The per-step runner of a normal run: no referenced-test resolver, an execution stack of its
  // own, self-healing suppressed, and the result marked on the step only for a recovery step.
  static StepExecutor executorOf(automation::TestExecution& execution);

  static constexpr int kMaxRounds = 6;
  static constexpr std::size_t kMaxStepsPerRound = 6;
  static constexpr int kMaxIncidentsPerStep = 2;

  // Throws quarnel::Error naming the first missing required dependency.
  explicit HealingCoordinator(Dependencies dependencies);

  // True when the failed step now counts as passed, false when healing gave up, did not start
  // or was stopped by the token (between rounds, during the planner request and inside the
  // recovery steps and the retry); rethrows a halting error of a recovery step or the retry
  // (the device, the injector or the AI service out of reach, or the run aborted).
  bool heal(model::ToolboxItem& step, std::int64_t stepIndex, const std::exception& error, model::Test& test,
            const base::CancellationToken& token) override;
  // After this the coordinator does nothing: the engine it served is gone.
  void detach() { dependencies_.engine = nullptr; }

  // Every other step of the test but the reasoning notes, with its place and run status.
  static std::vector<inference::SurroundingStepDTO> surroundingSteps(const model::Test& test, std::int64_t failedIndex);

  bool sawInfrastructureDarkness = false;
  bool sawCancellation = false;

 private:
  class Attempt;
  // Records the start of an incident for the failed step in the transcript; its id.
  base::Uuid beginIncident(const model::ToolboxItem& step, std::int64_t stepIndex, const model::Test& test,
                           const std::string& failureText, const FailureContext& context);

  Dependencies dependencies_;
};

}  // namespace quarnel::healing
