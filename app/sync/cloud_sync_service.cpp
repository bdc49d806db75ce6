/*
 * Moves project backups, run-data files and restores between the local disk and the cloud API,
 * reporting progress as a status per project name. A request normally starts on the main executor,
 * passes through onWorker to a blocking routine whose name ends in "Now", and comes back as posts
 * that change the published maps and call the completion. Backups wait in pendingSyncs_ until a
 * polling tick finds them due, while run data goes up after a short delay or in the periodic pass.
 * Queued timers are not withdrawn; generation and serial numbers let an outdated one recognise
 * itself and return. handleAuthChange(true) has to come first, because scheduling, refreshing and
 * the periodic pass do nothing while isEnabled is false.
 */
#include "app/sync/cloud_sync_service.hpp"

#include <atomic>
#include <set>

#include "app/environment/environment.hpp"
#include "base/data_roots.hpp"
#include "base/files.hpp"
#include "base/uuid.hpp"

namespace quarnel::sync {
namespace fs = std::filesystem;

namespace {

// The result is the key for statuses, pending backups, waiting data syncs and the stored state, so
// both spellings of a folder must agree: "/a/Demo" and "/a/Demo/" give "Demo".
std::string projectNameOf(const fs::path& project) {
  auto name = project.filename();
  if (name.empty()) name = project.parent_path().filename();  // a folder given with a trailing "/"
  return name.string();
}

// The file clock has its own epoch, so the time is converted to the system clock before it can be
// compared with lastSyncAt. A file that cannot be read, or that vanishes during a walk, gives no
// date instead of an exception.
std::optional<base::Date> modificationDate(const fs::path& path) {
  std::error_code error;
  auto written = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return std::chrono::time_point_cast<base::Date::duration>(std::chrono::file_clock::to_sys(written));
}

// The temporary folders of a backup or restore hold a snapshot of the user's project: they go
// without following a link below the temporary folder on the way there (a link inside is
// removed as a link).
void removeFolderQuietly(const fs::path& folder) {
  (void)base::removeInside(base::userTemporaryDirectory(), folder);
}

}  // namespace

// An exception_ptr can be inspected only by rethrowing it. A null pointer and an exception not
// derived from std::exception both end at the fixed text.
std::string errorDescription(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return caught.what();
  } catch (...) {
  }
  return "An unknown error occurred.";
}

std::shared_ptr<CloudSyncService> CloudSyncService::create(Dependencies dependencies) {
  // The constructor is private, which rules out std::make_shared. The object must be owned by a
  // shared_ptr, since weak() depends on it for every queued callback.
  return std::shared_ptr<CloudSyncService>(new CloudSyncService(std::move(dependencies)));
}

CloudSyncService::CloudSyncService(Dependencies dependencies) : d_(std::move(dependencies)) {
  // Checking once here lets the rest of the class dereference these pointers without testing them.
  if (!d_.mainExecutor || !d_.worker || !d_.clock || !d_.apiClient || !d_.archiver || !d_.storage)
    throw Error("CloudSyncService needs a main executor, a worker, a clock, an API client, an archiver and storage");
  if (!d_.userRoot) d_.userRoot = [] { return environment::userDataRoot(); };
}

// MARK: sign-in

void CloudSyncService::handleAuthChange(bool signedIn) {
  isEnabled.set(signedIn);
  // The worker may not read isEnabled, which belongs to the main executor, so refreshNow reads
  // this atomic copy. Both have to change together.
  enabledMirror_ = signedIn;
  if (signedIn) {
    // Queued work holds a weak pointer: a waiting timer does not keep the service alive, and finds
    // nothing to do once it is gone.
    d_.mainExecutor->post([weak = weak()] {
      if (auto self = weak.lock()) self->refreshSyncedProjects();
    });
    startPeriodicSyncTask();
    return;
  }
  // A new generation makes ticks already queued stale, and clearing the flag lets the next sign-in
  // start a fresh chain. With generation 1 waiting, sign-out moves to 2 and sign-in starts 3, so
  // the old tick returns instead of running a second chain.
  ++periodicGeneration_;
  periodicActive_ = false;
  ++syncGeneration_;
  syncTaskActive_ = false;
  // A delayed data sync looks its name up here before it starts, so clearing the map cancels those
  // still waiting.
  dataSyncTasks_.clear();
  syncedProjects.set({});
  projectStatuses.set({});
  // pendingSyncs stays: the next qualifying change after a sign-in picks the entries up.
}

