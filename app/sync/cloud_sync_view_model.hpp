// What every cloud-backup view shows and does, without any GUI toolkit: the mirror of the
// service's availability and cloud projects, the on-demand actions (reload, back up now,
// bring a cloud-only project here, list and delete backups) with their flags and messages,
// and the figures of the account panel's card and the manage-backups modal's project list.
// Main executor only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sync/cloud_sync_service.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::sync {

// One project of the modal's unified list: local, in the cloud, or both.
struct ProjectEntry {
  std::string name;
  std::optional<std::filesystem::path> localURL;
  std::optional<SyncedProjectInfo> cloudInfo;
  bool isBackedUp() const { return cloudInfo && cloudInfo->backupCount > 0; }
  bool operator==(const ProjectEntry&) const = default;
};

class CloudSyncViewModel {
 public:
  // `trackError` reports a failed backup to product analytics; required (construction
  // throws an Error naming it).
  CloudSyncViewModel(std::shared_ptr<CloudSyncService> syncService, std::shared_ptr<base::Executor> mainExecutor,
                     std::function<void(const std::string& area, const std::string& code)> trackError);
  ~CloudSyncViewModel();

  base::Observable<bool> isAvailable{false};
  base::Observable<std::vector<SyncedProjectInfo>> syncedProjects;
  base::Observable<std::vector<BackupInfo>> backups;
  base::Observable<bool> isLoadingProjects{false};
  base::Observable<bool> isLoadingBackups{false};
  base::Observable<bool> isSyncing{false};
  base::Observable<std::optional<std::string>> errorMessage;
  base::Observable<std::optional<std::string>> successMessage;
  base::Observable<std::int64_t> backupCompletedGeneration{0};
  base::Observable<std::optional<std::string>> lastBackupCompletedProjectName;

  CloudSyncService& syncService() { return *service_; }

  // `done`, where given, runs on the main executor once the operation has ended.
  void loadProjects(std::function<void()> done = {});
  void loadBackups(const std::string& projectName, std::function<void()> done = {});
  void backupNow(const std::filesystem::path& project, std::function<void()> done = {});
  void restoreCloudProject(const std::string& projectName, std::function<void()> done = {});
  void deleteBackup(const BackupInfo& backup, const std::string& projectName, std::function<void()> done = {});
  // The modal's restore of a chosen backup into the local project of that name.
  void restoreBackup(const BackupInfo& backup, const std::string& projectName, bool merge,
                     std::function<void()> done = {});
  void clearMessages();
  // Local project folders, sorted by name (code points after NFC; upper case first).
  std::vector<std::filesystem::path> localProjectNames() const;

 private:
  std::shared_ptr<CloudSyncService> service_;
  std::shared_ptr<base::Executor> main_;
  std::function<void(const std::string&, const std::string&)> trackError_;
  base::Lifetime lifetime_;
  base::Subscription enabledSubscription_, projectsSubscription_;
};

// A name that can be one folder directly inside "Projects".
bool isSingleFolderName(const std::string& name);

// The modal's list: local folders matched to cloud projects by exact name, then the cloud-only
// projects, sorted by name ignoring case (stable: local entries first among equals).
std::vector<ProjectEntry> unifiedProjects(const std::vector<std::filesystem::path>& localFolders,
                                          const std::vector<SyncedProjectInfo>& syncedProjects);
// "1 of 3 backed up".
std::string backedUpCountText(const std::vector<ProjectEntry>& entries);

// The figures of the account panel's Cloud Backups card: projects the cloud holds and their
// backups in all.
struct CloudBackupsCard {
  std::size_t projectCount = 0;
  std::int64_t backupCount = 0;
  static CloudBackupsCard of(const std::vector<SyncedProjectInfo>& syncedProjects);
};

}  // namespace quarnel::sync
