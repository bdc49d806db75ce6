// The state and actions of the manage-backups modal and its project rows, without any GUI
// toolkit: each row's status line and colour, its own backup list with expand, refresh after
// a completed backup and delete, and the modal's two restore confirmations. The views bind to
// these and to the CloudSyncViewModel they share. Main executor only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/sync/cloud_sync_view_model.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::sync {

enum class RowStatusColor { blue, red, orange, secondary, green };

struct RowStatus {
  std::string text;
  RowStatusColor color = RowStatusColor::secondary;
  bool operator==(const RowStatus&) const = default;
};

// The status line of a project row, from the project's sync status, against `now`.
RowStatus rowStatus(const ProjectEntry& entry, const CloudSyncStatus& status, base::Date now);

// One row of the modal: its buttons and its own copy of the project's backups.
class UnifiedProjectRowModel {
 public:
  UnifiedProjectRowModel(ProjectEntry project, CloudSyncViewModel& viewModel);

  const ProjectEntry& project() const { return project_; }
  // The same project listed afresh (its cloud record after a reload); the row's own state
  // stays, as it does while an entry of that name stays in the list.
  void setProject(ProjectEntry project) { project_ = std::move(project); }
  base::Observable<bool> isExpanded{false};
  base::Observable<std::vector<BackupInfo>> backups;
  base::Observable<bool> isLoadingBackups{false};

  bool isCloudOnly() const { return !project_.localURL && project_.cloudInfo; }
  std::int64_t backupCount() const { return project_.cloudInfo ? project_.cloudInfo->backupCount : 0; }
  bool showsCountButton() const { return backupCount() > 0; }
  bool showsBackupButton() const { return project_.localURL.has_value(); }
  bool showsRestoreButton() const { return isCloudOnly() && backupCount() > 0; }
  bool showsSyncDataOnly() const { return isCloudOnly() && backupCount() <= 0; }
  bool buttonsEnabled() const { return !viewModel_.isSyncing.value(); }
  bool showsBackupsArea() const { return isExpanded.value() && backupCount() > 0; }
  std::string iconSymbol() const { return isCloudOnly() ? "cloud.fill" : "folder.fill"; }

  void toggleExpanded();
  void backUp();
  void deleteBackup(const BackupInfo& backup, std::function<void()> done = {});
  void loadBackups(std::function<void()> done = {});

 private:
  ProjectEntry project_;
  CloudSyncViewModel& viewModel_;
  base::Lifetime lifetime_;
  base::Subscription generationSubscription_;
};

// The modal's own states: the backup or cloud project chosen for restore and the open
// confirmation.
class BackupModalModel {
 public:
  explicit BackupModalModel(CloudSyncViewModel& viewModel) : viewModel_(viewModel) {}

  base::Observable<bool> showingRestoreConfirm{false};
  std::optional<BackupInfo> backupToRestore;
  std::optional<std::string> projectToRestore;
  base::Observable<bool> showingCloudRestoreConfirm{false};
  std::optional<std::string> cloudProjectToRestore;

  std::vector<ProjectEntry> unifiedProjects() const;
  // "This will download '<name>' from the cloud to this computer."
  std::string cloudRestoreMessage() const;

  void onRestoreBackup(const ProjectEntry& entry, const BackupInfo& backup);
  void onRestoreCloudProject(const ProjectEntry& entry);
  // "Merge with existing" (true) or "Replace all data" (false).
  void performRestore(bool merge, std::function<void()> done = {});
  void performCloudRestore(std::function<void()> done = {});

 private:
  CloudSyncViewModel& viewModel_;
};

}  // namespace quarnel::sync