// MARK: scheduling

void CloudSyncService::scheduleBackup(const fs::path& project) {
  if (!isEnabled.value()) return;
  const std::string name = projectNameOf(project);
  auto state = d_.storage->loadState(name);
  if (!state.autoSyncEnabled) return;
  const base::Date now = d_.clock->now();
  // With a last backup at 12:00:00, a change at 12:01:30 is 90 s later and schedules nothing; one
  // at 12:02:00 is accepted. A project without a recorded backup passes straight on.
  if (state.lastBackupAt && now - *state.lastBackupAt < CloudSyncTimings::minimumBackupAge) return;
  // Assigning replaces an earlier due time, so each accepted change restarts the wait: changes at
  // 0 s and 200 s lead to one backup due at 500 s.
  pendingSyncs_[name] = now + CloudSyncTimings::backupDelay;
  startPendingSyncTask();
}

void CloudSyncService::startPendingSyncTask() {
  // One polling chain serves all pending projects. The flag stays set until the map is empty or
  // the user signs out.
  if (syncTaskActive_) return;
  syncTaskActive_ = true;
  d_.mainExecutor->post([weak = weak(), generation = ++syncGeneration_] {
    if (auto self = weak.lock()) self->pendingSyncTick(generation);
  });
}

void CloudSyncService::pendingSyncTick(std::uint64_t generation) {
  // A stale tick must leave syncTaskActive_ alone, as the flag may already belong to a newer
  // chain.
  if (generation != syncGeneration_) return;  // cancelled at sign-out
  if (!isEnabled.value()) {
    syncTaskActive_ = false;
    return;
  }
  processPendingSyncs([weak = weak(), generation] {
    auto self = weak.lock();
    // The backups may have run for a long time, so a sign-out in between is checked for again
    // before the chain goes on.
    if (!self || generation != self->syncGeneration_) return;
    // Looked at after the pass, not before it, so that entries added while the worker was busy
    // keep the chain going.
    if (self->pendingSyncs_.empty()) {
      self->syncTaskActive_ = false;
      return;
    }
    // The poll counts from the end of the pass, so a backup starts at the first tick at or after
    // its due time: due at 300 s with ticks at 298 s and 303 s, it starts at 303 s.
    self->d_.mainExecutor->postAfter(CloudSyncTimings::pendingSyncPoll, [weak, generation] {
      if (auto again = weak.lock()) again->pendingSyncTick(generation);
    });
  });
}

void CloudSyncService::scheduleDataSync(const fs::path& project) {
  if (!isEnabled.value()) return;
  const std::string name = projectNameOf(project);
  // The serial is shared by all projects and not reset at sign-out, so an old timer cannot match a
  // later entry. Calls at 0 s and 3 s get serials 1 and 2: the timer at 5 s finds 2 and stops, the
  // one at 8 s uploads.
  const std::uint64_t serial = ++dataSyncSerial_;
  dataSyncTasks_[name] = serial;  // a newer call supersedes the one still waiting
  d_.mainExecutor->postAfter(CloudSyncTimings::dataSyncDelay, [weak = weak(), name, serial, project] {
    auto self = weak.lock();
    if (!self) return;
    auto task = self->dataSyncTasks_.find(name);
    if (task == self->dataSyncTasks_.end() || task->second != serial) return;
    self->syncProjectData(project, [](std::exception_ptr) {});  // shown as the project's status
  });
}

CloudSyncStatus CloudSyncService::status(const std::string& projectName) const {
  auto found = projectStatuses.value().find(projectName);
  return found == projectStatuses.value().end() ? CloudSyncStatus::idle() : found->second;
}

// MARK: the synced-project list

void CloudSyncService::refreshSyncedProjects(std::function<void()> done) {
  // While signed out, `done` runs before this method returns; otherwise it arrives later as a post
  // on main.
  if (!isEnabled.value()) {
    if (done) done();
    return;
  }
  // refreshNow queues its update of the lists before onWorker queues `done`. A failed listing is
  // swallowed there, so `done` means finished, not refreshed.
  onWorker([weak = weak()] {
    if (auto self = weak.lock()) self->refreshNow();
  }, [done = std::move(done)](std::exception_ptr) {
    if (done) done();
  });
}

