/*
 * Works out what a project row and the backups modal show, and turns their clicks into calls on
 * the shared CloudSyncViewModel. A row fetches its own backup list when it opens, when its
 * project's backup completes and after a deletion. The modal first records a choice, then opens a
 * confirmation, and a perform call acts on what was recorded. Answers arrive through callbacks,
 * which may come after the row is gone.
 */
#include "app/sync/backup_management.hpp"

#include "app/history/relative_time_text.hpp"

namespace quarnel::sync {

// The first match wins, and the live status beats the cloud record: a cloud-only project whose
// sync failed reads "Failed: ..." in red, not "Cloud only".
RowStatus rowStatus(const ProjectEntry& entry, const CloudSyncStatus& status, base::Date now) {
  if (status.is<CloudSyncStatus::Syncing>() || status.is<CloudSyncStatus::Uploading>() ||
      status.is<CloudSyncStatus::Downloading>())
    return {status.displayText(now), RowStatusColor::blue};
  if (auto* failed = std::get_if<CloudSyncStatus::Failed>(&status.value)) return {"Failed: " + failed->error, RowStatusColor::red};
  const bool cloudOnly = !entry.localURL && entry.cloudInfo;
  if (cloudOnly) return {"Cloud only • Not on this computer", RowStatusColor::orange};
  // A count of zero wins over the dates: a local project with lastBackupAt set but no backups
  // reads "Not backed up". Past this line cloudInfo is known to be set.
  if (!entry.cloudInfo || entry.cloudInfo->backupCount <= 0) return {"Not backed up", RowStatusColor::secondary};
  const auto& info = *entry.cloudInfo;
  auto date = info.lastBackupAt ? info.lastBackupAt : info.lastSyncAt;
  if (date) return {"Backed up " + history::relativeTimeText(*date, now), RowStatusColor::green};
  return {std::to_string(info.backupCount) + (info.backupCount == 1 ? " backup" : " backups"), RowStatusColor::green};
}

UnifiedProjectRowModel::UnifiedProjectRowModel(ProjectEntry project, CloudSyncViewModel& viewModel)
    : project_(std::move(project)), viewModel_(viewModel) {
  // A backup of this project completed while the row is open: its list is out of date.
  generationSubscription_ = viewModel_.backupCompletedGeneration.subscribe([this](const std::int64_t&) {
    // A collapsed row skips the reload because toggleExpanded fetches on each opening. The project
    // name must already be set when the generation changes, since it is compared here.
    if (isExpanded.value() && viewModel_.lastBackupCompletedProjectName.value() == project_.name) loadBackups();
  });
}

void UnifiedProjectRowModel::toggleExpanded() {
  isExpanded.set(!isExpanded.value());
  if (isExpanded.value()) loadBackups();
}

void UnifiedProjectRowModel::backUp() {
  if (project_.localURL && buttonsEnabled()) viewModel_.backupNow(*project_.localURL);
}

void UnifiedProjectRowModel::loadBackups(std::function<void()> done) {
  isLoadingBackups.set(true);
  viewModel_.syncService().listBackups(
      project_.name, [this, alive = lifetime_.watch(), done](std::exception_ptr error, BackupsListResponse list) {
        // Once the row is destroyed its members must not be touched, and done is not called
        // either.
        if (!alive) return;
        if (!error) backups.set(std::move(list.backups));  // a failed listing keeps the earlier list
        isLoadingBackups.set(false);
        if (done) done();
      });
}

void UnifiedProjectRowModel::deleteBackup(const BackupInfo& backup, std::function<void()> done) {
  const auto alive = lifetime_.watch();
  viewModel_.deleteBackup(backup, project_.name, [this, alive, done] {
    if (!alive) return;
    // The reload of the projects clears the error line as it starts; a failed deletion must
    // still be seen, so its message is put back once the reload is over.
    auto failure = viewModel_.errorMessage.value();
    loadBackups([this, alive, done, failure] {
      if (!alive) return;
      viewModel_.loadProjects([this, alive, done, failure] {
        // An error left by the reload itself is kept; the old one returns only into an empty line.
        if (alive && failure && !viewModel_.errorMessage.value()) viewModel_.errorMessage.set(failure);
        if (done) done();
      });
    });
  });
}

std::vector<ProjectEntry> BackupModalModel::unifiedProjects() const {
  // The sync:: prefix is needed, as the member of the same name hides the free function.
  return sync::unifiedProjects(viewModel_.localProjectNames(), viewModel_.syncedProjects.value());
}

std::string BackupModalModel::cloudRestoreMessage() const {
  return "This will download '" + cloudProjectToRestore.value_or("") + "' from the cloud to this computer.";
}

void BackupModalModel::onRestoreBackup(const ProjectEntry& entry, const BackupInfo& backup) {
  // The choice is stored before the flag opens the confirmation, so whoever reacts to the flag
  // finds it in place.
  backupToRestore = backup;
  projectToRestore = entry.name;
  showingRestoreConfirm.set(true);
}

void BackupModalModel::onRestoreCloudProject(const ProjectEntry& entry) {
  cloudProjectToRestore = entry.name;
  showingCloudRestoreConfirm.set(true);
}

void BackupModalModel::performRestore(bool merge, std::function<void()> done) {
  showingRestoreConfirm.set(false);
  // A project name such as "../Shop" is refused; done still runs, at once, and the choice stays
  // stored.
  if (!backupToRestore || !projectToRestore || !isSingleFolderName(*projectToRestore)) {
    if (done) done();
    return;
  }
  viewModel_.restoreBackup(*backupToRestore, *projectToRestore, merge, std::move(done));
}

void BackupModalModel::performCloudRestore(std::function<void()> done) {
  showingCloudRestoreConfirm.set(false);
  if (!cloudProjectToRestore || cloudProjectToRestore->empty()) {
    if (done) done();
    return;
  }
  viewModel_.restoreCloudProject(*cloudProjectToRestore, std::move(done));
}

}  // namespace quarnel::sync
