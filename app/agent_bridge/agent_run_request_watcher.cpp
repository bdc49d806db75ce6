#include "app/agent_bridge/agent_run_request_watcher.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/agent_run_ownership.hpp"
#include "app/agent_bridge/directory_events.hpp"
#include "app/agent_bridge/request_archive.hpp"
#include "app/instances/singleton_leader_elector.hpp"
#include "app/projects/schedule_event.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/log.hpp"
#include "base/run_stages.hpp"
#include "base/uuid.hpp"
#include "core/agent_paths.hpp"
#include "core/json_fields.hpp"
#include "core/result_envelope.hpp"
#include "core/result_envelope_texts.hpp"

namespace quarnel::agent_bridge {

namespace fs = std::filesystem;
using Status = core::AgentRunStatus;
using core::AgentRunResult;
namespace message = core::envelope_message;

bool isRequestUuid(std::string_view text) { return base::Uuid::parse(text).has_value(); }

namespace {

std::string kindOf(const AgentRunRequestWatcher::QueueItem& item) {
  switch (item.index()) {
    case 0: return "run";
    case 1: return "explore";
    default: return "library";
  }
}

std::string requestIdOf(const AgentRunRequestWatcher::QueueItem& item) {
  return std::visit([](const auto& request) { return request.requestId; }, item);
}

// An envelope for a request the feedback center does not track: an undecodable file or a
// refused id. Written only under a UUID, which can name nothing outside the results folder.
void writeUntrackedError(const std::string& requestId, std::string_view source, std::string_view text,
                         base::Date now) {
  if (!isRequestUuid(requestId)) return;
  AgentRunResult::Fields fields;
  fields.requestId = requestId;
  fields.source = std::string(source);
  fields.status = Status::error;
  fields.updatedAt = now;
  fields.message = std::string(text);
  try {
    AgentRunResult(fields).write();
  } catch (const std::exception& error) {
    base::log(base::LogLevel::warn, base::LogTag::API,
              "AgentFeedback", "Failed to write result for " + requestId + ": " + error.what());
  }
}

std::string removeAll(std::string text, std::string_view part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part)) text.erase(at, part.size());
  return text;
}

}  // namespace

// MARK: paths not in this build

void UnavailableRequestPaths::explore(const core::AgentExploreRequest& request, base::CancellationToken,
                                      std::function<void()> done) {
  feedback_.reportFailure(request.requestId, Status::error,
                          "Agent exploration is not available in this build of Quarnel.");
  done();
}

void UnavailableRequestPaths::library(const core::AgentLibraryRequest& request, base::CancellationToken,
                                      std::function<void()> done) {
  feedback_.reportLibraryOutcome(request.requestId, Status::error,
                                 "Library requests are not available in this build of Quarnel.", std::nullopt,
                                 std::nullopt);
  done();
}

// MARK: the watcher

AgentRunRequestWatcher::AgentRunRequestWatcher(base::Executor& main, const base::Clock& clock,
                                               AgentRunFeedbackCenter& feedback, AgentActivityWriter& activity,
                                               AgentRunExecution& runs, AgentRequestPaths& paths, base::ForeignReads reads)
    : main_(main), clock_(clock), feedback_(feedback), activity_(activity), runs_(runs), paths_(paths),
      reader_(main, std::move(reads), "AgentRunRequests reads") {
  activity_.compose = [this] { composeActivity(); };
  feedback_.beforeHeartbeat = [this] {
    if (!positionsBehind_) return;
    positionsBehind_ = false;
    reportPositions(true);
  };
}

AgentRunRequestWatcher::~AgentRunRequestWatcher() {
  activity_.compose = nullptr;
  feedback_.beforeHeartbeat = nullptr;
  lifetime_.end();   // posted work finds nothing from here on
  reader_.stop();  // finishes the read in progress, drops the rest
  events_.reset();  // joins the event thread
  elector_.reset();
}

