/*
 * Tracks the requests of coding agents from receipt to end and keeps a result envelope on disk for
 * each. A report updates the tracked entry and writes an envelope, and a heartbeat rewrites the
 * live ones from the entry's last known state. A terminal report writes the last envelope, drops
 * the entry and gives up ownership of the id, this last step waiting until the envelope is on
 * disk. Failed writes are kept and retried on a timer. The recovery functions at the end work from
 * the results folder alone, closing envelopes left live and deleting old finished ones.
 */
#include "app/agent_bridge/agent_run_feedback_center.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <iterator>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_run_ownership.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "core/agent_paths.hpp"
#include "core/explore_request.hpp"
#include "core/library_request.hpp"
#include "core/result_envelope_lifecycle.hpp"
#include "core/result_envelope_texts.hpp"

namespace quarnel::agent_bridge {

namespace fs = std::filesystem;
using core::AgentRunResult;
namespace message = core::envelope_message;

// Turns a client's name into a label of capitalised words: '-', '_', '.' and spaces part the
// words. "my--coding_TOOL" becomes "My Coding Tool", the empty part between the two dashes adding
// nothing.
std::string controllerLabelForClient(const std::optional<std::string>& clientName) {
  if (!clientName || clientName->empty()) return "CODING AGENT";
  std::string label;
  std::string part;
  auto flush = [&] {
    if (part.empty()) return;
    if (!label.empty()) label += ' ';
    for (std::size_t i = 0; i < part.size(); ++i) {
      // toupper and tolower are undefined for negative values, which a plain char holding a
      // non-ASCII byte can have; hence the cast.
      auto c = static_cast<unsigned char>(part[i]);
      label += static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    part.clear();
  };
  for (char c : *clientName) {
    if (c == '-' || c == '_' || c == '.' || c == ' ') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  return label;
}

AgentRunFeedbackCenter::AgentRunFeedbackCenter(base::Executor& main, const base::Clock& clock,
                                               AgentActivityWriter& activity, const CreditMeter& credits,
                                               AppIdentityProbe* probe)
    : main_(main), clock_(clock), activity_(activity), credits_(credits), probe_(probe) {
  // The writer is held by reference and the callback captures a bare this, so the destructor has
  // to take it back before the members it reads are gone.
  activity_.fallbackActive = [this] { return currentActiveRequest(); };
}

AgentRunFeedbackCenter::~AgentRunFeedbackCenter() { activity_.fallbackActive = nullptr; }

// MARK: registration

void AgentRunFeedbackCenter::track(TrackedRequest request, const std::optional<std::string>& clientName,
                                   const std::string& receivedMessage) {
  auto id = request.requestId;
  if (ownership_) ownership_->own(id);  // before the first envelope a leader could find
  tracked_[id] = std::move(request);
  controllerName_ = controllerLabelForClient(clientName);
  refreshControllerLabel();
  writeResult(id, Status::received, receivedMessage);
}

void AgentRunFeedbackCenter::trackImport(const std::string& requestId, const std::optional<std::string>& projectName,
                                         const std::optional<std::string>& platform,
                                         const std::optional<std::string>& clientName) {
  // Only the latest import of a batch auto-runs: the older ones that are not running yet end.
  std::vector<std::string> superseded;
  // Ids are gathered first and erased in the second loop, because erasing the current entry of
  // tracked_ while ranging over it would invalidate the iterator.
  for (const auto& [id, request] : tracked_) {
    if (request.source != core::envelope_source::createTest || id == requestId) continue;
    if (std::find(activeRunIds_.begin(), activeRunIds_.end(), id) != activeRunIds_.end()) continue;
    superseded.push_back(id);
  }
  for (const auto& id : superseded) {
    bool written = writeEnvelope(envelopeOf(tracked_.at(id), Status::imported, std::string(message::importSuperseded)));
    scheduleActivityRefresh();
    tracked_.erase(id);
    // Inside a batch the write reports false, and flushBatch gives the id up instead; after a
    // failed write the retry does it.
    if (written) ended(id);
  }
  track({.requestId = requestId,
         .source = std::string(core::envelope_source::createTest),
         .projectName = projectName,
         .platform = platform},
        clientName, std::string(message::importReceived));
  scheduleActivityRefresh();
}

void AgentRunFeedbackCenter::trackRunRequest(const core::AgentRunRequest& request) {
  track({.requestId = request.requestId,
         .source = std::string(core::envelope_source::runTest),
         .projectName = request.projectName,
         .platform = request.targetPlatform},
        request.clientName, std::string(message::runReceived));
}

// An exploration has its credit baseline taken on receipt, whereas markRunStarted takes a new one
// when a run starts, so credits spent while the run was queued are not counted.
void AgentRunFeedbackCenter::trackExploreRequest(const core::AgentExploreRequest& request) {
  track({.requestId = request.requestId,
         .source = std::string(core::envelope_source::exploreFlow),
         .projectName = request.projectName,
         .platform = request.targetPlatform,
         .creditBaseline = credits_.creditsSpent()},
        request.clientName, std::string(message::explorationReceived));
}

void AgentRunFeedbackCenter::trackLibraryRequest(const core::AgentLibraryRequest& request) {
  track({.requestId = request.requestId,
         .source = std::string(core::envelope_source::extractUdi),
         .projectName = request.projectName},
        request.clientName, std::string(message::libraryReceived));
}

// MARK: live updates

void AgentRunFeedbackCenter::writeResult(const std::string& requestId, Status status, const std::string& text) {
  auto* request = find(requestId);
  if (!request) return;
  request->lastStatus = status;
  request->lastMessage = text;
  // A heartbeat copies these two into its envelope; left set, an old step or queue place would
  // reappear beside the new status.
  request->lastProgress.reset();
  request->lastQueuePosition.reset();
  ensureHeartbeat();
  writeEnvelope(envelopeOf(*request, status, text));
}

// There are three cases. The same position again is dropped. A new position of an already queued
// request, when deferrable, is just remembered and goes out with the next heartbeat: moving from 5
// to 4 costs no write now. Otherwise, as with the first queued report, the envelope is written or
// batched at once.
void AgentRunFeedbackCenter::reportQueued(const std::string& requestId, std::int64_t position, bool deferrable) {
  auto* request = find(requestId);
  if (!request) return;
  auto text = core::queuedMessage(position);
  const bool alreadyQueued = request->lastStatus == Status::queued;
  if (alreadyQueued && request->lastQueuePosition == position) return;  // nothing new to say
  if (alreadyQueued && deferrable) {
    request->lastMessage = text;
    request->lastQueuePosition = position;
    ensureHeartbeat();
    return;
  }
  request->lastStatus = Status::queued;
  request->lastMessage = text;
  request->lastProgress.reset();
  request->lastQueuePosition = position;
  ensureHeartbeat();
  auto fields = envelopeOf(*request, Status::queued, text);
  fields.queuePosition = position;
  writeEnvelope(fields);
}

void AgentRunFeedbackCenter::reportExplorePhase(const std::string& requestId, const std::string& text) {
  writeResult(requestId, Status::authoring, text);
}

// MARK: terminal reports

void AgentRunFeedbackCenter::endRequest(const std::string& requestId, AgentRunResult::Fields fields) {
  scheduleActivityRefresh();
  // The envelope is written while the entry is still tracked, so noteWritten, should it clear an
  // earlier failure, leaves giving up the id to the line below, and it happens once.
  bool written = writeEnvelope(fields);
  untrack(requestId);
  if (written) ended(requestId);  // else once the retry has written it
}

void AgentRunFeedbackCenter::reportFailure(const std::string& requestId, Status status, const std::string& text,
                                           const std::optional<AgentRunResult::BlockedInfo>& blocked,
                                           const std::optional<std::vector<core::ValidationIssue>>& validationIssues) {
  auto* request = find(requestId);
  if (!request) return;
  auto fields = envelopeOf(*request, status, text);
  fields.blocked = blocked;
  // Only an import's own validation answers carry issues; every other report passes none.
  fields.validationIssues = validationIssues;
  endRequest(requestId, std::move(fields));
}

void AgentRunFeedbackCenter::reportLibraryOutcome(const std::string& requestId, Status status, const std::string& text,
                                                  const std::optional<AgentRunResult::UdiInfo>& udi,
                                                  const std::optional<AgentRunResult::BlockedInfo>& blocked) {
  auto* request = find(requestId);
  if (!request) return;
  request->udi = udi;
  auto fields = envelopeOf(*request, status, text);
  fields.blocked = blocked;
  endRequest(requestId, std::move(fields));
}

void AgentRunFeedbackCenter::reportExploreOutcome(
    const std::string& requestId, Status status, const std::string& text,
    const std::optional<std::vector<AgentRunResult::AuthoredTestInfo>>& authoredTests,
    const std::optional<AgentRunResult::BlockedInfo>& blocked) {
  auto* request = find(requestId);
  if (!request) return;
  if (authoredTests && !authoredTests->empty()) {
    request->authoredTests = authoredTests;
    request->authoredTest = authoredTests->front();
  } else {
    request->authoredTests.reset();
    request->authoredTest.reset();
  }
  auto fields = envelopeOf(*request, status, text);
  fields.blocked = blocked;
  endRequest(requestId, std::move(fields));
}

void AgentRunFeedbackCenter::reportImportOutcome(const std::string& requestId, const std::string& text) {
  auto* request = find(requestId);
  if (!request) return;
  endRequest(requestId, envelopeOf(*request, Status::imported, text));
}

// MARK: runs

void AgentRunFeedbackCenter::markRunStarted(const std::string& requestId, const std::vector<base::Uuid>& testIds,
                                            std::optional<core::TargetPlatform> platform,
                                            std::optional<std::string> appIdentifier) {
  auto* request = find(requestId);
  if (!request) return;
  // An empty set is meaningful: requestIdForTest then lets this run take results of tests that no
  // other active run expects.
  request->expectedTestIds = {testIds.begin(), testIds.end()};
  request->runStartedAt = clock_.now();
  request->creditBaseline = credits_.creditsSpent();
  // A repeated start keeps the request's place in the order, which currentActiveRequest and
  // requestIdForTest go by.
  if (std::find(activeRunIds_.begin(), activeRunIds_.end(), requestId) == activeRunIds_.end()) {
    activeRunIds_.push_back(requestId);
  }
  writeResult(requestId, Status::running, std::string(message::runStarted));
  activity_.changed();
  if (!probe_) return;
  // The probe may answer after this object is gone. The watch is captured by value and tested
  // before any member is touched; the timers and posted tasks below use the same guard.
  const auto alive = lifetime_.watch();
  probe_->identify(platform, std::move(appIdentifier),
                   [this, alive, requestId](std::optional<AgentRunResult::AppIdentity> identity) {
                     if (!alive || !identity) return;
                     // The run may have ended while the probe ran; then the identity is dropped.
                     if (auto* tracked = find(requestId)) tracked->appUnderTest = std::move(identity);
                   });
}

// Makes two passes over the runs in the order they started. A run that names the test wins, even
// over an earlier one without a test list: with run A listing nothing and run B listing T, T goes
// to B and any other test to A. When neither pass finds a run, the result belongs to no request
// and the callers drop it.
std::optional<std::string> AgentRunFeedbackCenter::requestIdForTest(const base::Uuid& testId) const {
  for (const auto& id : activeRunIds_) {
    auto it = tracked_.find(id);
    if (it != tracked_.end() && it->second.expectedTestIds.count(testId)) return id;
  }
  for (const auto& id : activeRunIds_) {
    auto it = tracked_.find(id);
    if (it != tracked_.end() && it->second.expectedTestIds.empty()) return id;
  }
  return std::nullopt;
}

void AgentRunFeedbackCenter::updateProgress(const base::Uuid& testId, int stepIndex, int totalSteps,
                                            const std::string& stepTitle) {
  auto id = requestIdForTest(testId);
  if (!id) return;
  auto* request = find(*id);
  if (!request) return;
  // stepIndex counts from zero and the envelope from one: index 0 of 5 steps is reported as step 1
  // of 5.
  AgentRunResult::Progress progress{stepIndex + 1, totalSteps, stepTitle, std::string(core::step_status::running)};
  request->lastStatus = Status::running;
  request->lastMessage = std::string(message::runInProgress);
  request->lastProgress = progress;
  request->lastQueuePosition.reset();
  ensureHeartbeat();
  auto fields = envelopeOf(*request, Status::running, request->lastMessage);
  fields.progress = progress;
  writeEnvelope(fields);
}

// Collects one finished test for the request it belongs to and writes nothing itself: the results
// go out with completeRun, and the trace with whichever envelope comes next, a heartbeat's
// included.
void AgentRunFeedbackCenter::recordTestResult(const history::TestRunRecord& record,
                                              const std::optional<fs::path>& projectFolder) {
  auto id = requestIdForTest(record.testId);
  if (!id) return;
  auto* request = find(*id);
  if (!request) return;

  AgentRunResult::TestResult result;
  result.testId = record.testId.string();
  result.testName = record.testName;
  result.status = std::string(core::rawValue(record.status));
  result.durationSeconds = record.duration;
  for (const auto& step : record.stepResults) {
    result.steps.push_back({.index = step.stepIndex,
                            .title = step.stepTitle,
                            .description = step.stepDescription,
                            .status = std::string(core::rawValue(step.status)),
                            .failureReason = step.errorMessage,
                            .healedByAI = step.healedByAI,
                            .durationSeconds = step.duration});
  }
  if (projectFolder && record.captureSessionId) {
    if (auto folder = captureSessionFolder(*projectFolder, record.testId, *record.captureSessionId)) {
      result.trace = core::traceFor(fs::absolute(*folder).string(), result.steps);
      request->trace = core::traceAfter(request->trace, result);
    }
  }
  request->collected.push_back(std::move(result));
}

// Settles the final status in a fixed order. An error message gives error, and so does a run
// without results. After that a given outcome decides, where anything but "success" or "partial"
// counts as failed; without one, the tests' own statuses do.
void AgentRunFeedbackCenter::completeRun(const std::string& requestId, const std::optional<std::string>& outcome,
                                         const std::optional<std::string>& errorMessage) {
  auto* request = find(requestId);
  if (!request) return;
  std::erase(activeRunIds_, requestId);

  const auto& collected = request->collected;
  Status status = Status::error;
  std::string text;
  if (errorMessage) {
    text = *errorMessage;
  } else if (collected.empty()) {
    text = std::string(message::noTestResults);
  } else {
    auto count = [&](std::string_view wanted) {
      return std::count_if(collected.begin(), collected.end(), [&](const auto& t) { return t.status == wanted; });
    };
    auto total = static_cast<std::int64_t>(collected.size());
    if (outcome) {
      status = *outcome == "success" ? Status::passed : *outcome == "partial" ? Status::warning : Status::failed;
    } else if (count("passed") == total) {
      status = Status::passed;
    } else if (count("failed") > 0) {
      status = Status::failed;
    } else if (count("warning") > 0) {
      status = Status::warning;
    } else if (count("cancelled") > 0) {
      status = Status::cancelled;
    } else {
      status = Status::passed;
    }
    text = core::runCompletedMessage(count("passed"), total);
  }
  auto fields = envelopeOf(*request, status, text);
  // Results gathered before an error message are still delivered, with their summary, beside the
  // error status.
  if (!collected.empty()) {
    fields.tests = collected;
    fields.summary = core::summarize(collected);
  }
  endRequest(requestId, std::move(fields));
}

// Of the active runs, the one that started first is reported. A request that is tracked but has
// not been marked as started does not show up here.
std::optional<core::AgentActivity::ActiveRequest> AgentRunFeedbackCenter::currentActiveRequest() const {
  if (activeRunIds_.empty()) return std::nullopt;
  auto it = tracked_.find(activeRunIds_.front());
  if (it == tracked_.end()) return std::nullopt;
  const auto& source = it->second.source;
  std::string kind = source == core::envelope_source::exploreFlow  ? "explore"
                     : source == core::envelope_source::extractUdi ? "library"
                                                                   : "run";
  return core::AgentActivity::ActiveRequest{it->first, kind, it->second.runStartedAt.value_or(clock_.now())};
}

// MARK: internals

AgentRunFeedbackCenter::TrackedRequest* AgentRunFeedbackCenter::find(const std::string& requestId) {
  auto it = tracked_.find(requestId);
  return it == tracked_.end() ? nullptr : &it->second;
}

// Builds an envelope from the entry, stamped with the present time. Progress, queue position,
// blocked details and test results are not copied: a caller that wants them sets them afterwards.
AgentRunResult::Fields AgentRunFeedbackCenter::envelopeOf(const TrackedRequest& request, Status status,
                                                          const std::optional<std::string>& text) const {
  AgentRunResult::Fields fields;
  fields.requestId = request.requestId;
  fields.source = request.source;
  fields.status = status;
  fields.updatedAt = clock_.now();
  fields.projectName = request.projectName;
  fields.platform = request.platform;
  fields.message = text;
  fields.appUnderTest = request.appUnderTest;
  fields.trace = request.trace;
  fields.authoredTest = request.authoredTest;
  fields.authoredTests = request.authoredTests;
  fields.udi = request.udi;
  // The cost belongs to the terminal envelope and needs both readings; with either missing,
  // creditsSpent is not set here.
  if (core::isTerminal(status) && request.creditBaseline) {
    if (auto now = credits_.creditsSpent()) fields.creditsSpent = core::creditsSpent(request.creditBaseline, *now);
  }
  return fields;
}

// Returns true just when the envelope is on disk now. False covers a batched write as well as a
// failed one, so a caller must not give up the id on it.
bool AgentRunFeedbackCenter::writeEnvelope(const AgentRunResult::Fields& fields) {
  if (batchDepth_ > 0) {
    // Each id has one slot holding its newest state: writes for A, B and A again leave two
    // entries, with A's second one in place 0.
    auto [at, added] = batchedIndex_.try_emplace(fields.requestId, batched_.size());
    if (added) batched_.push_back(fields);
    else batched_[at->second] = fields;
    return false;  // on disk, and the request ended, only when the batch is flushed
  }
  ++envelopeWrites_;
  try {
    AgentRunResult(fields).write();
  } catch (const std::exception& error) {
    noteUnwritten(fields, error.what());
    return false;
  }
  noteWritten(fields);
  return true;
}

// Writes many envelopes in one go. files and encoded grow together, so outcome i belongs to
// encoded[i] even when an envelope failed to encode and was left out: with the second of three
// failing, index 1 is the third.
void AgentRunFeedbackCenter::rewriteEnvelopes(const std::vector<AgentRunResult::Fields>& live) {
  std::vector<std::pair<std::filesystem::path, std::string>> files;
  std::vector<const AgentRunResult::Fields*> encoded;
  for (const auto& fields : live) {
    ++envelopeWrites_;
    try {
      files.emplace_back(AgentRunResult::fileURL(fields.requestId), AgentRunResult(fields).encode());
      encoded.push_back(&fields);
    } catch (const std::exception& error) {
      noteUnwritten(fields, error.what());
    }
  }
  if (files.empty()) return;
  try {
    core::AgentPaths::ensureAgentResultsDirectoryExists();
  } catch (const std::exception&) {
    // The writes below fail with the file system's own reason.
  }
  auto outcomes = base::writeFilesAtomically(files);
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i]) noteUnwritten(*encoded[i], *outcomes[i]);
    else noteWritten(*encoded[i]);
  }
}

