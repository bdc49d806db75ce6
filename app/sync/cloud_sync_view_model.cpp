/*
 * Turns the sync service's callbacks into observable state for the views and offers the actions
 * that start its work. An action sets its busy flag and clears old messages, calls the service,
 * and sets the outcome in a callback guarded by the model's lifetime, with `done` run last. Cloud
 * projects are not taken from those callbacks: the service publishes them and the subscriptions
 * made in the constructor copy them over. The free functions below combine local folders with that
 * list and compute the figures shown, without touching the model.
 */
#include "app/sync/cloud_sync_view_model.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "base/error.hpp"
#include "base/text.hpp"

namespace quarnel::sync {
namespace fs = std::filesystem;

CloudSyncViewModel::CloudSyncViewModel(std::shared_ptr<CloudSyncService> syncService,
                                       std::shared_ptr<base::Executor> mainExecutor,
                                       std::function<void(const std::string&, const std::string&)> trackError)
    : service_(std::move(syncService)), main_(std::move(mainExecutor)), trackError_(std::move(trackError)) {
  // Without it a failed backup would reach nobody but the person looking at the sheet.
  if (!trackError_) throw Error("CloudSyncViewModel needs analytics' error report");
  // The mirrors arrive one turn of the main loop after the service changed, as a view expects.
  const auto alive = lifetime_.watch();
  // The value is captured by copy because the posted task runs later, when the service may have
  // moved on. `alive` is tested inside that task, since the model may be destroyed between the
  // post and the run.
  enabledSubscription_ = service_->isEnabled.subscribe([this, alive](const bool& enabled) {
    main_->post([this, alive, enabled] {
      if (alive) isAvailable.set(enabled);
    });
  });
  projectsSubscription_ = service_->syncedProjects.subscribe([this, alive](const std::vector<SyncedProjectInfo>& list) {
    main_->post([this, alive, list] {
      if (alive) syncedProjects.set(list);
    });
  });
  // Set directly, not posted, so a view made right after the model shows the current state without
  // waiting for a turn of the main loop.
  isAvailable.set(service_->isEnabled.value());
  syncedProjects.set(service_->syncedProjects.value());
}

// Cancelling stops further notifications; tasks already posted are still in the queue and are
// stopped by their own `alive` test.
CloudSyncViewModel::~CloudSyncViewModel() {
  enabledSubscription_.cancel();
  projectsSubscription_.cancel();
}

namespace {
// Calling an empty std::function throws, and `done` is optional everywhere, so the actions end
// through here.
void finish(const std::function<void()>& done) {
  if (done) done();
}
}  // namespace

// The refresh hands no error or list to its callback; the new list arrives through the
// subscription. Only the error message is cleared, which lets backupNow and restoreCloudProject
// set their success message first and then reload without losing it.
void CloudSyncViewModel::loadProjects(std::function<void()> done) {
  isLoadingProjects.set(true);
  errorMessage.set(std::nullopt);
  service_->refreshSyncedProjects(lifetime_.guard([this, done] {
    isLoadingProjects.set(false);
    finish(done);
  }));
}

void CloudSyncViewModel::loadBackups(const std::string& projectName, std::function<void()> done) {
  isLoadingBackups.set(true);
  errorMessage.set(std::nullopt);
  service_->listBackups(projectName, lifetime_.guard([this, done](std::exception_ptr error, BackupsListResponse list) {
    if (error) {
      errorMessage.set("Failed to load backups: " + errorDescription(error));
      // Emptied on failure, so backups listed earlier, perhaps for another project, do not stay on
      // show beside the error.
      backups.set({});
    } else {
      backups.set(std::move(list.backups));
    }
    isLoadingBackups.set(false);
    finish(done);
  }));
}

// On success the project list is reloaded before the operation counts as ended: `isSyncing` stays
// true through both steps, and `done` runs after the second. On failure there is no reload, and
// the generation and last project name stay as they were.
void CloudSyncViewModel::backupNow(const fs::path& project, std::function<void()> done) {
  isSyncing.set(true);
  errorMessage.set(std::nullopt);
  successMessage.set(std::nullopt);
  service_->backupProject(project, lifetime_.guard([this, project, done](std::exception_ptr error) {
    if (error) {
      errorMessage.set("Backup failed: " + errorDescription(error));
      trackError_("cloudsync", "backup_failed");
      isSyncing.set(false);
      return finish(done);
    }
    successMessage.set("Backup created successfully");
    loadProjects(lifetime_.guard([this, project, done] {
      // The name is set before the generation rises, so an observer woken by the generation
      // already reads the matching name. The counter is needed because two backups of the same
      // project leave the name unchanged.
      lastBackupCompletedProjectName.set(project.filename().string());
      backupCompletedGeneration.set(backupCompletedGeneration.value() + 1);
      isSyncing.set(false);
      finish(done);
    }));
  }));
}

// Refuses "", ".", ".." and "a/b" but accepts ".hidden" or "a..b". An embedded null is refused
// because system calls would end the path there and act on a shorter name.
bool isSingleFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

void CloudSyncViewModel::restoreCloudProject(const std::string& projectName, std::function<void()> done) {
  isSyncing.set(true);
  errorMessage.set(std::nullopt);
  successMessage.set(std::nullopt);
  // Must come before the name is joined to the projects folder: joining an absolute path would
  // discard that folder, and ".." would lead to its parent.
  if (!isSingleFolderName(projectName)) {
    errorMessage.set("Restore failed: '" + projectName + "' cannot be the name of a project folder.");
    isSyncing.set(false);
    return finish(done);
  }
  const fs::path destination = service_->projectsFolder() / projectName;
  service_->restoreLatestBackup(projectName, destination,
                                lifetime_.guard([this, projectName, done](std::exception_ptr error) {
                                  if (error) {
                                    errorMessage.set("Restore failed: " + errorDescription(error));
                                    isSyncing.set(false);
                                    return finish(done);
                                  }
                                  successMessage.set("'" + projectName + "' restored successfully");
                                  loadProjects(lifetime_.guard([this, done] {
                                    isSyncing.set(false);
                                    finish(done);
                                  }));
                                }));
}

// Runs three steps in a row: delete, refresh the cloud projects so their backup counts follow,
// then list this project's backups again. `done` is handed to the last step; a failed delete runs
// it at once and leaves both lists alone.
void CloudSyncViewModel::deleteBackup(const BackupInfo& backup, const std::string& projectName,
                                      std::function<void()> done) {
  errorMessage.set(std::nullopt);
  service_->deleteBackup(projectName, backup.filename,
                         lifetime_.guard([this, projectName, done](std::exception_ptr error) {
                           if (error) {
                             errorMessage.set("Delete failed: " + errorDescription(error));
                             return finish(done);
                           }
                           service_->refreshSyncedProjects(lifetime_.guard([this, projectName, done] {
                             loadBackups(projectName, done);
                           }));
                         }));
}

void CloudSyncViewModel::restoreBackup(const BackupInfo& backup, const std::string& projectName, bool merge,
                                       std::function<void()> done) {
  if (!isSingleFolderName(projectName)) return finish(done);
  const fs::path project = service_->projectsFolder() / projectName;
  isSyncing.set(true);
  errorMessage.set(std::nullopt);
  successMessage.set(std::nullopt);
  // Success and failure share the same ending here, and the project list is not reloaded, unlike
  // after restoreCloudProject.
  service_->restoreBackup(projectName, backup, project, merge, lifetime_.guard([this, done](std::exception_ptr error) {
    if (error) {
      errorMessage.set("Restore failed: " + errorDescription(error));
    } else {
      successMessage.set("Restore completed successfully");
    }
    isSyncing.set(false);
    finish(done);
  }));
}

void CloudSyncViewModel::clearMessages() {
  errorMessage.set(std::nullopt);
  successMessage.set(std::nullopt);
}

std::vector<fs::path> CloudSyncViewModel::localProjectNames() const {
  std::vector<fs::path> folders;
  std::error_code error;
  // The error-code forms keep this from throwing: a missing projects folder gives an empty list,
  // and a failure midway ends the loop with the folders found so far. Each entry has its own
  // `flag`, so one that cannot be examined is skipped without ending the listing.
  for (fs::directory_iterator it(service_->projectsFolder(), error), end; !error && it != end; it.increment(error)) {
    std::error_code flag;
    if (fs::is_directory(it->path(), flag)) folders.push_back(it->path());  // a link to a folder counts
  }
  std::ranges::stable_sort(folders, [](const fs::path& a, const fs::path& b) {
    return base::nfc(a.filename().string()) < base::nfc(b.filename().string());
  });
  return folders;
}

// With local Alpha and Gamma and cloud Alpha (3 backups) and beta (0), the first pass gives Alpha
// with its cloud record and Gamma without one, the second adds beta, and sorting gives Alpha,
// beta, Gamma.
std::vector<ProjectEntry> unifiedProjects(const std::vector<fs::path>& localFolders,
                                          const std::vector<SyncedProjectInfo>& syncedProjects) {
  std::vector<ProjectEntry> entries;
  std::set<std::string> localNames;
  // Both sides are normalized, so an accented name stored composed in one place and decomposed in
  // the other still matches; case still counts.
  auto same = [](const std::string& a, const std::string& b) { return base::nfc(a) == base::nfc(b); };
  for (const auto& folder : localFolders) {
    ProjectEntry entry{folder.filename().string(), folder, std::nullopt};
    for (const auto& project : syncedProjects) {
      if (same(project.projectName, entry.name)) {
        entry.cloudInfo = project;
        break;
      }
    }
    localNames.insert(base::nfc(entry.name));
    entries.push_back(std::move(entry));
  }
  for (const auto& project : syncedProjects) {
    // A cloud project whose name matches a local folder is already represented by that folder's
    // entry, so it is not added again.
    if (!localNames.contains(base::nfc(project.projectName)))
      entries.push_back(ProjectEntry{project.projectName, std::nullopt, project});
  }
  UErrorCode status = U_ZERO_ERROR;
  // The POSIX locale's collation orders by code point; the person's comparison ignores case.
  icu::Locale locale = icu::Locale::getDefault();
  if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  // Without a usable collator the list is still sorted, by lower-cased text instead of the
  // locale's rules.
  if (U_SUCCESS(status) && collator) {
    collator->setStrength(icu::Collator::SECONDARY);  // case is ignored, accents are not
    std::ranges::stable_sort(entries, [&](const ProjectEntry& a, const ProjectEntry& b) {
      // Fresh for each comparison, because ICU calls do nothing when handed a status that already
      // holds a failure.
      UErrorCode compareStatus = U_ZERO_ERROR;
      return collator->compareUTF8(a.name, b.name, compareStatus) == UCOL_LESS;
    });
  } else {
    std::ranges::stable_sort(entries, [](const ProjectEntry& a, const ProjectEntry& b) {
      return base::lowercased(a.name) < base::lowercased(b.name);
    });
  }
  return entries;
}

// A cloud project with no backups counts in the total but not as backed up.
std::string backedUpCountText(const std::vector<ProjectEntry>& entries) {
  auto backedUp = std::ranges::count_if(entries, [](const ProjectEntry& e) { return e.isBackedUp(); });
  return std::to_string(backedUp) + " of " + std::to_string(entries.size()) + " backed up";
}

CloudBackupsCard CloudBackupsCard::of(const std::vector<SyncedProjectInfo>& syncedProjects) {
  CloudBackupsCard card;
  card.projectCount = syncedProjects.size();
  for (const auto& project : syncedProjects) card.backupCount += project.backupCount;
  return card;
}

}  // namespace quarnel::sync