void AgentRunRequestWatcher::start(instances::ClaimsRegistry& claims, instances::CrossProcessBus& bus) {
  if (elector_) return;
  claims_ = &claims;
  const auto alive = lifetime_.watch();
  auto onMain = [this, alive](void (AgentRunRequestWatcher::*member)()) {
    return [this, alive, member] {
      main_.post([this, alive, member] {
        if (alive) (this->*member)();
      });
    };
  };
  elector_ = std::make_unique<instances::SingletonLeaderElector>(
      std::string(kRunRequestWatcherRole), 30.0, onMain(&AgentRunRequestWatcher::installWatcher),
      onMain(&AgentRunRequestWatcher::removeWatcher), claims, bus);
}

bool AgentRunRequestWatcher::isLeader() const { return elector_ && elector_->isLeader(); }

void AgentRunRequestWatcher::installWatcher() {
  if (events_) return;
  core::AgentPaths::ensureAgentRunRequestsDirectoryExists();
  closeOrphanedResults();
  armAbandonedRunCheck();
  armArchivePrune();
  const auto alive = lifetime_.watch();
  try {
    events_ = std::make_unique<DirectoryEventSource>(core::AgentPaths::agentRunRequestsDirectory(), [this, alive] {
      // On the event thread: only a scan is scheduled; the watcher's state is the main loop's.
      main_.post([this, alive] {
        if (alive) scanRequests();
      });
    });
  } catch (const std::exception& error) {
    base::log(base::LogLevel::error, base::LogTag::API,
              "AgentRunRequests", std::string("Cannot watch the request folder: ") + error.what());
    return;
  }
  scanRequests();
}

void AgentRunRequestWatcher::removeWatcher() { events_.reset(); }

void AgentRunRequestWatcher::closeOrphanedResults() {
  // A run left live in the results folder and not executing here belonged to a leader that
  // died in the middle of it, and would otherwise stay "running" forever, unless a live
  // instance marks it as its own: one that gave the role up carries out what it had taken,
  // and answers it itself. Imports are the test importer's, whose leader may be another live
  // instance; they are left to it.
  auto outcome = recoverInterruptedResults(clock_.now(), [this](const AgentRunResult& envelope) {
    if (envelope.source() == core::envelope_source::createTest || feedback_.isTracked(envelope.requestId())) return false;
    return !claims_ || !AgentRunOwnership::answeredByLiveInstance(*claims_, envelope.requestId());
  });
  if (claims_) AgentRunOwnership::sweepAbandonedMarkers(*claims_);
  if (outcome.closed > 0) {
    base::log(base::LogLevel::info, base::LogTag::API,
              "AgentRunRequests", "Closed " + std::to_string(outcome.closed) +
                  " request(s) left running by an instance that is gone");
  }
}

void AgentRunRequestWatcher::armAbandonedRunCheck() {
  if (abandonedCheckArmed_ || !claims_) return;
  abandonedCheckArmed_ = true;
  const auto alive = lifetime_.watch();
  main_.postAfter(kAbandonedRunCheckInterval, [this, alive] {
    if (!alive) return;
    auto& watcher = *this;
    watcher.abandonedCheckArmed_ = false;
    if (!watcher.events_) return;  // no longer watching
    watcher.closeAbandonedRuns();
    watcher.armAbandonedRunCheck();
  });
}

// The archive is pruned at every scan (at most hourly), and hourly while no request comes.
void AgentRunRequestWatcher::armArchivePrune() {
  if (archivePruneArmed_) return;
  archivePruneArmed_ = true;
  main_.postAfter(kArchivePruneInterval, [this, alive = lifetime_.watch()] {
    if (!alive) return;
    archivePruneArmed_ = false;
    if (!events_) return;  // no longer watching
    pruneArchiveNowAndThen();
    armArchivePrune();
  });
}