void CloudSyncService::refreshNow() {
  if (!enabledMirror_) return;
  ProjectsListResponse listing;
  try {
    listing = d_.apiClient->listProjects();
  } catch (const std::exception&) {
    return;  // lists and statuses stay as they were
  }
  // The user may sign out while the request runs, hence the second check of isEnabled on main;
  // without it, the cleared lists would fill up again.
  d_.mainExecutor->post([weak = weak(), projects = std::move(listing.projects)]() mutable {
    auto self = weak.lock();
    if (!self || !self->isEnabled.value()) return;
    std::set<std::string> known;
    // The names must be collected before `projects` is moved into syncedProjects below. A status
    // survives if its project exists in the cloud or locally, so one not yet uploaded keeps its
    // status.
    for (const auto& project : projects) known.insert(project.projectName);
    for (auto& name : self->localProjectNames()) known.insert(std::move(name));
    self->syncedProjects.set(std::move(projects));
    auto statuses = self->projectStatuses.value();
    std::erase_if(statuses, [&](const auto& entry) { return !known.contains(entry.first); });
    self->projectStatuses.set(std::move(statuses));
  });
}

// MARK: plumbing

void CloudSyncService::postStatus(const std::string& name, CloudSyncStatus status) {
  // Worker flows call this, so the map is read, changed and set inside the post, where no other
  // thread touches it.
  d_.mainExecutor->post([weak = weak(), name, status = std::move(status)] {
    auto self = weak.lock();
    if (!self) return;
    auto statuses = self->projectStatuses.value();
    statuses[name] = status;
    self->projectStatuses.set(std::move(statuses));
  });
}

void CloudSyncService::onWorker(std::function<void()> work, Completion done) {
  // The task holds the main executor itself, not the service, so `done` is still delivered after
  // the service has been destroyed.
  d_.worker->post([main = d_.mainExecutor, work = std::move(work), done = std::move(done)] {
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      // Everything is caught so that no exception escapes into the worker; the pointer carries it
      // across to main.
      error = std::current_exception();
    }
    main->post([done, error] {
      if (done) done(error);
    });
  });
}

// MARK: folders

fs::path CloudSyncService::projectsFolder() const { return d_.userRoot() / "Projects"; }

std::optional<fs::path> CloudSyncService::localProjectURL(const std::string& projectName) const {
  fs::path folder = projectsFolder() / projectName;
  std::error_code error;
  // symlink_status looks at the link itself, so a link with a missing target still counts as
  // present. A failed query counts as absent.
  if (!fs::exists(fs::symlink_status(folder, error))) return std::nullopt;
  return folder;
}

std::vector<std::string> CloudSyncService::localProjectNames() const {
  std::vector<std::string> names;
  std::error_code error;
  // A missing Projects folder gives an empty list, and an error midway ends the walk with the
  // names found so far.
  for (fs::directory_iterator it(projectsFolder(), error), end; !error && it != end; it.increment(error)) {
    // A separate error code per entry keeps one unreadable item from ending the loop, which tests
    // `error`.
    std::error_code flag;
    if (it->is_directory(flag) && !flag) names.push_back(it->path().filename().string());
  }
  return names;
}

// MARK: the periodic pass

void CloudSyncService::startPeriodicSyncTask() {
  if (periodicActive_) return;
  periodicActive_ = true;
  d_.mainExecutor->postAfter(CloudSyncTimings::firstPeriodicPass, [weak = weak(), generation = ++periodicGeneration_] {
    if (auto self = weak.lock()) self->periodicTick(generation);
  });
}

void CloudSyncService::periodicTick(std::uint64_t generation) {
  if (generation != periodicGeneration_) return;
  runPeriodicSyncPass([weak = weak(), generation] {
    auto self = weak.lock();
    // A sign-out during the pass has changed the generation, and the chain ends here instead of
    // queueing another pass.
    if (!self || generation != self->periodicGeneration_) return;
    // The interval runs from the end of one pass to the start of the next.
    self->d_.mainExecutor->postAfter(CloudSyncTimings::periodicInterval, [weak, generation] {
      if (auto again = weak.lock()) again->periodicTick(generation);
    });
  });
}

void CloudSyncService::runPeriodicSyncPass(std::function<void()> done) {
  if (!isEnabled.value()) return done();
  // The entries are listed up front because the pass spans many posts and pauses; folders created
  // meanwhile wait for the next pass.
  auto entries = std::make_shared<std::vector<fs::path>>();
  std::error_code error;
  for (fs::directory_iterator it(projectsFolder(), error), end; !error && it != end; it.increment(error)) {
    entries->push_back(it->path());
  }
  if (error) return done();
  passStep(std::move(entries), 0, periodicGeneration_, std::move(done));
}

