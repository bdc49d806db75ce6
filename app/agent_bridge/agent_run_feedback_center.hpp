// The only writer of result envelopes in the application. Every agent request the application
// accepts is tracked here under its request id; each change of its state rewrites
// "AgentResults/<requestId>.json", which quarnel-mcp long-polls. Live envelopes are rewritten
// every 20 seconds so the agent side can tell a live request from a dead one. Everything runs
// on the main executor; a failed write is logged and the in-memory state goes on as if written.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/agent_bridge/credit_meter.hpp"
#include "app/history/run_record.hpp"
#include "app/projects/window_services.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"
#include "core/activity_snapshot.hpp"
#include "core/result_envelope.hpp"
#include "core/run_request.hpp"
#include "core/target_platform.hpp"

namespace quarnel::base {
class Clock;
class Executor;
}  // namespace quarnel::base

namespace quarnel::core {
struct AgentExploreRequest;
struct AgentLibraryRequest;
}  // namespace quarnel::core

namespace quarnel::agent_bridge {

class AgentActivityWriter;
class AgentRunOwnership;

// Which build of the app under test a run exercises. `done` runs on the main executor with
// nothing when the identifier is missing or the app cannot be read.
class AppIdentityProbe {
 public:
  virtual ~AppIdentityProbe() = default;
  // With a platform: that platform and identifier. Without: the most recent agent import's.
  virtual void identify(std::optional<core::TargetPlatform> platform, std::optional<std::string> appIdentifier,
                        std::function<void(std::optional<core::AgentRunResult::AppIdentity>)> done) = 0;
};

// "CODING AGENT" for a missing or empty name; otherwise the name split at "-", "_", "." and
// spaces, each part capitalised, joined by one space: "claude-code" gives "Claude Code".
std::string controllerLabelForClient(const std::optional<std::string>& clientName);

class AgentRunFeedbackCenter final : public projects::AgentRunReports {
 public:
  using Status = core::AgentRunStatus;
  static constexpr std::chrono::seconds kHeartbeatInterval{20};
  // How many live envelopes the heartbeat rewrites with one flush of the disk.
  static constexpr std::size_t kHeartbeatBatch = 256;
  static constexpr std::chrono::seconds kTerminalRetention{604800};
  // An envelope that could not be written (a full disk) is tried again this often until it
  // is, so the agent's last word is never lost to a moment without space.
  static constexpr std::chrono::seconds kWriteRetryInterval{5};

  // `credits` is read on the main executor when a run starts or an exploration is taken in
  // (the baseline) and at the request's terminal envelope, which carries the difference.
  // `probe` may be null: runs then carry no app identity.
  AgentRunFeedbackCenter(base::Executor& main, const base::Clock& clock, AgentActivityWriter& activity,
                         const CreditMeter& credits, AppIdentityProbe* probe = nullptr);
  ~AgentRunFeedbackCenter() override;
  AgentRunFeedbackCenter(const AgentRunFeedbackCenter&) = delete;
  AgentRunFeedbackCenter& operator=(const AgentRunFeedbackCenter&) = delete;

  // With an ownership, every tracked request is marked as this instance's from before its
  // first envelope until its last one is written, so a leader taking over leaves it alone.
  void setOwnership(AgentRunOwnership* ownership) { ownership_ = ownership; }

  // The client in control while any request is tracked; none otherwise.
  base::Observable<std::optional<std::string>> agentControllerLabel{std::nullopt};
  const std::string& controllerName() const { return controllerName_; }

  // Registrations: each replaces an entry of the same id and writes the "received" envelope.
  // The ids must be safe file-name stems; the intake refuses the others before it gets here.
  void trackImport(const std::string& requestId, const std::optional<std::string>& projectName,
                   const std::optional<std::string>& platform, const std::optional<std::string>& clientName);
  void trackRunRequest(const core::AgentRunRequest& request);
  void trackExploreRequest(const core::AgentExploreRequest& request);
  void trackLibraryRequest(const core::AgentLibraryRequest& request);

  // Live updates.
  void writeResult(const std::string& requestId, Status status, const std::string& message);
  // With `deferrable`, a request whose envelope already says "queued" only takes the new
  // position in memory; the next heartbeat writes it. A queue of N costs N writes per
  // heartbeat then, not N per request that finishes.
  void reportQueued(const std::string& requestId, std::int64_t position, bool deferrable = false);
  void reportExplorePhase(const std::string& requestId, const std::string& message);