void AgentRunRequestWatcher::closeAbandonedRuns() {
  auto gone = AgentRunOwnership::sweepAbandonedMarkers(
      *claims_, [this](const std::string& requestId) { return feedback_.isTracked(requestId); });
  if (gone.empty()) return;
  auto closed = closeInterruptedResults(clock_.now(), gone);
  if (closed > 0) {
    base::log(base::LogLevel::info, base::LogTag::API,
              "AgentRunRequests", "Closed " + std::to_string(closed) + " request(s) whose instance has gone");
  }
}

void AgentRunRequestWatcher::scheduleScanAfter(std::chrono::seconds delay) {
  if (rescanArmed_) return;
  rescanArmed_ = true;
  const auto alive = lifetime_.watch();
  main_.postAfter(delay, [this, alive] {
    if (!alive) return;
    rescanArmed_ = false;
    scanRequests();
  });
}

void AgentRunRequestWatcher::queueChanged() {
  // One scan may queue a thousand requests: their positions and the activity snapshot are
  // written once when it ends, not once per request.
  if (scanning_) {
    queueChangedInScan_ = true;
    return;
  }
  reportPositions(true);
  publishActivity();
}

void AgentRunRequestWatcher::scheduleScan() {
  const auto alive = lifetime_.watch();
  main_.post([this, alive] {
    if (alive) scanRequests();
  });
}

namespace {

bool isRequestFileName(const std::string& name) {
  return name.ends_with(core::AgentRunRequest::fileEnding) || name.ends_with(core::AgentExploreRequest::fileEnding) ||
         name.ends_with(core::AgentLibraryRequest::fileEnding);
}

}  // namespace

void AgentRunRequestWatcher::scanRequests() {
  if (scanInFlight_) {
    scanAgain_ = true;
    return;
  }
  scanInFlight_ = true;
  const auto alive = lifetime_.watch();
  reader_.run(
      [read = reader_.read(), folder = core::AgentPaths::agentRunRequestsDirectory()] {
        // On the reading worker: nothing of the watcher is touched here.
        std::vector<ListedFile> listing;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
          ListedFile entry{it->path(), std::nullopt};
          if (isRequestFileName(entry.path.filename().string())) entry.read = read(entry.path, kMaxRequestFileBytes);
          listing.push_back(std::move(entry));
        }
        if (error) listing.clear();
        return listing;
      },
      [this, alive](std::vector<ListedFile> listing) {
        if (alive) applyScan(std::move(listing));
      });
}

void AgentRunRequestWatcher::applyScan(std::vector<ListedFile> listing) {
  // Every request the scan takes in, and each one's place in the queue, reach the disk together,
  // before the activity snapshot lists them: an agent that sees a request queued there finds its
  // envelope.
  std::optional<AgentRunFeedbackCenter::WriteBatch> batch(std::in_place, feedback_);
  scanInFlight_ = false;
  scanning_ = true;
  queueChangedInScan_ = false;
  auto each = [&](auto&& matches, auto&& handle) {
    for (auto& entry : listing) {
      if (matches(entry.path.filename().string())) handle(entry);
    }
  };
  each([](const std::string& name) { return fs::path(name).extension() == ".cancel"; },
       [this](const ListedFile& entry) { handleCancel(entry.path); });
  each([](const std::string& name) { return name.ends_with(core::AgentRunRequest::fileEnding); },
       [this](ListedFile& entry) {
         enqueue<core::AgentRunRequest>(entry.path, std::move(*entry.read), core::AgentRunRequest::fileEnding,
                                        core::envelope_source::runTest, message::runRequestUndecodable);
       });
  each([](const std::string& name) { return name.ends_with(core::AgentExploreRequest::fileEnding); },
       [this](ListedFile& entry) {
         enqueue<core::AgentExploreRequest>(entry.path, std::move(*entry.read), core::AgentExploreRequest::fileEnding,
                                            core::envelope_source::exploreFlow, message::explorationRequestUndecodable);
       });
  each([](const std::string& name) { return name.ends_with(core::AgentLibraryRequest::fileEnding); },
       [this](ListedFile& entry) {
         enqueue<core::AgentLibraryRequest>(entry.path, std::move(*entry.read), core::AgentLibraryRequest::fileEnding,
                                            core::envelope_source::extractUdi, message::libraryRequestUndecodable);
       });
  scanning_ = false;
  const bool queueChangedHere = std::exchange(queueChangedInScan_, false);
  if (queueChangedHere) reportPositions(true);
  batch.reset();
  pruneArchiveNowAndThen();
  if (queueChangedHere) publishActivity();
  drain();
  if (scanAgain_) {
    scanAgain_ = false;
    scanRequests();
  }
}

