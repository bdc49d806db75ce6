// One authoring session's front door to the exploration engine: it works on one goal at a time,
// prepares the test that receives the authored steps, and runs one round runner per goal on
// the engine's device (screenshots from the command center, steps through test execution's
// per-step runner with self-healing suppressed).
//
// Call `makeRoundRunner` on the engine's worker, with the run's cancellation token: it blocks
// for the whole goal (relaunch, replay, rounds, clean-up) and edits the host test as it goes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/exploration/goals.hpp"
#include "app/exploration/round_support.hpp"
#include "app/inference/planner_records.hpp"
#include "app/inference/prompt_records.hpp"
#include "app/model/test.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "core/target_platform.hpp"

namespace quarnel::automation {
class TestExecution;
}
namespace quarnel::inference {
class InferenceClient;
}

namespace quarnel::exploration {

class AuthoringSessionState;
class ExplorationActionResolver;
class ExplorationSynopsisStore;

class ExplorationCoordinator {
 public:
  struct Dependencies {
    // The engine's run path; the command center is its engine. Required.
    automation::TestExecution* execution = nullptr;
    std::shared_ptr<inference::InferenceClient> inferenceClient;
    std::shared_ptr<AuthoringSessionState> sessionState;    // required
    std::shared_ptr<ExplorationSynopsisStore> synopsisStore;  // the app's world map; none: nothing learnt is kept
    // Resolves the planner's actions, with the library's step groups; none: step groups are unknown.
    std::shared_ptr<const ExplorationActionResolver> resolver;
    base::Clock* clock = nullptr;  // the engine's clock when unset
  };

  static constexpr std::int64_t kStepBudget = 200;

  // Throws quarnel::Error naming the first missing required dependency.
  ExplorationCoordinator(Dependencies dependencies, std::string bundleId, core::TargetPlatform platform);

  const std::string& bundleId() const { return bundleId_; }
  core::TargetPlatform platform() const { return platform_; }
  const std::shared_ptr<AuthoringSessionState>& sessionState() const { return dependencies_.sessionState; }

  using TestLookup = std::function<model::TestPtr(const base::Uuid&)>;
  // Explores one goal into `hostTest` (named and described after the goal, scaffolded, healed
  // per step) and gives its outcome; never throws.
  ExplorationGoalOutcome makeRoundRunner(const std::string& originalUserPrompt, const ExplorationGoal& goal,
                                         const model::TestPtr& hostTest, std::vector<inference::ExistingTestDTO> existingTests,
                                         std::vector<inference::ExistingUDIDTO> availableUDIs,
                                         std::vector<inference::CompletedGoalDTO> completedGoalsThisSession,
                                         TestLookup testLookup, const base::CancellationToken& token = {});

  // The runner of one goal as makeRoundRunner builds it, connected to the engine; not launched.
  std::unique_ptr<ExplorationRoundRunner> roundRunnerFor(const std::string& originalUserPrompt, const ExplorationGoal& goal,
                                                         const model::TestPtr& hostTest,
                                                         std::vector<inference::ExistingTestDTO> existingTests,
                                                         std::vector<inference::ExistingUDIDTO> availableUDIs,
                                                         std::vector<inference::CompletedGoalDTO> completedGoalsThisSession,
                                                         TestLookup testLookup, const base::CancellationToken& token) const;

  // After this the coordinator explores nothing: the engine it served is gone.
  void detach() { dependencies_.execution = nullptr; }

 private:
  Dependencies dependencies_;
  std::string bundleId_;
  core::TargetPlatform platform_;
};

}  // namespace quarnel::exploration