// Walks the list until a project needs syncing, starts that one and returns; its completion
// resumes at index + 1, so uploads do not overlap within a pass. With A unchanged and B and C
// changed, A is skipped at once, B is synced, and C follows 2 s after B ends.
void CloudSyncService::passStep(std::shared_ptr<std::vector<fs::path>> entries, std::size_t index,
                                std::uint64_t generation, std::function<void()> done) {
  for (; index < entries->size(); ++index) {
    const fs::path& folder = (*entries)[index];
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;
    const std::string name = folder.filename().string();
    if (name.starts_with(".")) continue;
    if (!hasChangesSinceLastSync(name, folder)) continue;
    // The error is ignored on purpose of the pass: the project's status already shows it, and the
    // remaining projects still get their turn.
    syncProjectData(folder, [weak = weak(), entries, index, generation, done](std::exception_ptr) {
      auto self = weak.lock();
      if (!self) return;
      // A pass cut short by a sign-out goes on without its pauses.
      auto pause = generation == self->periodicGeneration_ ? base::Executor::Duration(CloudSyncTimings::spacingWithinPass)
                                                           : base::Executor::Duration::zero();
      self->d_.mainExecutor->postAfter(pause, [weak, entries, index, generation, done] {
        if (auto again = weak.lock()) again->passStep(entries, index + 1, generation, done);
      });
    });
    return;
  }
  done();
}

bool CloudSyncService::hasChangesSinceLastSync(const std::string& projectName, const fs::path& project) const {
  auto state = d_.storage->loadState(projectName);
  if (!state.lastSyncAt) return true;
  // Only these two folders decide. metadata.json is uploaded along with them, but a change to it
  // alone does not count here. A missing folder has no date and is passed over.
  for (const char* folder : {"History", "Costs"}) {
    auto latest = latestModificationDate(project / folder);
    if (latest && *latest > *state.lastSyncAt) return true;
  }
  return false;
}

std::optional<base::Date> CloudSyncService::latestModificationDate(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return std::nullopt;
  // Starting with the folder's own time gives an empty folder a date and also notices entries
  // removed directly from it, which leave no file behind to compare.
  std::optional<base::Date> latest = modificationDate(folder);
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    auto date = modificationDate(it->path());
    if (date && (!latest || *date > *latest)) latest = date;
  }
  return latest;
}

// MARK: run data

void CloudSyncService::syncProjectData(const fs::path& project, Completion done) {
  onWorker([weak = weak(), project] {
    if (auto self = weak.lock()) self->syncProjectDataNow(project);
  }, std::move(done));
}

void CloudSyncService::syncProjectDataNow(const fs::path& project) {
  const std::string name = projectNameOf(project);
  auto upload = [&](const std::string& filename, const std::string& bytes) {
    postStatus(name, CloudSyncStatus::uploading(filename));
    // Each file gets its own upload address, requested just before use.
    auto address = d_.apiClient->requestUploadUrl(name, "sync", filename);
    d_.apiClient->uploadData(bytes, address.uploadUrl, "application/json");
  };
  try {
    postStatus(name, CloudSyncStatus::syncing(0));
    // No merged data means there is nothing to upload, and the flow moves on to the next step
    // without an error.
    if (auto history = d_.archiver->mergedHistoryData(project)) upload("history.json", *history);
    postStatus(name, CloudSyncStatus::syncing(0.33));
    if (auto costs = d_.archiver->mergedCostsData(project)) upload("costs.json", *costs);
    postStatus(name, CloudSyncStatus::syncing(0.66));
    if (fs::exists(project / "metadata.json")) {
      auto bytes = base::readFile(project / "metadata.json");
      // A missing metadata.json is skipped above, but one that exists and cannot be read fails the
      // whole sync.
      if (!bytes) throw base::FileError("Could not read " + (project / "metadata.json").string());
      upload("metadata.json", *bytes);
    }
    // Written after the last upload, so a failure at costs.json leaves the old lastSyncAt in place
    // and the next periodic pass still sees the changes and sends all files again.
    d_.storage->updateState(name, [now = d_.clock->now()](LocalSyncState& state) { state.lastSyncAt = now; });
    postStatus(name, CloudSyncStatus::completed(d_.clock->now()));
  } catch (...) {
    postStatus(name, CloudSyncStatus::failed(errorDescription(std::current_exception())));
    // Rethrown so that onWorker hands the error to the completion; the status alone would not
    // reach the caller.
    throw;
  }
  refreshNow();
}