void AgentRunRequestWatcher::handleCancel(const fs::path& marker) {
  auto id = marker.stem().string();
  auto removeMarker = [&] {
    std::error_code ignored;
    fs::remove(marker, ignored);
  };
  if (!isRequestUuid(id)) return removeMarker();
  auto waiting = std::find_if(queue_.begin(), queue_.end(), [&](const auto& item) { return requestIdOf(item) == id; });
  if (waiting != queue_.end()) {
    queue_.erase(waiting);
    writtenAt_.erase(id);
    feedback_.reportFailure(id, Status::cancelled, std::string(message::cancelledWhileQueued));
    queueChanged();
    return removeMarker();
  }
  if (running_ && running_->id == id) {
    cancelledInFlight_.insert(id);
    if (stopAuthoringSession) stopAuthoringSession();
    running_->token.cancel();
  }
  removeMarker();
}

bool AgentRunRequestWatcher::refuseUndecodable(const base::ForeignFileRead& read) {
  if (parsesAsJson(*read.bytes)) return true;  // whole, only wrong: final at once
  auto wait = unsettledFor(read, clock_.now());
  if (wait <= std::chrono::seconds(0)) return true;
  scheduleScanAfter(wait);
  return false;
}

void AgentRunRequestWatcher::pruneArchiveNowAndThen() {
  auto now = clock_.now();
  if (lastArchivePrune_ && now - *lastArchivePrune_ < kArchivePruneInterval) return;
  lastArchivePrune_ = now;
  // A week of the file system's own time: the files' dates are its.
  pruneArchive(processedRunRequestsDirectory(), std::chrono::system_clock::now());
}

template <typename Request>
void AgentRunRequestWatcher::enqueue(const fs::path& file, base::ForeignFileRead read, std::string_view suffix,
                                     std::string_view source, std::string_view undecodableMessage) {
  const auto name = file.filename().string();
  const auto id = removeAll(name, suffix);
  // A run request's parameters may be passwords: its archived copy keeps their names alone.
  auto archive = [&] {
    if constexpr (std::is_same_v<Request, core::AgentRunRequest>) {
      if (read.bytes) return archiveRunRequestFile(file, *read.bytes);
    }
    return archiveRequestFile(file);
  };
  // An answer for a file that is not a tracked request; a request of that id that is tracked
  // keeps its own envelope.
  auto refuse = [&](std::string_view text) {
    if (!feedback_.isTracked(id)) writeUntrackedError(id, source, text, clock_.now());
    archive();
  };
  if (!read.bytes) {
    if (read.problem == base::ForeignFileProblem::missing) return;  // taken or removed meanwhile
    // A FIFO, device, link or oversized file under a request's name is never opened or read
    // whole; it leaves the folder so that it cannot hold up any later scan.
    base::log(base::LogLevel::warn, base::LogTag::API,
              "AgentRunRequests", "Set aside " + name + ": " + std::string(base::describe(read.problem)));
    refuse("The request file could not be read: " + std::string(base::describe(read.problem)) + " — re-issue " +
           std::string(source) + ".");
    return;
  }
  auto request = core::wire::decodeRecord<Request>(*read.bytes);
  if (!request) {
    if (!refuseUndecodable(read)) return;
    refuse(undecodableMessage);
    return;
  }
  if (!isRequestUuid(request->requestId)) {
    // The record names its own id; one that is not a UUID could name a file anywhere. The
    // agent is answered under the file's own name when that is a UUID.
    refuse("The request id in the request file is not a valid UUID — re-issue " + std::string(source) +
           " (and update Quarnel/quarnel-mcp if versions are skewed).");
    return;
  }
  if (request->requestId != id) {
    // The agent waits under the file's name; a record that names another id would be answered
    // where nobody looks (or over another request's envelope).
    refuse("The request id in the request file does not match its file name — re-issue " + std::string(source) +
           ".");
    return;
  }
  if (writtenAt_.contains(request->requestId)) {  // waiting in the queue already
    archive();
    return;
  }
  if constexpr (std::is_same_v<Request, core::AgentRunRequest>) feedback_.trackRunRequest(*request);
  if constexpr (std::is_same_v<Request, core::AgentExploreRequest>) feedback_.trackExploreRequest(*request);
  if constexpr (std::is_same_v<Request, core::AgentLibraryRequest>) feedback_.trackLibraryRequest(*request);
  archive();
  writtenAt_[request->requestId] = read.modified;
  queue_.emplace_back(std::move(*request));
  queueChanged();
}

