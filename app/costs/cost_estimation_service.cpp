/*
 * Collects the AI requests of a running test into interactions, stores them as one record when the
 * run finishes, and computes figures from the stored records. A request lands in one of two
 * buffers, that of the open step or that of the self-healing scope, and closing either moves its
 * buffer into the run's list. For a nested run the outer run's state is handed to the caller with
 * suspendTestRun and put back with resumeTestRun. The collecting state is guarded by mutex_, and
 * the private helpers that change it expect the caller to hold the lock.
 */
#include "app/costs/cost_estimation_service.hpp"

#include <iterator>
#include <utility>

#include "app/costs/cost_storage.hpp"

namespace quarnel::costs {

CostEstimationService::CostEstimationService(std::shared_ptr<const base::Clock> clock,
                                             std::function<std::filesystem::path()> projectsRoot)
    : clock_(std::move(clock)), projectsRoot_(std::move(projectsRoot)) {}

TestCostAnalytics CostEstimationService::testAnalytics(const base::Uuid& testId,
                                                       const std::filesystem::path& projectPath) const {
  // The `costs::` is needed: inside the class the bare name would find this member function and
  // not the free one.
  return costs::testAnalytics(testId, CostEstimationStorage::loadTestRuns(testId, projectPath));
}

SuiteCostAnalytics CostEstimationService::suiteAnalytics(const std::vector<base::Uuid>& testIds,
                                                         const std::filesystem::path& projectPath) const {
  // The runs are joined test by test, so they are newest first only within one test, not across
  // the list.
  std::vector<TestRunCostRecord> runs;
  for (const auto& testId : testIds) {
    auto testRuns = CostEstimationStorage::loadTestRuns(testId, projectPath);
    runs.insert(runs.end(), std::make_move_iterator(testRuns.begin()), std::make_move_iterator(testRuns.end()));
  }
  return costs::suiteAnalytics(runs);
}

GlobalCostAnalytics CostEstimationService::globalAnalytics() const {
  if (!projectsRoot_) return GlobalCostAnalytics::empty();
  // Read anew at every call, outside the run's lock: the figures are the files as they are now.
  auto projects = CostEstimationStorage::loadAllProjectCosts(projectsRoot_());
  return costs::globalAnalytics(std::move(projects), [this] { return clock_->now(); });
}

void CostEstimationService::deleteCostData(const base::Uuid& testId, const std::filesystem::path& projectPath) const {
  CostEstimationStorage::deleteCostData(testId, projectPath);
}

void CostEstimationService::deleteAllCostData(const std::filesystem::path& projectPath) const {
  CostEstimationStorage::deleteAllCostData(projectPath);
}

// Interactions collected by a run that is still open are cleared here, not stored. To keep an
// outer run, call suspendTestRun first.
void CostEstimationService::beginTestRun(const base::Uuid& runId, const base::Uuid& testId, std::string testName,
                                         bool isNested) {
  std::lock_guard lock(mutex_);
  activeTestRunId_ = runId;
  activeTestId_ = testId;
  activeTestName_ = std::move(testName);
  activeTestIsNested_ = isNested;
  currentRunInteractionCosts_.clear();
  currentInteractionRequests_.clear();
}

void CostEstimationService::beginInteraction(const base::Uuid& itemId, std::string type, std::string title) {
  std::lock_guard lock(mutex_);
  // Steps do not nest. After begin A, begin B, end B, end A there is one interaction, A, holding
  // the requests of both: the second begin is ignored, and the end of B does not match the open
  // id.
  if (!tracking() || activeInteractionId_) return;
  activeInteractionId_ = itemId;
  activeInteractionType_ = std::move(type);
  activeInteractionTitle_ = std::move(title);
  currentInteractionRequests_.clear();  // usages made between steps belong to no step
}

void CostEstimationService::endInteraction(const base::Uuid& itemId) {
  std::lock_guard lock(mutex_);
  if (activeInteractionId_ == itemId) commitActiveInteraction();
}

// A step without requests is recorded too, unlike an empty self-healing scope. The exchange leaves
// the buffer empty for the next step.
void CostEstimationService::commitActiveInteraction() {
  if (!activeInteractionId_ || !activeInteractionType_ || !activeInteractionTitle_) return;
  currentRunInteractionCosts_.push_back({*activeInteractionId_, *activeInteractionType_, *activeInteractionTitle_,
                                         std::exchange(currentInteractionRequests_, {}), std::nullopt, std::nullopt});
  activeInteractionId_.reset();
  activeInteractionType_.reset();
  activeInteractionTitle_.reset();
}

void CostEstimationService::beginSelfHealingScope(const base::Uuid& originatingItemId, std::int64_t stepIndex,
                                                  std::string displayTitle) {
  std::lock_guard lock(mutex_);
  // A second begin leaves the open scope with its own origin, title and requests.
  if (!tracking() || selfHealingActive_) return;
  selfHealingActive_ = true;
  selfHealingOriginatingToolboxItemId_ = originatingItemId;
  selfHealingStepIndex_ = stepIndex;
  selfHealingDisplayTitle_ = std::move(displayTitle);
  selfHealingRequests_.clear();
}

void CostEstimationService::endSelfHealingScope() {
  std::lock_guard lock(mutex_);
  closeSelfHealingScope();
}

// Takes the requests out first, then uses the origin fields for the entry, and resets them only at
// the end. The step index counts from 0 and the title from 1, so index 2 reads "after step 3". A
// scope without requests leaves no entry.
void CostEstimationService::closeSelfHealingScope() {
  if (!selfHealingActive_) return;
  selfHealingActive_ = false;
  auto requests = std::exchange(selfHealingRequests_, {});
  if (!requests.empty())
    currentRunInteractionCosts_.push_back(
        {base::Uuid::random(), "SelfHealing",
         "Self-healing after step " + std::to_string(selfHealingStepIndex_ + 1) + ": " + selfHealingDisplayTitle_,
         std::move(requests), selfHealingOriginatingToolboxItemId_, selfHealingStepIndex_});
  resetSelfHealingScope();
}

// Takes the open step off without recording it, so that other steps can begin meanwhile. Its
// requests now exist only in the returned value, and are lost unless that goes back through
// resumeInteraction.
std::optional<CostEstimationService::SavedInteraction> CostEstimationService::suspendActiveInteraction() {
  std::lock_guard lock(mutex_);
  if (!activeInteractionId_ || !activeInteractionType_ || !activeInteractionTitle_) return std::nullopt;
  SavedInteraction saved{*activeInteractionId_, *activeInteractionType_, *activeInteractionTitle_,
                         std::exchange(currentInteractionRequests_, {})};
  activeInteractionId_.reset();
  activeInteractionType_.reset();
  activeInteractionTitle_.reset();
  return saved;
}

// Replaces the open step and its buffer without merging, so a step begun in between must be ended
// first. An empty value is accepted, so the result of suspendActiveInteraction can be passed on
// unchecked.
void CostEstimationService::resumeInteraction(std::optional<SavedInteraction> saved) {
  if (!saved) return;
  std::lock_guard lock(mutex_);
  activeInteractionId_ = saved->id;
  activeInteractionType_ = std::move(saved->type);
  activeInteractionTitle_ = std::move(saved->title);
  currentInteractionRequests_ = std::move(saved->requests);
}

std::optional<CostEstimationService::SuspendedTestRunState> CostEstimationService::suspendTestRun() {
  std::lock_guard lock(mutex_);
  if (!activeTestRunId_ || !activeTestId_ || !activeTestName_) return std::nullopt;
  SuspendedTestRunState state{*activeTestRunId_,
                              *activeTestId_,
                              *activeTestName_,
                              activeTestIsNested_,
                              currentRunInteractionCosts_,
                              activeInteractionId_,
                              activeInteractionType_,
                              activeInteractionTitle_,
                              currentInteractionRequests_,
                              selfHealingActive_,
                              selfHealingOriginatingToolboxItemId_,
                              selfHealingStepIndex_,
                              selfHealingDisplayTitle_,
                              selfHealingRequests_};
  // Without this reset the outer step would stay open and beginInteraction would ignore the nested
  // run's steps. The copies above must be complete before it. creditsSpent_ is not part of the
  // state and keeps counting.
  resetRunState();
  return state;
}

// Overwrites whatever run is active, so a nested run has to be finished before this call. The
// outer step is open again afterwards, as recordNestedRunRollup requires.
void CostEstimationService::resumeTestRun(std::optional<SuspendedTestRunState> state) {
  if (!state) return;
  std::lock_guard lock(mutex_);
  activeTestRunId_ = state->runId;
  activeTestId_ = state->testId;
  activeTestName_ = std::move(state->testName);
  activeTestIsNested_ = state->isNested;
  currentRunInteractionCosts_ = std::move(state->interactionCosts);
  activeInteractionId_ = state->interactionId;
  activeInteractionType_ = std::move(state->interactionType);
  activeInteractionTitle_ = std::move(state->interactionTitle);
  currentInteractionRequests_ = std::move(state->interactionRequests);
  selfHealingActive_ = state->selfHealingCostScopeActive;
  selfHealingOriginatingToolboxItemId_ = state->selfHealingOriginatingToolboxItemId;
  selfHealingStepIndex_ = state->selfHealingStepIndex;
  selfHealingDisplayTitle_ = std::move(state->selfHealingDisplayTitle);
  selfHealingRequests_ = std::move(state->selfHealingRequests);
}

std::optional<TestRunCostRecord> CostEstimationService::finishTestRun(const std::filesystem::path& projectPath) {
  std::optional<TestRunCostRecord> record;
  {
    std::lock_guard lock(mutex_);
    if (!activeTestRunId_ || !activeTestId_ || !activeTestName_) return std::nullopt;
    // At most one of the next two calls finds something to do: this one acts only with no step
    // open, the other only with one open. Together with closing the scope, they keep requests of
    // unfinished work in the record.
    bucketUnattributedRequests();
    commitActiveInteraction();
    closeSelfHealingScope();
    record = TestRunCostRecord{*activeTestRunId_, *activeTestId_, *activeTestName_, clock_->now(),
                               std::move(currentRunInteractionCosts_), activeTestIsNested_};
    // Done under the same lock as building the record, so no request can slip into a run that is
    // already closed.
    resetRunState();
  }
  // The storage may wait for its file lock: usages booked meanwhile go to no run.
  CostEstimationStorage::appendRun(*record, projectPath);
  return record;
}

// Catches requests booked after the last step ended. Those booked between two steps do not get
// here, as beginInteraction has already cleared them.
void CostEstimationService::bucketUnattributedRequests() {
  if (!tracking() || activeInteractionId_ || currentInteractionRequests_.empty()) return;
  currentRunInteractionCosts_.push_back({base::Uuid::random(), "Unattributed", kUnattributedTitle,
                                         std::exchange(currentInteractionRequests_, {}), std::nullopt, std::nullopt});
}

// Call it after the outer run is resumed with its calling step still open; otherwise the roll-up
// is dropped. Writing the test as !(credits > 0) turns away NaN along with zero and negative
// amounts. creditsSpent_ stays unchanged, because book adds the cost of actual requests there and
// a roll-up is no new spending.
void CostEstimationService::recordNestedRunRollup(double credits) {
  std::lock_guard lock(mutex_);
  if (!tracking() || !activeInteractionId_ || !(credits > 0)) return;
  auto usage = nestedRunRollupUsage(credits, clock_->now());
  if (selfHealingActive_)
    selfHealingRequests_.push_back(std::move(usage));
  else
    currentInteractionRequests_.push_back(std::move(usage));
}

bool CostEstimationService::isTrackingTestRun() const {
  std::lock_guard lock(mutex_);
  return tracking();
}

bool CostEstimationService::selfHealingCostScopeActive() const {
  std::lock_guard lock(mutex_);
  return selfHealingActive_;
}

// Unlike book, this method and the next leave the choice of buffer to the caller and do not touch
// creditsSpent_.
void CostEstimationService::appendSelfHealingRequest(AITokenUsage usage) {
  std::lock_guard lock(mutex_);
  if (tracking()) selfHealingRequests_.push_back(std::move(usage));
}

void CostEstimationService::appendCurrentInteractionRequest(AITokenUsage usage) {
  std::lock_guard lock(mutex_);
  if (tracking()) currentInteractionRequests_.push_back(std::move(usage));
}

void CostEstimationService::book(AITokenUsage usage) {
  std::lock_guard lock(mutex_);
  // Comes before the check for a run, so spending outside a run counts as well, and before the
  // move below, which gives the usage away. A request of unknown cost adds nothing here but is
  // still kept with the run.
  if (usage.actualCreditsUsed) creditsSpent_ += *usage.actualCreditsUsed;
  if (!tracking()) return;
  (selfHealingActive_ ? selfHealingRequests_ : currentInteractionRequests_).push_back(std::move(usage));
}

void CostEstimationService::noteCreditsSpent(double credits) {
  std::lock_guard lock(mutex_);
  creditsSpent_ += credits;
}

double CostEstimationService::creditsSpent() const {
  std::lock_guard lock(mutex_);
  return creditsSpent_;
}

// Leaves creditsSpent_ alone, as that total runs on across runs.
void CostEstimationService::resetRunState() {
  activeTestRunId_.reset();
  activeTestId_.reset();
  activeTestName_.reset();
  activeTestIsNested_ = false;
  activeInteractionId_.reset();
  activeInteractionType_.reset();
  activeInteractionTitle_.reset();
  currentInteractionRequests_.clear();
  currentRunInteractionCosts_.clear();
  resetSelfHealingScope();
}

void CostEstimationService::resetSelfHealingScope() {
  selfHealingActive_ = false;
  selfHealingOriginatingToolboxItemId_.reset();
  selfHealingStepIndex_ = 0;
  selfHealingDisplayTitle_.clear();
  selfHealingRequests_.clear();
}

}  // namespace quarnel::costs
