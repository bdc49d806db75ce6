// Watches the user root's drop folders: the leader of the "file-watcher" role imports schedule
// files into their projects; every instance scans trigger files, takes each through a claim
// keyed by its name, moves it to "Processed/<outcome>" and queues it; the queue then runs one
// trigger at a time through the scheduler, behind the execution gate. Confined to the main
// executor; outcomes are the processed folders and the scheduler's `lastError`, never errors.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/singleton_leader_elector.hpp"
#include "app/projects/window_services.hpp"
#include "app/scheduler/drop_files.hpp"
#include "app/scheduler/scheduler_service.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/foreign_reads.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::scheduler {

inline constexpr std::string_view kDirectTriggerName = "Direct Trigger";

struct FileWatcherCollaborators {
  base::Executor& mainExecutor;
  base::Clock& clock;
  SchedulerService& scheduler;
  instances::ClaimsRegistry& claims;
  // For the leader election of the schedule import; none: this instance never imports.
  instances::CrossProcessBus* bus = nullptr;
  // The user root of the moment (it changes with the signed-in user).
  std::function<std::filesystem::path()> userRoot;
  // An outage notice is up.
  std::function<bool()> outageActive;
  // Where the drop folders are listed and read: never the main loop, which a slow or hung
  // disk would hold.
  base::ForeignReads reads = {};
};

class FileWatcherService final : public projects::TriggerFileWatch {
 public:
  static constexpr std::chrono::seconds kPollInterval{60};
  static constexpr std::chrono::milliseconds kFastPollInterval{200};
  static constexpr std::size_t kQueueLimit = 100;
  static constexpr double kClaimLease = 30;

  // Creates the drop folders of the user root of the moment.
  explicit FileWatcherService(FileWatcherCollaborators collaborators);
  ~FileWatcherService() override;

  base::Observable<bool> isWatching{false};
  base::Observable<std::optional<base::Date>> lastPollTime;
  base::Observable<std::optional<std::string>> lastProcessedFile;

  // The newest lookup wins; starts the trigger poll (a pass at once) and, once, the election.
  void startLeaderElection(ProjectLookup projectLookup) override;
  void start(ProjectLookup projectLookup) { startLeaderElection(std::move(projectLookup)); }

  // The timers' ticks and the election's notices; public so tests need not wait for them.
  // A pass lists its folder (and a schedule pass reads its files) on the reading worker and
  // acts once that is back; a trigger file is read there only after this instance claimed it.
  // One pass asked for while the last is under way runs after it.
  void importScheduleFiles();
  void scanTriggerFiles();
  void handleBecameLeader();
  void handleResignedLeader();

  std::optional<std::pair<std::string, std::filesystem::path>> lookupProject(const std::string& name) const;
  std::size_t queuedTriggers() const { return triggerQueue_.size(); }
  bool isDrainingTriggers() const { return draining_; }

  // "<UTC time with '-' for ':'>_<name>".
  static std::string processedName(base::Date now, const std::string& fileName);

 private:
  std::filesystem::path folder(std::string_view name) const { return deps_.userRoot() / std::string(name); }
  void ensureDropFolders() const;
  // False when the file was no longer there (another instance took it meanwhile).
  bool moveToProcessed(const std::filesystem::path& file, std::string_view outcome) const;
  // A drop file as the reading worker found it.
  struct DroppedFile {
    std::filesystem::path path;
    base::ForeignFileRead read;
  };
  enum class TriggerOutcome { queued, setAside };
  void applyScheduleFiles(std::vector<DroppedFile> files);
  // The listed trigger files from `next` on: claims them in order until one is claimed, then
  // reads that one.
  void claimNextTrigger(std::vector<std::filesystem::path> files, std::size_t next);
  void finishTriggerPass(bool queued);
  // Lists the trigger folder again and polls 0.2 s later while any trigger file waits.
  void scheduleFastPollIfNeeded();
  void scheduleFastPoll();
  void startDrainingIfNeeded();
  void drainNext();
  void executeTrigger(const TriggerFileFormat& trigger, std::function<void()> done);
  void runDirect(const TriggerFileFormat& trigger, std::function<void()> done);
  void scheduleTriggerPoll(std::uint64_t generation);
  void scheduleSchedulePoll(std::uint64_t generation);
  TriggerOutcome handleClaimedTrigger(const DroppedFile& file, std::shared_ptr<instances::Claim> claim);

  FileWatcherCollaborators deps_;
  ProjectLookup projectLookup_;
  std::unique_ptr<instances::SingletonLeaderElector> elector_;
  std::deque<TriggerFileFormat> triggerQueue_;
  bool draining_ = false;
  bool fastPollPending_ = false;
  std::uint64_t triggerPollGeneration_ = 0;
  std::uint64_t schedulePollGeneration_ = 0;
  base::Lifetime lifetime_;
  bool triggerScanInFlight_ = false;
  bool triggerScanAgain_ = false;
  bool scheduleImportInFlight_ = false;
  bool scheduleImportAgain_ = false;
  base::ForeignReader reader_;
};

}  // namespace quarnel::scheduler