// MARK: backups

CloudSyncService::BackupSnapshot CloudSyncService::snapshotForBackup(const fs::path& project) const {
  // The random name keeps simultaneous backups apart, even of the same project. The zip is later
  // written beside .snapshot, not inside it, so it does not become part of what is being archived.
  BackupSnapshot taken{project, base::userTemporaryDirectory() / ("quarnel-backup-" + base::Uuid::random().string()), {}, {}};
  taken.snapshot = taken.folder / ".snapshot";
  try {
    d_.archiver->takeSnapshot(project, taken.snapshot);
  } catch (...) {
    // Stored, not thrown, because the caller is still on the main executor; processPendingSyncs
    // can go on to snapshot the other due projects.
    taken.error = std::current_exception();
  }
  return taken;
}

void CloudSyncService::backupProject(const fs::path& project, Completion done) {
  // The capture is evaluated here, before the post. Calling snapshotForBackup inside the lambda
  // instead would copy the project on the worker, while saves may be running.
  onWorker([weak = weak(), taken = snapshotForBackup(project)] {
    if (auto self = weak.lock()) {
      self->backupProjectNow(taken);
    } else {
      // Nobody else knows this folder once the service is gone, so the task removes the copy
      // itself.
      removeFolderQuietly(taken.folder);
    }
  }, std::move(done));
}

void CloudSyncService::backupProjectNow(const BackupSnapshot& taken) {
  const std::string name = projectNameOf(taken.project);
  bool keepFolder = false;
  try {
    postStatus(name, CloudSyncStatus::syncing(0));
    postStatus(name, CloudSyncStatus::syncing(0.1));
    // After a failed snapshot the copy may be partial or absent, so the counts come from the
    // project itself.
    auto [tests, suites] = d_.archiver->countTestsAndSuites(taken.error ? taken.project : taken.snapshot);
    // One text names both the requested upload and the local zip, so the clock is read once for
    // the two.
    const std::string timeText = backupTimeText(d_.clock->now());
    postStatus(name, CloudSyncStatus::syncing(0.3));
    auto address = d_.apiClient->requestUploadUrl(name, "backup", timeText, tests, suites);
    postStatus(name, CloudSyncStatus::syncing(0.5));
    const fs::path archive = taken.folder / (timeText + ".zip");
    try {
      // Raising the stored error here sends a failed snapshot through the same cleanup as a failed
      // zip.
      if (taken.error) std::rethrow_exception(taken.error);
      d_.archiver->archiveSnapshot(taken.snapshot, archive);
    } catch (...) {
      // An archive that cannot be made leaves its folder as the archiver left it; only the
      // copy of the project taken for it goes.
      removeFolderQuietly(taken.snapshot);
      keepFolder = true;
      throw;
    }
    // The uncompressed copy is no longer needed once the zip exists, so its disk space is freed
    // before the upload.
    removeFolderQuietly(taken.snapshot);
    postStatus(name, CloudSyncStatus::uploading(archive.filename().string()));
    d_.apiClient->uploadArchive(archive, address.uploadUrl, "application/zip");
    removeFolderQuietly(taken.folder);
    // Recorded after the upload has succeeded. This time starts the 120 s during which
    // scheduleBackup ignores changes; a failed backup does not start it.
    d_.storage->updateState(name, [now = d_.clock->now()](LocalSyncState& state) { state.lastBackupAt = now; });
    postStatus(name, CloudSyncStatus::completed(d_.clock->now()));
  } catch (...) {
    // Any other failure leaves nothing of the backup in the temporary folder.
    if (!keepFolder) removeFolderQuietly(taken.folder);
    postStatus(name, CloudSyncStatus::failed(errorDescription(std::current_exception())));
    throw;
  }
  refreshNow();
}