void AgentRunRequestWatcher::reportPositions(bool whole) {
  // After a request finishes, only the first positions are told at once; the rest reach the
  // envelopes with the next heartbeat, which asks for them (see the constructor). Walking the
  // whole queue at every finish would cost its length each time.
  const std::size_t upTo =
      whole ? queue_.size() : std::min(queue_.size(), static_cast<std::size_t>(kPromptQueuePositions) + 1);
  if (!whole && upTo < queue_.size()) positionsBehind_ = true;
  for (std::size_t i = 0; i < upTo; ++i) {
    if (i == 0 && !isDraining_) continue;  // next to start, nothing ahead of it
    auto position = static_cast<std::int64_t>(isDraining_ ? i + 1 : i);
    feedback_.reportQueued(requestIdOf(queue_[i]), position, position > kPromptQueuePositions);
  }
}

void AgentRunRequestWatcher::publishActivity() { activity_.changed(); }

void AgentRunRequestWatcher::composeActivity() {
  activity_.active.reset();
  if (running_) activity_.active = core::AgentActivity::ActiveRequest{running_->id, running_->kind, running_->startedAt};
  activity_.queued.clear();
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    activity_.queued.push_back({requestIdOf(queue_[i]), kindOf(queue_[i]), static_cast<std::int64_t>(i + 1)});
  }
}

void AgentRunRequestWatcher::drain() {
  if (isDraining_ || queue_.empty()) return;
  isDraining_ = true;
  const auto alive = lifetime_.watch();
  main_.post([this, alive] {
    if (alive) drainNext();
  });
}

void AgentRunRequestWatcher::drainNext() {
  if (queue_.empty()) {
    isDraining_ = false;
    return;
  }
  auto item = std::move(queue_.front());
  queue_.pop_front();
  base::CancellationToken token;
  running_ = RunningRequest{requestIdOf(item), kindOf(item), clock_.now(), token};
  // Timed from the request file's writing (the file system's time, as precise as it keeps it):
  // a program the server had to start for it counts here.
  base::RunStages::begin();
  std::chrono::nanoseconds waited{0};
  if (auto written = writtenAt_.extract(running_->id)) {
    waited = std::max(waited, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() -
                                                                                   written.mapped()));
  }
  base::RunStages::mark(base::LogTag::API, "request taken", waited, running_->kind + " " + running_->id);
  publishActivity();
  const auto alive = lifetime_.watch();
  auto finished = [this, alive, id = running_->id] {
    // The item's path may finish inside this call or later; either way the loop goes on in a
    // step of its own.
    if (!alive) return;
    main_.post([this, alive, id] {
      if (!alive) return;
      auto& watcher = *this;
      {
        // The cancelled run's end and its followers' new places leave in one flush; the next
        // item starts after it, so that nothing it waits for holds the batch open.
        auto batch = watcher.feedback_.batchWrites();
        watcher.running_.reset();
        if (watcher.cancelledInFlight_.erase(id)) {
          watcher.feedback_.reportFailure(id, Status::cancelled, std::string(message::cancelledDuringExecution));
        }
        watcher.reportPositions(false);
      }
      watcher.publishActivity();
      watcher.drainNext();
    });
  };
  processItem(item, token, std::move(finished));
}