  // Terminal reports; each ends the request.
  void reportFailure(const std::string& requestId, Status status, const std::string& message,
                     const std::optional<core::AgentRunResult::BlockedInfo>& blocked,
                     const std::optional<std::vector<core::ValidationIssue>>& validationIssues) override;
  void reportFailure(const std::string& requestId, Status status, const std::string& message,
                     const std::optional<core::AgentRunResult::BlockedInfo>& blocked = std::nullopt) {
    reportFailure(requestId, status, message, blocked, std::nullopt);
  }
  void reportLibraryOutcome(const std::string& requestId, Status status, const std::string& message,
                            const std::optional<core::AgentRunResult::UdiInfo>& udi,
                            const std::optional<core::AgentRunResult::BlockedInfo>& blocked);
  void reportExploreOutcome(const std::string& requestId, Status status, const std::string& message,
                            const std::optional<std::vector<core::AgentRunResult::AuthoredTestInfo>>& authoredTests,
                            const std::optional<core::AgentRunResult::BlockedInfo>& blocked);
  void reportImportOutcome(const std::string& requestId, const std::string& message);

  // Runs: started, a step starting, a finished test's record, the end.
  void markRunStarted(const std::string& requestId, const std::vector<base::Uuid>& testIds) override {
    markRunStarted(requestId, testIds, std::nullopt, std::nullopt);
  }
  void markRunStarted(const std::string& requestId, const std::vector<base::Uuid>& testIds,
                      std::optional<core::TargetPlatform> platform, std::optional<std::string> appIdentifier);
  void updateProgress(const base::Uuid& testId, int stepIndex, int totalSteps, const std::string& stepTitle);
  void recordTestResult(const history::TestRunRecord& record, const std::optional<std::filesystem::path>& projectFolder);
  void completeRun(const std::string& requestId) override { completeRun(requestId, std::nullopt, std::nullopt); }
  void completeRun(const std::string& requestId, const std::optional<std::string>& outcome,
                   const std::optional<std::string>& errorMessage);

  // The first running request, for the activity snapshot; none when no run is active.
  std::optional<core::AgentActivity::ActiveRequest> currentActiveRequest() const;
  bool isTracked(const std::string& requestId) const { return tracked_.count(requestId) > 0; }
  bool hasTrackedRequests() const { return !tracked_.empty(); }

  // One wake-up of the heartbeat: rewrites every live envelope and the activity snapshot, and
  // schedules the next wake-up while anything is tracked. Public so tests need not wait.
  void heartbeatTick();
  // Called at each heartbeat before the live envelopes are rewritten: where the request
  // watcher brings the queue positions it did not report at once up to date.
  std::function<void()> beforeHeartbeat;
  bool heartbeatRunning() const { return heartbeatRunning_; }

  // Envelope writes attempted since the center was made: what a long queue costs the disk.
  std::size_t envelopeWrites() const { return envelopeWrites_; }

  // While one is held, envelope writes wait and leave together when the outermost ends: each
  // request's newest envelope, each replaced atomically, with one flush of the disk for the
  // lot. A scan that takes a thousand requests in, or a finished run whose followers all move
  // up a place, then costs the disk once instead of once per envelope. Nothing is read back
  // in between: a request's own later write replaces its earlier one in the batch.
  class WriteBatch {
   public:
    explicit WriteBatch(AgentRunFeedbackCenter& center) : center_(center) { ++center_.batchDepth_; }
    ~WriteBatch() {
      if (--center_.batchDepth_ == 0) center_.flushBatch();
    }
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

   private:
    AgentRunFeedbackCenter& center_;
  };
  WriteBatch batchWrites() { return WriteBatch(*this); }

  // Envelopes whose last write failed and that wait for the next try.
  std::size_t unwrittenCount() const { return unwritten_.size(); }
  // One retry of them; public so tests need not wait.
  void retryUnwrittenEnvelopes();