void AgentRunFeedbackCenter::flushBatch() {
  auto batch = std::exchange(batched_, {});
  batchedIndex_.clear();
  for (std::size_t from = 0; from < batch.size(); from += kHeartbeatBatch) {
    const auto to = std::min(batch.size(), from + kHeartbeatBatch);
    std::vector<AgentRunResult::Fields> part(std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(from)),
                                             std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(to)));
    // Requests that ended in the batch; one that waited for a retry is ended by noteWritten.
    std::vector<std::string> ending;
    for (const auto& fields : part) {
      // Judged before the write, as a success removes the id from unwritten_ and it would then be
      // given up twice.
      if (!tracked_.contains(fields.requestId) && !unwritten_.contains(fields.requestId)) ending.push_back(fields.requestId);
    }
    rewriteEnvelopes(part);
    for (const auto& id : ending) {
      if (!unwritten_.contains(id)) ended(id);  // else once the retry has written it
    }
  }
}

void AgentRunFeedbackCenter::noteWritten(const AgentRunResult::Fields& fields) {
  if (unwritten_.erase(fields.requestId) == 0) return;
  base::log(base::LogLevel::info, base::LogTag::API,
            "AgentFeedback", "Result for " + fields.requestId + " written after an earlier failure");
  // An id still tracked has more envelopes to come or is inside a caller that gives it up itself
  // after a successful write.
  if (!tracked_.contains(fields.requestId)) ended(fields.requestId);
}

