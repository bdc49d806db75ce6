/*
 * Turns the final state of a test into a run record, saves it and notifies the listeners. The work
 * is split in two: a draft reads the test and the healing transcript, then a completion step adds
 * suite and platform before the save. Within the draft, a depth-first walk numbers the steps, and
 * those numbers are what tie healing incidents to step results. Recording directly and finishing a
 * draft made earlier share the same closing path, so both save and notify in the same order.
 */
#include "app/history/run_recorder.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace quarnel::history {

namespace {

using model::RunningStatus;

// Holds references only, so the incident list, the result vector and the id source must outlive
// the walk. Use a new one for each record, as nextIndex carries on from the last step visited.
struct StepWalk {
  const std::vector<LiveHealingIncident>& incidents;  // this run's, of this test
  std::vector<StepResult>& results;
  const std::function<base::Uuid()>& newId;
  int nextIndex = 0;

  // One healed incident is enough, even if another incident of the same step ended exhausted.
  bool healed(int index) const {
    return std::any_of(incidents.begin(), incidents.end(), [index](const LiveHealingIncident& incident) {
      return incident.stepIndex == index && incident.outcome == LiveHealingIncident::Outcome::healed;
    });
  }

  std::optional<std::string> errorMessage(int index, const model::ToolboxItem& step) const {
    // Only the first exhausted incident of the step is looked at; if its reasoning is missing or
    // empty, the step's own failure reason is used, and with that empty too there is no message.
    auto exhausted = std::find_if(incidents.begin(), incidents.end(), [index](const LiveHealingIncident& incident) {
      return incident.stepIndex == index && incident.outcome == LiveHealingIncident::Outcome::exhausted;
    });
    // The planner's last reasoning says more about why recovery gave up than the raw failure.
    if (exhausted != incidents.end() && exhausted->lastRoundReasoning && !exhausted->lastRoundReasoning->empty())
      return storedErrorMessage(*exhausted->lastRoundReasoning);
    const auto& reason = step.lastFailureReason();
    if (reason && !reason->empty()) return storedErrorMessage(*reason);
    return std::nullopt;
  }

  void visit(const model::ToolboxItems& steps) {
    for (const auto& step : steps) {
      // The index is taken before the children are visited, so a parent precedes its children. For
      // steps A (with child B) and C the numbers are A 0, B 1, C 2. Incidents use the same
      // numbering, so another order would attach them to the wrong steps.
      int index = nextIndex++;
      StepResult result;
      result.id = newId();
      result.stepIndex = index;
      bool wasHealed = healed(index);
      switch (step->runningStatus()) {
        // A step still marked running when the record is made counts as skipped, and a warning
        // counts as failed.
        case RunningStatus::notRunning:
        case RunningStatus::running: result.status = StepStatus::skipped; break;
        case RunningStatus::warning:
        case RunningStatus::failed: result.status = StepStatus::failed; break;
        case RunningStatus::success: result.status = wasHealed ? StepStatus::healed : StepStatus::passed; break;
      }
      // Limited to failed steps because a failure reason may still be set on a step that did not
      // run this time.
      if (result.status == StepStatus::failed) result.errorMessage = errorMessage(index, *step);
      if (const auto& interaction = step->interaction()) {
        result.stepTitle = interaction->title();
        result.stepDescription = interaction->prompt();
      }
      result.duration = step->lastRunDuration.value_or(0);
      // Independent of the status: a step that was healed and then failed is stored as failed with
      // this flag true.
      result.healedByAI = wasHealed;
      results.push_back(std::move(result));
      visit(step->children());
    }
  }
};

}  // namespace

TestRunStatus runStatusOf(const model::Test& test) {
  // Checked first, so a hard failure wins even when the steps add up to success.
  if (test.endedWithHardFailure()) return TestRunStatus::failed;
  switch (test.passed()) {
    case RunningStatus::success: return TestRunStatus::passed;
    case RunningStatus::warning: return TestRunStatus::warning;
    case RunningStatus::failed: return TestRunStatus::failed;
    case RunningStatus::running:
    case RunningStatus::notRunning: break;
  }
  return TestRunStatus::cancelled;
}