void CloudSyncService::processPendingSyncs(std::function<void()> done) {
  // One reading of the clock applies to all entries, so the time spent on snapshots does not make
  // further ones due midway.
  const base::Date now = d_.clock->now();
  std::vector<BackupSnapshot> work;
  for (auto it = pendingSyncs_.begin(); it != pendingSyncs_.end();) {
    if (now < it->second) {
      ++it;
      continue;
    }
    // A project deleted or renamed since it was scheduled has no folder here; its entry is dropped
    // without a backup.
    if (auto folder = localProjectURL(it->first)) work.push_back(snapshotForBackup(*folder));
    // Erased before the upload begins, so a change scheduled meanwhile creates a new entry that
    // this pass cannot remove. It also means a failed backup waits for another change.
    it = pendingSyncs_.erase(it);
  }
  if (work.empty()) return done();
  // One after another in one task; a failure shows as that project's status only.
  onWorker([weak = weak(), work = std::move(work)] {
    // Locked once for the whole batch: the service then stays alive until the last backup ends, or
    // each snapshot folder is just removed.
    auto self = weak.lock();
    for (const auto& taken : work) {
      if (!self) {
        removeFolderQuietly(taken.folder);
        continue;
      }
      try {
        self->backupProjectNow(taken);
      } catch (const std::exception&) {
      }
    }
  }, [done = std::move(done)](std::exception_ptr) { done(); });
}

// MARK: restore and management

void CloudSyncService::restoreBackup(const std::string& projectName, const BackupInfo& backup,
                                     const fs::path& project, bool merge, Completion done) {
  onWorker([weak = weak(), projectName, backup, project, merge] {
    if (auto self = weak.lock()) self->restoreBackupNow(projectName, backup, project, merge);
  }, std::move(done));
}

void CloudSyncService::restoreBackupNow(const std::string& name, const BackupInfo& backup, const fs::path& project,
                                        bool merge) {
  // Stays empty until the download address has been obtained, which tells the catch block whether
  // there is a folder to remove.
  std::optional<fs::path> folder;
  try {
    postStatus(name, CloudSyncStatus::downloading(backup.filename));
    auto address = d_.apiClient->requestDownloadUrl(name, "backup", backup.filename);
    folder = base::userTemporaryDirectory() / ("quarnel-restore-" + base::Uuid::random().string());
    // Only the last part of the name is used, so the archive lands directly in the temporary
    // folder: "x/y.zip" becomes "y.zip".
    const fs::path archive = *folder / fs::path(backup.filename).filename();
    d_.apiClient->downloadData(address.downloadUrl, archive);
    postStatus(name, CloudSyncStatus::syncing(0.5));
    d_.archiver->restoreBackup(archive, project, merge);
    removeFolderQuietly(*folder);
    postStatus(name, CloudSyncStatus::completed(d_.clock->now()));
  } catch (...) {
    // The downloaded archive is of no use after a failure either.
    if (folder) removeFolderQuietly(*folder);
    postStatus(name, CloudSyncStatus::failed(errorDescription(std::current_exception())));
    throw;
  }
}

void CloudSyncService::restoreLatestBackup(const std::string& projectName, const fs::path& project, Completion done) {
  onWorker([weak = weak(), projectName, project] {
    auto self = weak.lock();
    if (!self) return;
    self->postStatus(projectName, CloudSyncStatus::syncing(0.0));
    BackupsListResponse listing;
    try {
      listing = self->d_.apiClient->listBackups(projectName);
      // Thrown inside the try so that an empty list takes the same path as a failed request: a
      // failed status, then the error to `done`.
      if (listing.backups.empty()) {
        throw CloudSyncAPIError::httpError(404, "No backups available for '" + projectName +
                                                    "'. Only sync data exists, which does not include tests.");
      }
    } catch (...) {
      self->postStatus(projectName, CloudSyncStatus::failed(errorDescription(std::current_exception())));
      throw;
    }
    // Kept outside the try because restoreBackupNow posts its own failed status. The first entry
    // is taken without sorting, so the choice rests on the order of the listing.
    self->restoreBackupNow(projectName, listing.backups.front(), project, false);
  }, std::move(done));
}

void CloudSyncService::listBackups(const std::string& projectName,
                                   std::function<void(std::exception_ptr, BackupsListResponse)> done) {
  // Completion carries an error and no value, so worker and main share this object; the worker
  // writes it before `done` is posted. After an error the caller gets the default, empty response.
  // `done` must not be empty, as it is called unchecked.
  auto result = std::make_shared<BackupsListResponse>();
  onWorker([client = d_.apiClient, projectName, result] { *result = client->listBackups(projectName); },
           [result, done = std::move(done)](std::exception_ptr error) { done(error, std::move(*result)); });
}

void CloudSyncService::deleteBackup(const std::string& projectName, const std::string& filename, Completion done) {
  // Needs the API client alone. No status is posted and syncedProjects is not refreshed, so a
  // caller that shows the list has to ask for it again.
  onWorker([client = d_.apiClient, projectName, filename] { client->deleteBackup(projectName, filename); },
           std::move(done));
}

}  // namespace quarnel::sync
