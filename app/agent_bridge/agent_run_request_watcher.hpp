// The receiving end of agent requests. In the one instance that leads the role
// "agent-run-request-watcher", the watcher takes each request file of the run-request folder,
// acknowledges it through the feedback center, archives the file and queues the request; it
// carries out one queued request at a time. Cancel markers take a waiting request out of the
// queue or cancel the executing one. All state lives on the main executor; directory events
// and leadership changes only post work there. The folder is listed and its files are read on
// a worker of the watcher's own, which posts what it read to the main executor: a slow disk
// never holds the main loop.
#pragma once

#include <filesystem>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/foreign_reads.hpp"
#include "app/agent_bridge/request_project_resolution.hpp"
#include "app/projects/window_services.hpp"
#include "base/cancellation.hpp"
#include "base/files.hpp"
#include "base/iso8601.hpp"
#include "base/lifetime.hpp"
#include "core/explore_request.hpp"
#include "core/library_request.hpp"
#include "core/run_request.hpp"

namespace quarnel::base {
class Clock;
class Executor;
}  // namespace quarnel::base

namespace quarnel::instances {
class ClaimsRegistry;
class CrossProcessBus;
class SingletonLeaderElector;
}  // namespace quarnel::instances

namespace quarnel::projects {
class WindowScheduling;
}

namespace quarnel::agent_bridge {

class AgentActivityWriter;
class AgentRunFeedbackCenter;
class DirectoryEventSource;

inline constexpr std::string_view kRunRequestWatcherRole = "agent-run-request-watcher";

// True for the 8-4-4-4-12 hexadecimal form in either case; the id keeps its case everywhere.
bool isRequestUuid(std::string_view text);

// Carries out explore and library requests; `done` when their own path has reported the
// outcome. The watcher checks `token` for nothing: cancelling is the path's to notice.
class AgentRequestPaths {
 public:
  virtual ~AgentRequestPaths() = default;
  virtual void explore(const core::AgentExploreRequest& request, base::CancellationToken token,
                       std::function<void()> done) = 0;
  virtual void library(const core::AgentLibraryRequest& request, base::CancellationToken token,
                       std::function<void()> done) = 0;
};

// The paths that are not in this build yet: each request ends as an error that says so.
class UnavailableRequestPaths final : public AgentRequestPaths {
 public:
  explicit UnavailableRequestPaths(AgentRunFeedbackCenter& feedback) : feedback_(feedback) {}
  void explore(const core::AgentExploreRequest& request, base::CancellationToken, std::function<void()> done) override;
  void library(const core::AgentLibraryRequest& request, base::CancellationToken, std::function<void()> done) override;

 private:
  AgentRunFeedbackCenter& feedback_;
};

// One agent run request through the scheduled-run executor, behind the execution gate that
// scheduled runs share.
class AgentRunExecution {
 public:
  // `userStorage`: what every run waits for first, the signed-in user's projects.
  AgentRunExecution(AgentRunFeedbackCenter& feedback, projects::WindowScheduling& scheduler, ProjectResolver& resolver,
                    const base::Clock& clock, UserStorageWait userStorage);

  // Called as each run request is taken, before its project is resolved and its device found
  // or booted: what a run needs that depends on neither starts then, beside them.
  std::function<void()> runTaken;

  // `done` once the outcome is reported, or without a report when `token` was cancelled.
  void handleRunRequest(const core::AgentRunRequest& request, base::CancellationToken token,
                        std::function<void()> done);

  // "test(s) 'A', 'B'", "suite 'S'", "any tests".
  static std::string targetDescription(const core::AgentRunRequest::Target& target);

 private:
  void resolveAndRun(std::shared_ptr<const core::AgentRunRequest> request, base::CancellationToken token,
                     std::function<void()> done);
  void executeRun(std::shared_ptr<const core::AgentRunRequest> request, WorkContext context,
                  base::CancellationToken token, std::function<void()> done);
  void reportOutcome(const core::AgentRunRequest& request, const std::optional<projects::ExecutionResult>& result);

  AgentRunFeedbackCenter& feedback_;
  projects::WindowScheduling& scheduler_;
  ProjectResolver& resolver_;
  const base::Clock& clock_;
  UserStorageWait userStorage_;
};

class AgentRunRequestWatcher {
 public:
  static constexpr std::size_t kMaxRequestFileBytes = 1u << 20;
  // Queue positions up to this one are rewritten as soon as they change; further back, the
  // new position reaches the envelope with the feedback center's next heartbeat, so a long
  // queue costs a bounded number of writes per finished request.
  static constexpr std::int64_t kPromptQueuePositions = 10;
  // While watching, how often the runs that other instances mark as theirs are looked at: the
  // runs of one that died after it gave the role up are closed then, not at the next start.
  static constexpr std::chrono::seconds kAbandonedRunCheckInterval{10};