void AgentRunFeedbackCenter::noteUnwritten(const AgentRunResult::Fields& fields, const std::string& failure) {
  // The newest state of the request waits for the next try; the agent would otherwise read
  // a stale "running" for ever.
  unwritten_[fields.requestId] = fields;
  if (!retrying_) {
    base::log(base::LogLevel::error, base::LogTag::API,
              "AgentFeedback", "Failed to write result for " + fields.requestId + ": " + failure);
  }
  // One timer serves all waiting envelopes, since the retry goes through the whole of unwritten_.
  if (writeRetryArmed_) return;
  writeRetryArmed_ = true;
  const auto alive = lifetime_.watch();
  main_.postAfter(kWriteRetryInterval, [this, alive] {
    if (alive) retryUnwrittenEnvelopes();
  });
}

void AgentRunFeedbackCenter::ended(const std::string& requestId) {
  if (ownership_) ownership_->disown(requestId);
}

void AgentRunFeedbackCenter::retryUnwrittenEnvelopes() {
  // Cleared first, so that a write failing again in this pass can arm the next timer.
  writeRetryArmed_ = false;
  std::vector<AgentRunResult::Fields> pending;
  // Copied out, because a successful write erases its entry from unwritten_ while the second loop
  // runs.
  for (const auto& [id, fields] : unwritten_) pending.push_back(fields);
  // A retry that fails again was noted when the request's own write failed.
  retrying_ = true;
  for (auto& fields : pending) {
    fields.updatedAt = clock_.now();
    writeEnvelope(fields);  // waits again when it fails again
  }
  retrying_ = false;
}