void AgentRunRequestWatcher::processItem(const QueueItem& item, base::CancellationToken token,
                                         std::function<void()> done) {
  if (auto* run = std::get_if<core::AgentRunRequest>(&item)) return runs_.handleRunRequest(*run, token, done);
  if (auto* explore = std::get_if<core::AgentExploreRequest>(&item)) return paths_.explore(*explore, token, done);
  paths_.library(std::get<core::AgentLibraryRequest>(item), token, done);
}

// MARK: run execution

AgentRunExecution::AgentRunExecution(AgentRunFeedbackCenter& feedback, projects::WindowScheduling& scheduler,
                                     ProjectResolver& resolver, const base::Clock& clock, UserStorageWait userStorage)
    : feedback_(feedback), scheduler_(scheduler), resolver_(resolver), clock_(clock),
      userStorage_(std::move(userStorage)) {}

std::string AgentRunExecution::targetDescription(const core::AgentRunRequest::Target& target) {
  if (auto* tests = std::get_if<core::AgentRunRequest::Target::TestsByName>(&target.value)) {
    std::string text = "test(s) ";
    for (std::size_t i = 0; i < tests->testNames.size(); ++i) {
      if (i > 0) text += ", ";
      text += "'" + tests->testNames[i] + "'";
    }
    return text;
  }
  if (auto* suite = std::get_if<core::AgentRunRequest::Target::SuiteByName>(&target.value)) {
    return "suite '" + suite->suiteName + "'";
  }
  return "any tests";
}

void AgentRunExecution::handleRunRequest(const core::AgentRunRequest& requestIn, base::CancellationToken token,
                                         std::function<void()> done) {
  if (runTaken) runTaken();
  auto request = std::make_shared<const core::AgentRunRequest>(requestIn);
  // A run taken right after launch looks for its project among the signed-in user's.
  userStorage_(token, [this, request, token, done] { resolveAndRun(request, token, done); });
}

void AgentRunExecution::resolveAndRun(std::shared_ptr<const core::AgentRunRequest> request,
                                      base::CancellationToken token, std::function<void()> done) {
  ResolutionInputs inputs{.requestId = request->requestId,
                          .projectName = request->projectName,
                          .targetPlatform = request->targetPlatform,
                          .provisionDevice = true,
                          .verifyInstalledBuild = request->buildFirst == false,
                          .simulatorUDID = request->simulatorUDID};
  resolver_.resolve(std::move(inputs), token, [this, request, token, done](std::optional<WorkContext> context) {
    if (!context) return done();
    feedback_.writeResult(request->requestId, Status::queued, std::string(message::waitingForRunGate));
    if (!scheduler_.currentProjectPath) {
      scheduler_.lastError.set(std::string("No project selected"));
      if (!token.isCancelled()) reportOutcome(*request, std::nullopt);
      return done();
    }
    scheduler_.executionGate().acquire([this, request, context = std::move(*context), token, done]() mutable {
      executeRun(request, std::move(context), token, done);
    });
  });
}