 private:
  struct TrackedRequest {
    std::string requestId;
    std::string source;
    std::optional<std::string> projectName;
    std::optional<std::string> platform;
    std::set<base::Uuid> expectedTestIds;
    std::vector<core::AgentRunResult::TestResult> collected;
    std::optional<core::AgentRunResult::AppIdentity> appUnderTest;
    std::optional<core::AgentRunResult::TraceInfo> trace;
    std::optional<core::AgentRunResult::AuthoredTestInfo> authoredTest;
    std::optional<std::vector<core::AgentRunResult::AuthoredTestInfo>> authoredTests;
    std::optional<core::AgentRunResult::UdiInfo> udi;
    std::optional<Status> lastStatus;
    std::optional<std::string> lastMessage;
    std::optional<core::AgentRunResult::Progress> lastProgress;
    std::optional<std::int64_t> lastQueuePosition;
    std::optional<base::Date> runStartedAt;
    // The account's credits spent when the run started or the exploration was taken in.
    std::optional<double> creditBaseline;
  };

  void track(TrackedRequest request, const std::optional<std::string>& clientName, const std::string& message);
  TrackedRequest* find(const std::string& requestId);
  core::AgentRunResult::Fields envelopeOf(const TrackedRequest& request, Status status,
                                          const std::optional<std::string>& message) const;
  // False when the write failed and waits for a retry, or waits in the open batch.
  bool writeEnvelope(const core::AgentRunResult::Fields& fields);
  // The open batch's envelopes to disk; a request that ended in it is then nobody's.
  void flushBatch();
  // Every live envelope again (the heartbeat): each replaced on its own, with one flush of the
  // disk for all of them, so that a long queue does not wait for the disk once per request.
  void rewriteEnvelopes(const std::vector<core::AgentRunResult::Fields>& live);
  void noteWritten(const core::AgentRunResult::Fields& fields);
  void noteUnwritten(const core::AgentRunResult::Fields& fields, const std::string& failure);
  // The request's last envelope is on disk: it is nobody's to answer any more.
  void ended(const std::string& requestId);
  void endRequest(const std::string& requestId, core::AgentRunResult::Fields fields);
  void untrack(const std::string& requestId);
  void refreshControllerLabel();
  void ensureHeartbeat();
  void scheduleActivityRefresh();
  std::optional<std::string> requestIdForTest(const base::Uuid& testId) const;

  base::Executor& main_;
  const base::Clock& clock_;
  AgentActivityWriter& activity_;
  const CreditMeter& credits_;
  AppIdentityProbe* probe_;
  AgentRunOwnership* ownership_ = nullptr;
  std::string controllerName_ = "CODING AGENT";
  std::map<std::string, TrackedRequest> tracked_;
  std::vector<std::string> activeRunIds_;
  bool heartbeatRunning_ = false;
  std::map<std::string, core::AgentRunResult::Fields> unwritten_;
  bool writeRetryArmed_ = false;
  bool retrying_ = false;
  std::size_t envelopeWrites_ = 0;
  int batchDepth_ = 0;
  // The open batch: each request's newest envelope, in the order of their first writes.
  std::vector<core::AgentRunResult::Fields> batched_;
  std::map<std::string, std::size_t> batchedIndex_;
  // Tasks posted to the main executor watch it, so none outlives the center.
  base::Lifetime lifetime_;
};

// The capture-session folder of one test run: the entry of "<projectFolder>/Captures/<TEST-ID>"
// that is a folder whose name ends with "_" and the first 8 characters of the session id.
std::optional<std::filesystem::path> captureSessionFolder(const std::filesystem::path& projectFolder,
                                                          const base::Uuid& testId, const base::Uuid& sessionId);

// What a start-up recovery did.
struct RecoveryOutcome {
  int closed = 0;   // live envelopes closed as "error"
  int deleted = 0;  // terminal envelopes past their retention
};

// The start-up pass over the results folder: terminal envelopes older than 7 days are deleted;
// live ones are closed with the restart error only when `closeLiveEnvelopes` holds, that is
// when no other live instance serves agent requests and could still be executing them.
RecoveryOutcome recoverInterruptedResults(base::Date now, bool closeLiveEnvelopes);

// The same pass, closing the live envelopes for which `isOrphan` holds.
RecoveryOutcome recoverInterruptedResults(base::Date now,
                                          const std::function<bool(const core::AgentRunResult&)>& isOrphan);

// Closes the envelopes of these requests that are still live, as the pass above would; the
// others are left as they are. The number closed.
int closeInterruptedResults(base::Date now, const std::vector<std::string>& requestIds);

}  // namespace quarnel::agent_bridge