void AgentRunFeedbackCenter::untrack(const std::string& requestId) {
  tracked_.erase(requestId);
  std::erase(activeRunIds_, requestId);
  refreshControllerLabel();
}

void AgentRunFeedbackCenter::refreshControllerLabel() {
  std::optional<std::string> wanted;
  if (!tracked_.empty()) wanted = controllerName_;
  agentControllerLabel.set(wanted);
}

void AgentRunFeedbackCenter::scheduleActivityRefresh() {
  // After the caller has untracked the request, so the snapshot no longer shows it active.
  const auto alive = lifetime_.watch();
  main_.post([this, alive] {
    if (alive) activity_.changed();
  });
}

// At most one heartbeat timer is pending. Reports of a live state call this, so the beat starts
// again with the first of them after a tick has found nothing tracked.
void AgentRunFeedbackCenter::ensureHeartbeat() {
  if (heartbeatRunning_) return;
  heartbeatRunning_ = true;
  const auto alive = lifetime_.watch();
  main_.postAfter(kHeartbeatInterval, [this, alive] {
    if (alive) heartbeatTick();
  });
}

void AgentRunFeedbackCenter::heartbeatTick() {
  // Runs before the check for an empty table, so entries the callback adds or ends are already
  // taken into account by this tick.
  if (beforeHeartbeat) beforeHeartbeat();
  if (tracked_.empty()) {
    heartbeatRunning_ = false;
    activity_.write();
    return;
  }
  // A batch at a time: one flush of the disk for each, while the open files and the envelopes'
  // texts held at once stay few however long the queue is (a process may hold only about a
  // thousand open files).
  std::vector<AgentRunResult::Fields> live;
  live.reserve(std::min(tracked_.size(), kHeartbeatBatch));
  for (const auto& [id, request] : tracked_) {
    if (!request.lastStatus || core::isTerminal(*request.lastStatus)) continue;
    auto fields = envelopeOf(request, *request.lastStatus, request.lastMessage);
    fields.progress = request.lastProgress;
    fields.queuePosition = request.lastQueuePosition;
    live.push_back(std::move(fields));
    if (live.size() == kHeartbeatBatch) {
      rewriteEnvelopes(live);
      live.clear();
    }
  }
  rewriteEnvelopes(live);
  activity_.write();
  // ensureHeartbeat returns early while the flag is set, so it must be cleared to arm the next
  // tick.
  heartbeatRunning_ = false;
  ensureHeartbeat();
}