  using QueueItem = std::variant<core::AgentRunRequest, core::AgentExploreRequest, core::AgentLibraryRequest>;

  struct RunningRequest {
    std::string id;
    std::string kind;
    base::Date startedAt;
    base::CancellationToken token;
  };

  AgentRunRequestWatcher(base::Executor& main, const base::Clock& clock, AgentRunFeedbackCenter& feedback,
                         AgentActivityWriter& activity, AgentRunExecution& runs, AgentRequestPaths& paths,
                         base::ForeignReads reads = {});
  ~AgentRunRequestWatcher();
  AgentRunRequestWatcher(const AgentRunRequestWatcher&) = delete;
  AgentRunRequestWatcher& operator=(const AgentRunRequestWatcher&) = delete;

  // Cancelling the executing request stops the authoring session that runs, of whichever kind
  // the request is: agents and the editor share the one session tracker.
  std::function<void()> stopAuthoringSession;

  // Joins the election for the role once; gaining it installs the folder watch and scans,
  // losing it removes the watch. A second call does nothing.
  void start(instances::ClaimsRegistry& claims, instances::CrossProcessBus& bus);
  bool isLeader() const;

  void installWatcher();
  void removeWatcher();
  bool isWatching() const { return events_ != nullptr; }

  // Lists the folder once and reads its request files on the reading worker; back on the
  // main executor, dispatches cancel markers, then run, explore and library requests, each
  // pass in listing order; then starts the drain. A scan asked for while one is under way
  // runs when it ends.
  void scanRequests();

  const std::deque<QueueItem>& queue() const { return queue_; }
  const std::optional<RunningRequest>& runningRequest() const { return running_; }
  bool isDraining() const { return isDraining_; }

 private:
  void scheduleScan();
  void scheduleScanAfter(std::chrono::seconds delay);
  void closeOrphanedResults();
  void armAbandonedRunCheck();
  void armArchivePrune();
  void closeAbandonedRuns();
  void queueChanged();
  // False while the file may still be being written: then it stays for a later scan.
  bool refuseUndecodable(const base::ForeignFileRead& read);
  void pruneArchiveNowAndThen();
  void handleCancel(const std::filesystem::path& marker);
  // One entry of a listing: the read of a request file, nothing for other names.
  struct ListedFile {
    std::filesystem::path path;
    std::optional<base::ForeignFileRead> read;
  };
  void applyScan(std::vector<ListedFile> listing);
  template <typename Request>
  void enqueue(const std::filesystem::path& file, base::ForeignFileRead read, std::string_view suffix,
               std::string_view source, std::string_view undecodableMessage);
  void reportPositions(bool whole);
  void publishActivity();
  void composeActivity();
  void drain();
  void drainNext();
  void processItem(const QueueItem& item, base::CancellationToken token, std::function<void()> done);

  base::Executor& main_;
  instances::ClaimsRegistry* claims_ = nullptr;  // from start(): who else answers live envelopes
  const base::Clock& clock_;
  AgentRunFeedbackCenter& feedback_;
  AgentActivityWriter& activity_;
  AgentRunExecution& runs_;
  AgentRequestPaths& paths_;
  std::unique_ptr<instances::SingletonLeaderElector> elector_;
  std::unique_ptr<DirectoryEventSource> events_;
  // A deque: the queue is taken from the front, and a long one is not moved up at each start.
  std::deque<QueueItem> queue_;
  // When each queued request's file was written, for the time it took to be taken; holds
  // exactly the queued requests' ids.
  std::map<std::string, base::Date> writtenAt_;
  bool isDraining_ = false;
  std::optional<RunningRequest> running_;
  std::set<std::string> cancelledInFlight_;
  std::optional<base::Date> lastArchivePrune_;
  bool archivePruneArmed_ = false;
  bool scanning_ = false;
  bool queueChangedInScan_ = false;
  bool rescanArmed_ = false;
  bool abandonedCheckArmed_ = false;
  bool scanInFlight_ = false;
  bool scanAgain_ = false;
  bool positionsBehind_ = false;
  base::Lifetime lifetime_;
  // Last, so that it stops (and finishes the read in progress) before the members it posts
  // back to go; what it posts afterwards finds the lifetime ended.
  base::ForeignReader reader_;
};

}  // namespace quarnel::agent_bridge
