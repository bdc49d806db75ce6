// Attributes AI usage to the test run, the step and the self-healing attempt that caused it.
// Test execution opens and closes the scopes on the engine's thread while the inference clients
// book each answered request through inference::CostAccounting on the main loop (an enhancer's
// request arrives there during a run too): one lock guards the run's state, so each call and
// each booking sees it whole. Nothing of a run is stored until the run finishes, and the file
// is written after the lock is let go. Calls that do not fit the current state are ignored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/costs/cost_analytics.hpp"
#include "app/costs/cost_records.hpp"
#include "app/costs/cost_storage.hpp"
#include "app/history/cost_figures.hpp"
#include "app/inference/usage_booking.hpp"
#include "base/clock.hpp"

namespace quarnel::costs {

class CostEstimationService final : public inference::CostAccounting,
                                    public history::CostFigures,
                                    public history::CostDataEraser {
 public:
  static constexpr const char* kUnattributedTitle = "Other Quarnel (no active step bucket)";

  struct SavedInteraction {
    base::Uuid id;
    std::string type;
    std::string title;
    std::vector<AITokenUsage> requests;
  };

  // A whole run set aside while a test referenced by a RunTest step runs nested.
  struct SuspendedTestRunState {
    base::Uuid runId;
    base::Uuid testId;
    std::string testName;
    bool isNested = false;
    std::vector<InteractionCostRecord> interactionCosts;
    std::optional<base::Uuid> interactionId;
    std::optional<std::string> interactionType;
    std::optional<std::string> interactionTitle;
    std::vector<AITokenUsage> interactionRequests;
    bool selfHealingCostScopeActive = false;
    std::optional<base::Uuid> selfHealingOriginatingToolboxItemId;
    std::int64_t selfHealingStepIndex = 0;
    std::string selfHealingDisplayTitle;
    std::vector<AITokenUsage> selfHealingRequests;
  };

  // `projectsRoot`: the folder of the signed-in user's projects, read at every global
  // computation; without it the global figures are empty.
  explicit CostEstimationService(std::shared_ptr<const base::Clock> clock,
                                 std::function<std::filesystem::path()> projectsRoot = {});

  // Starts tracking a run; an unfinished run tracked before is discarded.
  void beginTestRun(const base::Uuid& runId, const base::Uuid& testId, std::string testName, bool isNested);
  void beginInteraction(const base::Uuid& itemId, std::string type, std::string title);
  void endInteraction(const base::Uuid& itemId);
  void beginSelfHealingScope(const base::Uuid& originatingItemId, std::int64_t stepIndex, std::string displayTitle);
  void endSelfHealingScope();
  std::optional<SavedInteraction> suspendActiveInteraction();
  void resumeInteraction(std::optional<SavedInteraction> saved);
  std::optional<SuspendedTestRunState> suspendTestRun();
  void resumeTestRun(std::optional<SuspendedTestRunState> state);
  // Closes every open scope, stores the run's record in the project and returns it; the record
  // is returned even when storing it failed.
  std::optional<TestRunCostRecord> finishTestRun(const std::filesystem::path& projectPath);
  void recordNestedRunRollup(double credits);

  bool isTrackingTestRun() const override;
  bool selfHealingCostScopeActive() const override;
  void appendSelfHealingRequest(AITokenUsage usage) override;
  void appendCurrentInteractionRequest(AITokenUsage usage) override;
  // The whole booking under one hold of the lock: a step that ends meanwhile cannot take it.
  void book(AITokenUsage usage) override;
  void noteCreditsSpent(double credits) override;
  // The credits the backend reported for every answer since the service was made.
  double creditsSpent() const;

  // The figures never fail. A test's and a suite's read their files anew on every call; the
  // global ones read again only the files that changed since the last call.
  TestCostAnalytics testAnalytics(const base::Uuid& testId, const std::filesystem::path& projectPath) const override;
  SuiteCostAnalytics suiteAnalytics(const std::vector<base::Uuid>& testIds,
                                    const std::filesystem::path& projectPath) const override;
  GlobalCostAnalytics globalAnalytics() const;

  void deleteCostData(const base::Uuid& testId, const std::filesystem::path& projectPath) const override;
  void deleteAllCostData(const std::filesystem::path& projectPath) const override;

 private:
  // The run's state is guarded by mutex_; these expect it held.
  bool tracking() const { return activeTestRunId_.has_value(); }
  void closeSelfHealingScope();
  void bucketUnattributedRequests();
  void commitActiveInteraction();
  void resetRunState();
  void resetSelfHealingScope();

  std::shared_ptr<const base::Clock> clock_;
  std::function<std::filesystem::path()> projectsRoot_;
  mutable std::mutex mutex_;
  std::optional<base::Uuid> activeTestRunId_;
  std::optional<base::Uuid> activeTestId_;
  std::optional<std::string> activeTestName_;
  bool activeTestIsNested_ = false;
  std::optional<base::Uuid> activeInteractionId_;
  std::optional<std::string> activeInteractionType_;
  std::optional<std::string> activeInteractionTitle_;
  std::vector<AITokenUsage> currentInteractionRequests_;
  std::vector<InteractionCostRecord> currentRunInteractionCosts_;
  bool selfHealingActive_ = false;
  std::optional<base::Uuid> selfHealingOriginatingToolboxItemId_;
  std::int64_t selfHealingStepIndex_ = 0;
  std::string selfHealingDisplayTitle_;
  std::vector<AITokenUsage> selfHealingRequests_;
  double creditsSpent_ = 0;
};

}  // namespace quarnel::costs