// MARK: capture folders and recovery

std::optional<fs::path> captureSessionFolder(const fs::path& projectFolder, const base::Uuid& testId,
                                             const base::Uuid& sessionId) {
  // A session's folder is recognised by the end of its name, an underscore and the first eight
  // characters of the session id: for an id starting with 1a2b3c4d the suffix is _1a2b3c4d. With
  // several matches the first one listed is taken, and the order of a directory listing is
  // unspecified.
  auto folder = projectFolder / "Captures" / testId.string();
  auto suffix = "_" + sessionId.string().substr(0, 8);
  std::error_code error;
  // The error_code overloads keep a missing folder from throwing: the loop is skipped and the
  // answer is none.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    auto name = it->path().filename().string();
    std::error_code kindError;
    if (name.ends_with(suffix) && it->is_directory(kindError)) return it->path();
  }
  return std::nullopt;
}

namespace {

// Read again after the caller's judgement: an instance that answered the request marks nothing
// once its last envelope is on disk, so an envelope still live now is one nobody answers.
bool closeIfLive(const fs::path& file, base::Date now) {
  auto envelope = AgentRunResult::read(file);
  // False for an envelope that cannot be read as well as for a finished one, whose result must not
  // be overwritten.
  if (!envelope || envelope->terminal()) return false;
  AgentRunResult::Fields fields;
  fields.requestId = envelope->requestId();
  fields.source = envelope->source();
  fields.status = AgentRunResult::Status::error;
  fields.updatedAt = now;
  fields.projectName = envelope->projectName();
  fields.platform = envelope->platform();
  fields.message = std::string(message::restartedDuringRun);
  try {
    // In place: the file found is the one closed, whatever id it holds, and nothing is
    // written outside the results folder.
    AgentRunResult(fields).writeTo(file);
    return true;
  } catch (const std::exception&) {
    return false;  // a failed rewrite stays live; the next pass tries again
  }
}

// A marker's name is ours to read back only in the form we write: no separators, no dots.
bool isRequestFileStem(const std::string& id) {
  // An id such as "../x" would lead out of the results folder once joined to it.
  return !id.empty() && id.find_first_of("/.") == std::string::npos;
}

}  // namespace