void AgentRunExecution::executeRun(std::shared_ptr<const core::AgentRunRequest> request, WorkContext context,
                                   base::CancellationToken token, std::function<void()> done) {
  // A cancel is noticed only once the executor has returned: one that came while the request
  // waited for the gate still hands its event over (the executor reads the token itself), and
  // the outcome is then left to the watcher's cancelled result.
  scheduler_.lastError.set(std::nullopt);
  auto projectPath = *scheduler_.currentProjectPath;
  auto settings = loadSettingsOrDefault(projectPath);

  projects::ScheduleEvent event;
  event.id = base::Uuid::random();
  event.name = "Direct Trigger";
  event.isEnabled = true;
  if (auto* tests = std::get_if<core::AgentRunRequest::Target::TestsByName>(&request->target.value)) {
    event.target = projects::ScheduleTarget::testsByName(tests->testNames);
  } else if (auto* suite = std::get_if<core::AgentRunRequest::Target::SuiteByName>(&request->target.value)) {
    event.target = projects::ScheduleTarget::suiteByName(suite->suiteName);
  } else {
    event.target = projects::ScheduleTarget::allSuites();
  }
  event.trigger = projects::ScheduleTrigger::onRequest();
  event.targetPlatform = requestedPlatform(request->targetPlatform).value_or(settings.activePlatform);
  event.createdAt = clock_.now();

  auto platform = context.platform;
  auto appIdentifier =
      platform == core::TargetPlatform::iOS ? context.settings.bundleIdentifier : context.settings.applicationId;
  projects::ExecutionRequest execution{.event = event,
                                       .settings = settings,
                                       .buildFirst = request->buildFirst,
                                       .parameterOverrides = request->params,
                                       .onPhase = {},
                                       .cancellation = token};
  execution.onPhase = [this, id = request->requestId, platform, appIdentifier](bool running) {
    if (!running) {
      feedback_.writeResult(id, Status::building, std::string(message::buildingBeforeRun));
      return;
    }
    // Any test of the run counts for this request.
    feedback_.markRunStarted(id, {}, platform, appIdentifier);
  };
  scheduler_.executor().execute(std::move(execution), [this, request, token, done](projects::ExecutionResult result) {
    if (result.error) scheduler_.lastError.set(result.error);
    scheduler_.executionGate().release();
    // A cancelled run reports nothing here: the watcher writes its cancelled result.
    if (!token.isCancelled()) reportOutcome(*request, result);
    done();
  });
}

void AgentRunExecution::reportOutcome(const core::AgentRunRequest& request,
                                      const std::optional<projects::ExecutionResult>& result) {
  const auto& id = request.requestId;
  if (!result) {
    feedback_.completeRun(id, std::nullopt, std::string(message::noProjectSelected));
    return;
  }
  if (result->testsRun != 0) {
    feedback_.completeRun(id, std::string(projects::storedString(result->status)), result->error);
    return;
  }
  const auto& error = result->error;
  if (error && error->starts_with("Build failed")) {
    feedback_.reportFailure(id, Status::buildFailed, *error);
  } else if (error && error->find("device available") != std::string::npos) {
    feedback_.reportFailure(id, Status::blocked, *error,
                            AgentRunResult::BlockedInfo{std::string(core::blocked_code::noDeviceConnected), *error});
  } else if (error && error->find("not configured for automation") != std::string::npos) {
    feedback_.reportFailure(
        id, Status::blocked, *error,
        AgentRunResult::BlockedInfo{std::string(core::blocked_code::missingAppIdentifier),
                                    "The project is missing its build identity (project path / app identifier) — "
                                    "pass them via create_test or configure them in Quarnel."});
  } else {
    auto target = targetDescription(request.target);
    auto text = "No tests matched " + target + " in project '" + request.projectName + "'.";
    if (error) text += " (" + *error + ")";
    feedback_.reportFailure(
        id, Status::blocked, text,
        AgentRunResult::BlockedInfo{std::string(core::blocked_code::unknownTest), "No tests matched " + target + "."});
  }
}

}  // namespace quarnel::agent_bridge