std::string storedErrorMessage(std::string_view reason) {
  // Counting stops one past the limit, which is enough to tell whether to cut. 2000 characters are
  // kept as they are; 2001 become the first 2000 plus the ellipsis. Graphemes are counted, not
  // bytes, so a combined character is not split.
  if (base::graphemeCountUpTo(reason, kMaxStepErrorMessageLength + 1) <= kMaxStepErrorMessageLength)
    return std::string(reason);
  return std::string(base::firstGraphemes(reason, kMaxStepErrorMessageLength)) + "\u2026";
}

RunRecorder::RunRecorder(const HistoryStorage& storage, const HealingTranscript& healing, const SuiteLookup& suites,
                         const projects::PlatformConfiguration& platform, RunRecordedListeners listeners,
                         std::function<base::Date()> now, std::function<base::Uuid()> newId)
    : storage_(storage),
      healing_(healing),
      suites_(suites),
      platform_(platform),
      listeners_(std::move(listeners)),
      now_(std::move(now)),
      newId_(std::move(newId)) {}

TestRunRecord RunRecorder::makeRecord(const model::Test& test, const std::optional<base::Uuid>& captureSessionId) const {
  TestRunRecord record = draftRecord(test, captureSessionId);
  completeRecord(record);
  return record;
}

void RunRecorder::completeRecord(TestRunRecord& record) const {
  auto suiteNames = suites_.suitesContaining(record.testId);
  // A test in several suites is recorded under the first one listed; in none, the suite stays
  // unset.
  if (!suiteNames.empty()) record.suite = suiteNames.front();
  record.platform = platform_.currentPlatform();
}

TestRunRecord RunRecorder::draftRecord(const model::Test& test, const std::optional<base::Uuid>& captureSessionId) const {
  // Read once and used for both the step flags and the stored incidents, so the two refer to the
  // same scope.
  auto scope = healing_.currentRunRecordScope();
  std::vector<LiveHealingIncident> runIncidents;
  // incidents() returns its list by value, so moving elements out of it leaves the transcript
  // untouched.
  for (auto& incident : healing_.incidents()) {
    bool inScope = !scope || incident.runRecordScopeId == scope;
    if (inScope && incident.ownerTestId == test.id()) runIncidents.push_back(std::move(incident));
  }

  TestRunRecord record;
  // The record takes its id before the steps take theirs, an order that shows in the output when
  // ids are sequential.
  record.id = newId_();
  record.testId = test.id();
  record.testName = test.name();
  record.timestamp = test.startTime().value_or(now_());
  record.duration = test.duration();
  record.status = runStatusOf(test);
  StepWalk walk{runIncidents, record.stepResults, newId_};
  walk.visit(test.toolboxItems());
  record.captureSessionId = captureSessionId;
  // The record keeps every incident of the run's scope; only the step flags above are
  // narrowed to this test.
  record.healingIncidents = healing_.incidentRecords(scope);
  // Set only when true; otherwise it stays empty and the encoder writes no key.
  if (test.endedWithInfrastructureFailure) record.infrastructureFailure = true;
  return record;
}

void RunRecorder::recordTestRun(const model::Test& test, const std::optional<std::filesystem::path>& projectFolder,
                                const std::optional<base::Uuid>& captureSessionId) const {
  if (!projectFolder) return;
  finishRecord(draftRecord(test, captureSessionId), *projectFolder);
}

void RunRecorder::finishRecord(TestRunRecord record, const std::filesystem::path& projectFolder) const {
  completeRecord(record);
  storage_.saveRun(record, projectFolder);
  // Each listener may be left empty, and calling an empty std::function would throw.
  if (listeners_.recordTestResult) listeners_.recordTestResult(record, projectFolder);
  if (listeners_.scheduleContextWrite) listeners_.scheduleContextWrite();
  if (listeners_.scheduleDataSync) listeners_.scheduleDataSync(projectFolder);
}

}  // namespace quarnel::history