RecoveryOutcome recoverInterruptedResults(base::Date now, bool closeLiveEnvelopes) {
  return recoverInterruptedResults(now, [closeLiveEnvelopes](const AgentRunResult&) { return closeLiveEnvelopes; });
}

// Makes one pass over the results folder. Finished envelopes older than the retention are deleted;
// one exactly at the cutoff stays. Live ones are put to isOrphan, which is asked about no others,
// and closed as errors if it agrees. Files without the .json extension, or that cannot be read as
// envelopes, are left alone.
RecoveryOutcome recoverInterruptedResults(base::Date now, const std::function<bool(const AgentRunResult&)>& isOrphan) {
  RecoveryOutcome outcome;
  auto cutoff = now - AgentRunFeedbackCenter::kTerminalRetention;
  std::error_code error;
  for (fs::directory_iterator it(core::AgentPaths::agentResultsDirectory(), error), end; !error && it != end;
       it.increment(error)) {
    const auto& file = it->path();
    if (file.extension() != ".json") continue;
    auto envelope = AgentRunResult::read(file);
    if (!envelope) continue;
    if (envelope->terminal()) {
      std::error_code timeError;
      auto modified = fs::last_write_time(file, timeError);
      if (timeError) continue;  // no date counts as now: the file stays
      // The file clock may count from another epoch than the system clock, so the time is
      // converted before it is compared with the cutoff.
      auto modifiedAt = std::chrono::file_clock::to_sys(modified);
      if (std::chrono::time_point_cast<base::Date::duration>(modifiedAt) >= cutoff) continue;
      std::error_code removeError;
      if (fs::remove(file, removeError)) ++outcome.deleted;
      continue;
    }
    if (!isOrphan(*envelope)) continue;
    if (closeIfLive(file, now)) ++outcome.closed;
  }
  return outcome;
}

// Closes the envelopes of the given ids without scanning the folder. An id of the wrong form, or
// one whose envelope is finished or cannot be rewritten, is passed over, so the result may be
// smaller than the list. An id listed twice counts once, since the second look finds a finished
// envelope.
int closeInterruptedResults(base::Date now, const std::vector<std::string>& requestIds) {
  int closed = 0;
  for (const auto& id : requestIds) {
    if (!isRequestFileStem(id)) continue;
    if (closeIfLive(core::AgentPaths::agentResultsDirectory() / (id + ".json"), now)) ++closed;
  }
  return closed;
}

}  // namespace quarnel::agent_bridge
