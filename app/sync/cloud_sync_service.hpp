// The one owner of cloud sync state: whether sync is on (exactly while a user is signed in),
// each project's sync status, the projects the cloud holds, the backups that fall due 300 s
// after the last change, the run-data uploads 5 s after a finished run and the periodic pass
// every 1200 s. Its state lives on the main executor; network and archive work runs on a
// worker that runs operations at once (a listing is not held behind a backup's zip and upload),
// and reports statuses and outcomes back by posting to the main executor.
// Every wait is a delayed post on the main executor, so tests drive the timers by hand.
#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sync/cloud_sync_api_client.hpp"
#include "app/sync/cloud_sync_records.hpp"
#include "app/sync/cloud_sync_storage.hpp"
#include "app/sync/project_archiver.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"

namespace quarnel::sync {

// How an asynchronous operation ended: nothing on success, else the error. Called on main.
using Completion = std::function<void(std::exception_ptr)>;

// The timings of the service, in one place.
struct CloudSyncTimings {
  static constexpr std::chrono::seconds minimumBackupAge{120};
  static constexpr std::chrono::seconds backupDelay{300};
  static constexpr std::chrono::seconds pendingSyncPoll{5};
  static constexpr std::chrono::seconds dataSyncDelay{5};
  static constexpr std::chrono::seconds firstPeriodicPass{30};
  static constexpr std::chrono::seconds periodicInterval{1200};
  static constexpr std::chrono::seconds spacingWithinPass{2};
};

// The user-facing text of an error that reached a flow.
std::string errorDescription(std::exception_ptr error);

class CloudSyncService : public std::enable_shared_from_this<CloudSyncService> {
 public:
  struct Dependencies {
    std::shared_ptr<base::Executor> mainExecutor;
    // Never the main executor. The program's runs operations at once; what the flows touch
    // there is the immutable API client and archiver, the locked state files and the posts
    // to main. A flow's own steps stay one after another inside its one task.
    std::shared_ptr<base::Executor> worker;
    std::shared_ptr<base::Clock> clock;
    std::shared_ptr<CloudSyncAPIClient> apiClient;
    std::shared_ptr<ProjectArchiver> archiver;
    std::shared_ptr<CloudSyncStorage> storage;
    // The user root, read on every use (the signed-in user decides it); none: the environment's.
    std::function<std::filesystem::path()> userRoot;
  };
  static std::shared_ptr<CloudSyncService> create(Dependencies dependencies);

  // Published values (main executor).
  base::Observable<std::map<std::string, CloudSyncStatus>> projectStatuses;
  base::Observable<bool> isEnabled{false};
  base::Observable<std::vector<SyncedProjectInfo>> syncedProjects;

  // The reaction to the sign-in state; the composition root feeds it every value.
  void handleAuthChange(bool signedIn);

  void scheduleBackup(const std::filesystem::path& project);
  void scheduleDataSync(const std::filesystem::path& project);
  CloudSyncStatus status(const std::string& projectName) const;
  void refreshSyncedProjects(std::function<void()> done = {});

  // The flows; `done` on the main executor.
  void syncProjectData(const std::filesystem::path& project, Completion done);
  void backupProject(const std::filesystem::path& project, Completion done);
  void processPendingSyncs(std::function<void()> done);
  void restoreBackup(const std::string& projectName, const BackupInfo& backup, const std::filesystem::path& project,
                     bool merge, Completion done);
  void restoreLatestBackup(const std::string& projectName, const std::filesystem::path& project, Completion done);
  void listBackups(const std::string& projectName, std::function<void(std::exception_ptr, BackupsListResponse)> done);
  void deleteBackup(const std::string& projectName, const std::string& filename, Completion done);

  std::optional<std::filesystem::path> localProjectURL(const std::string& projectName) const;
  std::filesystem::path projectsFolder() const;
  std::vector<std::string> localProjectNames() const;
  bool hasChangesSinceLastSync(const std::string& projectName, const std::filesystem::path& project) const;
  static std::optional<base::Date> latestModificationDate(const std::filesystem::path& folder);
  // One pass over all local projects; `done` after the last one.
  void runPeriodicSyncPass(std::function<void()> done);

  const std::map<std::string, base::Date>& pendingSyncs() const { return pendingSyncs_; }
  bool hasPendingSyncTask() const { return syncTaskActive_; }
  bool hasPeriodicSyncTask() const { return periodicActive_; }
  CloudSyncAPIClient& apiClient() { return *d_.apiClient; }
  CloudSyncStorage& storage() { return *d_.storage; }

 private:
  explicit CloudSyncService(Dependencies dependencies);
  std::weak_ptr<CloudSyncService> weak() { return weak_from_this(); }
  // Worker side: blocking flows that throw; statuses are posted to main as they change.
  void syncProjectDataNow(const std::filesystem::path& project);
  // The snapshot is taken on the main executor, where the project's saves run, so a backup
  // holds the project as it was between two saves; the worker then zips and uploads it.
  struct BackupSnapshot {
    std::filesystem::path project, folder, snapshot;
    std::exception_ptr error;  // the snapshot could not be taken; raised at the archive step
  };
  BackupSnapshot snapshotForBackup(const std::filesystem::path& project) const;
  void backupProjectNow(const BackupSnapshot& snapshot);
  void restoreBackupNow(const std::string& name, const BackupInfo& backup, const std::filesystem::path& project,
                        bool merge);
  void refreshNow();
  void postStatus(const std::string& name, CloudSyncStatus status);
  // Runs `work` on the worker, then `done` with its outcome on main.
  void onWorker(std::function<void()> work, Completion done);
  void startPendingSyncTask();
  void pendingSyncTick(std::uint64_t generation);
  void startPeriodicSyncTask();
  void periodicTick(std::uint64_t generation);
  void passStep(std::shared_ptr<std::vector<std::filesystem::path>> entries, std::size_t index,
                std::uint64_t generation, std::function<void()> done);

  Dependencies d_;
  std::atomic<bool> enabledMirror_{false};  // for the worker's refresh after a flow
  std::map<std::string, base::Date> pendingSyncs_;
  bool syncTaskActive_ = false;
  std::uint64_t syncGeneration_ = 0;
  bool periodicActive_ = false;
  std::uint64_t periodicGeneration_ = 0;
  std::map<std::string, std::uint64_t> dataSyncTasks_;
  std::uint64_t dataSyncSerial_ = 0;
};

}  // namespace quarnel::sync
