/*
 * Opens, creates, saves, reloads and deletes one window's project, publishing it through
 * observables and handing the same tests to the editor. A load is a chain around one LoadTask:
 * runLoad reads the record on the main executor, readTestFolders reads the test folders on worker
 * threads, and applyLoad, back on the main executor, sorts and publishes them; once begun, a load
 * leaves through finishLoad. Saved-file events and activations go through scheduleRemoteReload,
 * which waits for quiet and an idle user before it requests a load. Loads find folders by name in
 * availableProjects, so refreshAvailableProjects has to run first.
 */
#include "app/projects/project_manager_view_model.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "app/environment/step_count.hpp"
#include "app/instances/multi_instance_trace.hpp"
#include "app/instances/project_presence_registry.hpp"
#include "app/model/schema_compatibility.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/projects/internal/file_url.hpp"
#include "app/projects/local_project_deletion.hpp"
#include "app/projects/project_file_manager.hpp"
#include "base/error.hpp"
#include "base/files.hpp"

namespace quarnel::projects {
namespace fs = std::filesystem;
using environment::AnalyticsEvent;

namespace {

// Entry paths in listing order; nothing when the folder cannot be listed.
std::optional<std::vector<fs::path>> listEntries(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  // A missing folder gives no value, while an empty one gives an empty list; callers treat the
  // first as a failure and the second as a folder without a record.
  if (error) return std::nullopt;
  std::vector<fs::path> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::nullopt;
    entries.push_back(it->path());
  }
  return entries;
}

// Matches by the end of the file name, so a prefixed record file is found too, whereas saves write
// to exactly kRecordFileName. With several matches the listing order decides.
std::optional<fs::path> firstRecordFile(const std::vector<fs::path>& entries) {
  for (const auto& entry : entries) {
    if (entry.filename().string().ends_with(Project::kRecordFileName)) return entry;
  }
  return std::nullopt;
}

// A file that cannot be read and one that cannot be decoded give the same empty result; callers
// need not tell them apart.
std::optional<Project> readRecord(const fs::path& file) {
  auto bytes = base::readFile(file);
  if (!bytes) return std::nullopt;
  try {
    return Project::decode(*bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// The state of one load, shared by the main executor, the reader thread and its workers. Past the
// start of the reader, the workers touch only `cancelled`, which is why that field alone is
// atomic; the rest belongs to the main executor.
struct ProjectManagerViewModel::LoadTask {
  std::string name;
  std::shared_ptr<ProjectEditor> editor;
  bool interactive = false;
  std::function<void()> done;
  std::atomic<bool> cancelled{false};
  // Set when the overlay ends, so a delayed overlay that falls due later stays hidden.
  std::shared_ptr<bool> overlayEnded = std::make_shared<bool>(false);
  // Guards finishLoad, so that `done` runs at most once and the task leaves runningLoads_ once.
  bool ended = false;

  fs::path projectFolder;
  // The folder the editor showed when the load began, in standardized form; empty when it had no
  // project. It decides whether a running authoring session stops and whether run state is carried
  // over.
  std::optional<std::string> previousFolder;
  // Copies of the pointers, not of the tests: carryOverRunState reads their run state as it stands
  // when the load is applied, including what changed while the folders were being read.
  std::vector<model::TestPtr> testsOnScreen;
  std::optional<Project> record;
  // False when the stored path differs from the folder the record was found in, for example after
  // the folder was moved; applyLoad then writes the record back with the new path.
  bool recordPathWasCurrent = true;
  // Must be joined before the task is destroyed, since destroying a joinable std::thread ends the
  // process. applyLoad does it, or the model's destructor.
  std::thread reader;
};

// Two steps, because start() uses weak_from_this(), which gives an empty pointer until a
// shared_ptr owns the object; called from the constructor, the handlers would never reach the
// model.
std::shared_ptr<ProjectManagerViewModel> ProjectManagerViewModel::create(ProjectManagerServices services) {
  std::shared_ptr<ProjectManagerViewModel> model(new ProjectManagerViewModel(std::move(services)));
  model->start();
  return model;
}

// `agentImporter` is declared before `services_` and so is initialized first, reading its pointer
// before `services` is moved from. Keep that order of declaration.
ProjectManagerViewModel::ProjectManagerViewModel(ProjectManagerServices services)
    : agentImporter(services.agentImporter), services_(std::move(services)) {
  if (!services_.readTestFolder) services_.readTestFolder = loadTestFolder;
  if (!services_.files) throw Error("ProjectManagerViewModel needs a project file manager");
  if (!services_.observeDidBecomeActive)
    throw Error("ProjectManagerViewModel needs the application's activations (observeDidBecomeActive)");
  if (!services_.schemaCompatibility) throw Error("ProjectManagerViewModel needs the too-new notice centre");
  if (!services_.authoring) throw Error("ProjectManagerViewModel needs the authoring sessions");
}

void ProjectManagerViewModel::start() {
  std::weak_ptr<ProjectManagerViewModel> weak = weak_from_this();
  base::Executor* main = services_.mainExecutor;
  if (services_.bus) {
    projectSavedFileBusToken_ = services_.bus->subscribe(
        instances::CrossProcessBusTopicGroup::project, [weak, main](const instances::CrossProcessBusEvent& event) {
          // The event is copied and posted, so the model is locked and used on the main executor
          // whichever thread the bus calls from. The weak pointer keeps the subscription from
          // prolonging the model's life.
          main->post([weak, event] {
            auto model = weak.lock();
            if (!model) return;
            if (event.type == instances::CrossProcessBusEvent::Type::projectPresenceChanged) {
              model->handleRemoteProjectPresenceChanged(event.projectId);
            } else if (event.type == instances::CrossProcessBusEvent::Type::projectSavedFile) {
              model->handleRemoteSavedFile(event.projectId, event.relativePath);
            }
          });
        });
  }
  didBecomeActiveObserver_ = services_.observeDidBecomeActive([weak] {
    if (auto model = weak.lock()) model->handleDidBecomeActive();
  });
}

ProjectManagerViewModel::~ProjectManagerViewModel() {
  if (services_.bus && projectSavedFileBusToken_) services_.bus->unsubscribe(projectSavedFileBusToken_);
  for (auto& task : runningLoads_) {
    // Cancelling first shortens the join: workers take no further folder, and the wait is only for
    // the folders being read at that moment. Result closures still queued find the weak pointer
    // expired and do nothing.
    task->cancelled = true;
    if (task->reader.joinable()) task->reader.join();
  }
}

// MARK: list, create, close

void ProjectManagerViewModel::refreshAvailableProjects() {
  auto entries = listEntries(services_.files->projectsRoot());
  // When the root cannot be listed, the previous list stays published instead of an empty one.
  if (!entries) return;
  std::map<std::string, fs::path> found;
  for (const auto& entry : *entries) {
    std::error_code error;
    if (!fs::is_directory(entry, error)) continue;
    auto inside = listEntries(entry);
    // `continue` passes over entries that are no projects (plain files, folders without a record),
    // while `break` ends the listing at a project that cannot be read. What was found before it is
    // still published below.
    if (!inside) break;
    auto recordFile = firstRecordFile(*inside);
    if (!recordFile) continue;
    auto record = readRecord(*recordFile);
    if (!record) break;
    // Keyed by the name stored in the record, not by the folder's name. When two folders hold
    // records of the same name, the one listed later wins.
    found[record->name] = entry;
  }
  availableProjects.set(std::move(found));
}

void ProjectManagerViewModel::createProject(const std::string& name, ProjectEditor& editor) {
  // The name becomes one folder below the projects root; one that would name the root itself,
  // its parent or a deeper or absolute path is refused like a folder that cannot be created.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return;
  }
  fs::path folder = services_.files->projectsRoot() / name;
  try {
    // The folder comes first: when it fails, the method returns with the authoring session, the
    // open project and the editor untouched.
    services_.files->createDirectory(folder);
  } catch (const std::exception&) {
    return;
  }
  // The new project takes the open one's place: a session authoring that one stops, as when
  // another project is opened.
  services_.authoring->stopRunningSession();
  Project created{base::Uuid::random(), name, folder, {}};
  project.set(created);
  // With no tests nothing is written to disk here; the call publishes the project and schedules
  // the cloud backup and the agent context write.
  saveTests({}, created);
  editor.currentProject = created;
  editor.tests.clear();
  editor.refreshVisualMemoryFlag();
  // Writes whatever `project` holds, so it has to come after the new project was published.
  // availableProjects is not updated here; the new name appears with the next
  // refreshAvailableProjects.
  saveProjectMetadata();
  // No settings are applied: the window keeps the platform it had until a project is opened.
  if (services_.track) services_.track(AnalyticsEvent::projectCreated, std::nullopt);
  if (services_.presence) services_.presence->registerProject(folder, projectPresenceWindowSessionId_);
  refreshOtherWindows();
}

void ProjectManagerViewModel::saveProjectMetadata() {
  const auto& open = project.value();
  if (!open) return;
  try {
    services_.files->saveData(open->encoded(), open->path / Project::kRecordFileName);
  } catch (const std::exception&) {
    // Ignored: the record is rewritten with the next save or load of the project.
  }
}

void ProjectManagerViewModel::closeProject(ProjectEditor& editor) {
  services_.authoring->stopRunningSession();
  if (services_.presence) services_.presence->clear();
  otherWindowsWithSameProjectOpenCount.set(0);
  project.set(std::nullopt);
  availableProjects.set({});
  iosProjectPaths.clear();
  editor.currentProject.reset();
  editor.tests.clear();
  // The filter and everyone else watching the list learn that the closed project's tests went.
  editor.refreshVisualMemoryFlag();
}

void ProjectManagerViewModel::clearProjectPresenceForWindowTeardown() {
  if (services_.presence) services_.presence->clear();
  otherWindowsWithSameProjectOpenCount.set(0);
}

// Three independent signs of activity, one being enough. The authoring count covers the sessions
// of the whole process, not just those on this window's project. Deletion is refused and a remote
// reload postponed while this is true.
bool ProjectManagerViewModel::isUserBusyPlaying(const ProjectEditor& editor) const {
  if (editor.isQueuedRunActive) return true;
  if (editor.currentRunningTest) return true;
  return services_.authoring->activeSessionCount() > 0;
}

// MARK: loading

void ProjectManagerViewModel::requestProjectLoad(const std::string& name, const std::shared_ptr<ProjectEditor>& editor,
                                                 bool interactive) {
  startTrackedLoad(name, editor, interactive, nullptr);
}

void ProjectManagerViewModel::loadProject(const std::string& name, const std::shared_ptr<ProjectEditor>& editor,
                                          bool interactive, std::function<void()> done) {
  startTrackedLoad(name, editor, interactive, std::move(done));
}

void ProjectManagerViewModel::startTrackedLoad(const std::string& name, const std::shared_ptr<ProjectEditor>& editor,
                                               bool interactive, std::function<void()> done) {
  // The earlier load is only flagged here. If it has begun, it ends when applyLoad sees the flag;
  // if not, its posted closure does. With A, B and C requested in one turn of the executor, A and
  // B just call their `done` and C alone reads the disk.
  if (inFlightLoadTask_) inFlightLoadTask_->cancelled = true;
  auto task = std::make_shared<LoadTask>();
  task->name = name;
  task->editor = editor;
  task->interactive = interactive;
  task->done = std::move(done);
  inFlightLoadTask_ = task;
  std::weak_ptr<ProjectManagerViewModel> weak = weak_from_this();
  services_.mainExecutor->post([weak, task] {
    auto model = weak.lock();
    if (!model) return;
    if (task->cancelled) {
      // Replaced before it began: nothing was shown, so there is nothing to undo.
      task->ended = true;
      if (task->done) task->done();
      return;
    }
    model->runningLoads_.push_back(task);
    model->runLoad(task);
  });
}

void ProjectManagerViewModel::performProjectLoad(const std::string& name, const std::shared_ptr<ProjectEditor>& editor,
                                                 bool interactive, std::function<void()> done) {
  auto task = std::make_shared<LoadTask>();
  task->name = name;
  task->editor = editor;
  task->interactive = interactive;
  task->done = std::move(done);
  // Not stored in inFlightLoadTask_, so later requests do not cancel it, but still listed among
  // the running loads so that the destructor can cancel and join it.
  runningLoads_.push_back(task);
  runLoad(task);
}

void ProjectManagerViewModel::runLoad(const std::shared_ptr<LoadTask>& task) {
  const std::string& name = task->name;
  const auto& editor = task->editor;
  bool interactive = task->interactive;
  // Remembered weakly for performRemoteReload, which has no editor passed to it.
  attachedEditor_ = editor;
  if (editor->currentProject) task->previousFolder = internal::standardizedPath(editor->currentProject->path);
  task->testsOnScreen = editor->tests;

  auto listed = availableProjects.value().find(name);
  // An unlisted name ends the load before any overlay is shown or the authoring session stopped.
  if (listed == availableProjects.value().end()) return finishLoad(*task);
  task->projectFolder = listed->second;
  // Reloading the same folder leaves a running authoring session alone; only a change to another
  // folder stops it.
  if (task->previousFolder && *task->previousFolder != internal::standardizedPath(task->projectFolder)) {
    services_.authoring->stopRunningSession();
  }

  if (interactive) {
    isLoadingProject.set(true);
    loadingProjectName.set(name);
  } else {
    std::weak_ptr<ProjectManagerViewModel> weak = weak_from_this();
    // A quiet load shows the overlay only if it is still going after 1500 ms: one that takes 400
    // ms never shows it, one that takes 2 s shows it for the last half second. The closure holds
    // just the shared flag, so it does not keep the finished task and its tests alive.
    services_.mainExecutor->postAfter(kNonInteractiveOverlayDelay, [weak, overlayEnded = task->overlayEnded, name] {
      auto model = weak.lock();
      if (!model || *overlayEnded) return;
      model->loadingProjectName.set(name);
      model->isLoadingProject.set(true);
    });
  }

  auto entries = listEntries(task->projectFolder);
  if (!entries) return failLoad(*task);
  auto recordFile = firstRecordFile(*entries);
  // A folder without a record ends the load without an error report, unlike a record that cannot
  // be read.
  if (!recordFile) {
    endOverlay(*task);
    return finishLoad(*task);
  }
  task->record = readRecord(*recordFile);
  if (!task->record) return failLoad(*task);
  // Compared before the next statement overwrites the stored path. A record saying /old/Demo but
  // found in /new/Demo gives false here, is opened as /new/Demo, and is rewritten once the load is
  // applied.
  task->recordPathWasCurrent =
      internal::folderURLString(task->record->path) == internal::folderURLString(task->projectFolder);
  task->record->path = task->projectFolder;

  // What saves killed half-way left goes before the folders are read.
  ProjectFileManager::sweepInterruptedReplacements(task->projectFolder);
  // Listed again because the sweep may have changed the folder since the first listing.
  auto again = listEntries(task->projectFolder);
  if (!again) return failLoad(*task);
  std::vector<fs::path> testFolders;
  for (const auto& entry : *again) {
    // The prefix alone decides; whether the entry is a readable test folder is left to
    // readTestFolder.
    if (entry.filename().string().starts_with("test_")) testFolders.push_back(entry);
  }
  readTestFolders(task, std::move(testFolders));
}

void ProjectManagerViewModel::readTestFolders(const std::shared_ptr<LoadTask>& task, std::vector<fs::path> folders) {
  unsigned processors = services_.activeProcessorCount ? services_.activeProcessorCount() : std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is unknown, which the clamp turns into one
  // reader; 12 processors give 8. The reader function is therefore called from up to eight threads
  // at once, and a replacement for it must allow that.
  std::size_t width = std::clamp<unsigned>(processors, 1, 8);
  std::weak_ptr<ProjectManagerViewModel> weak = weak_from_this();
  auto reader = services_.readTestFolder;
  base::Executor* main = services_.mainExecutor;
  // The thread works on copies of the reader and the executor pointer and never touches the model,
  // which may be going away on the main executor.
  task->reader = std::thread([weak, task, folders = std::move(folders), width, reader, main] {
    std::mutex mutex;
    std::size_t next = 0;
    std::vector<TestLoadOutcome> outcomes;
    auto work = [&] {
      for (;;) {
        fs::path folder;
        {
          std::lock_guard lock(mutex);
          // Cancellation is checked between folders, so a read already begun is completed.
          if (task->cancelled || next == folders.size()) return;
          folder = folders[next++];
        }
        // Runs without the lock; holding it here would make the workers read one after another.
        auto outcome = reader(folder);
        std::lock_guard lock(mutex);
        outcomes.push_back(std::move(outcome));
      }
    };
    // Each worker takes the next folder as soon as it finished one, so the group refills
    // as folders finish rather than in fixed batches.
    std::vector<std::thread> workers;
    // Counts from 1 because the reader thread is itself a worker: 3 folders with a width of 8
    // start two more threads. With no folders none starts, work() returns at once and an empty
    // result is posted.
    for (std::size_t i = 1; i < std::min(width, folders.size()); ++i) workers.emplace_back(work);
    work();
    for (auto& worker : workers) worker.join();
    // Posted for a cancelled load too, because applyLoad is where the reader is joined and `done`
    // gets called.
    main->post([weak, task, outcomes = std::move(outcomes)]() mutable {
      if (auto model = weak.lock()) model->applyLoad(task, std::move(outcomes));
    });
  });
}

void ProjectManagerViewModel::applyLoad(const std::shared_ptr<LoadTask>& task, std::vector<TestLoadOutcome> outcomes) {
  // Needed on the cancelled path as well, as finishLoad may drop one of the last references to the
  // task. The wait is short: posting the result was the thread's last step.
  if (task->reader.joinable()) task->reader.join();
  if (task->cancelled) {
    endOverlay(*task);
    return finishLoad(*task);
  }
  std::vector<model::TestPtr> tests;
  for (auto& outcome : outcomes) {
    if (outcome.test) {
      tests.push_back(std::move(outcome.test));
    } else if (outcome.tooNewError) {
      // A test from a newer build is reported and left out, and the rest of the project still
      // opens. An outcome with neither a test nor this error adds nothing.
      services_.schemaCompatibility->report(*outcome.tooNewError);
    }
  }
  // Outcomes arrive in the order the reads finished, so the sort restores the user's order. Tests
  // with equal indexes keep their order of arrival, which can differ from one load to the next.
  std::stable_sort(tests.begin(), tests.end(),
                   [](const model::TestPtr& a, const model::TestPtr& b) { return a->index() < b->index(); });
  // Only a reload of the folder already shown keeps run results. The loaded tests are new objects,
  // so without this a reload would wipe the statuses on screen.
  if (task->previousFolder && *task->previousFolder == internal::standardizedPath(task->projectFolder)) {
    carryOverRunState(task->testsOnScreen, tests);
  }
  Project& record = *task->record;
  // The record, the editor and the published project hold the same test objects, so a change to a
  // test made through one is seen through the others.
  record.tests = tests;
  task->editor->currentProject = record;
  task->editor->tests = tests;
  task->editor->refreshVisualMemoryFlag();
  project.set(record);
  // Quiet reloads skip this, so another window's save does not switch the active platform. It
  // comes before the tracking below, which asks for the platform that the settings may just have
  // changed.
  if (task->interactive && services_.loadProjectSettings) services_.loadProjectSettings(task->projectFolder);
  // Comes after project.set, since the published project is what gets written.
  if (!task->recordPathWasCurrent) saveProjectMetadata();
  if (services_.track) {
    std::int64_t steps = 0;
    for (const auto& test : tests) steps += environment::totalStepCount(*test);
    bool android = services_.currentPlatformIsAndroid && services_.currentPlatformIsAndroid();
    services_.track(AnalyticsEvent::projectLoaded,
                    environment::AnalyticsProperties{{"test_count", static_cast<std::int64_t>(tests.size())},
                                                     {"step_count", steps},
                                                     {"target_platform", std::string(android ? "Android" : "iOS")}});
  }
  if (services_.presence) services_.presence->registerProject(record.path, projectPresenceWindowSessionId_);
  refreshOtherWindows();
  endOverlay(*task);
  finishLoad(*task);
}

void ProjectManagerViewModel::endOverlay(LoadTask& task) {
  *task.overlayEnded = true;
  isLoadingProject.set(false);
  loadingProjectName.set(std::nullopt);
}

// The open project and the editor's tests stay as they were, because applyLoad is what replaces
// them.
void ProjectManagerViewModel::failLoad(LoadTask& task) {
  if (services_.trackError) services_.trackError("project_load", "decode_failed");
  endOverlay(task);
  finishLoad(task);
}

void ProjectManagerViewModel::finishLoad(LoadTask& task) {
  if (task.ended) return;
  task.ended = true;
  // Removed before `done` runs, so `done` may start another load. The callers hold their own
  // shared pointer to the task, which keeps the reference valid after the erase.
  std::erase_if(runningLoads_, [&task](const std::shared_ptr<LoadTask>& running) { return running.get() == &task; });
  if (task.done) task.done();
}

// MARK: saving and deleting tests

void ProjectManagerViewModel::scheduleCloudBackup() {
  if (services_.scheduleCloudBackup && project.value()) services_.scheduleCloudBackup(project.value()->path);
}

// Publishes `owner`, not the project open at the moment, so passing an outdated copy puts that
// copy in its place. Folders of tests missing from the list are not removed, and the record file
// is not written.
std::optional<std::string> ProjectManagerViewModel::saveTests(const std::vector<model::TestPtr>& tests,
                                                              const Project& owner) {
  std::optional<std::string> failure;
  for (const auto& test : tests) {
    try {
      writeTestFolder(*test, owner.path, *services_.files);
    } catch (const TestSaveError& error) {
      // One failure does not stop the others: if B and C of A, B and C fail, A is written and B's
      // description returned. An exception of another type leaves the method before the project is
      // published.
      if (!failure) failure = error.description();
    }
  }
  Project updated = owner;
  updated.tests = tests;
  project.set(std::move(updated));
  scheduleCloudBackup();
  if (services_.scheduleAgentContextWrite) services_.scheduleAgentContextWrite();
  return failure;
}

// Changes the published list and schedules a backup, but writes no test folder; the editor's own
// list is not touched.
void ProjectManagerViewModel::setTests(const std::vector<model::TestPtr>& tests) {
  if (!project.value()) return;
  Project updated = *project.value();
  updated.tests = tests;
  project.set(std::move(updated));
  scheduleCloudBackup();
}

void ProjectManagerViewModel::deleteTest(const model::Test& test) {
  if (!project.value()) return;
  Project updated = *project.value();
  fs::path folder = testFolderURL(updated.path, test.id());
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is gone still counts as present
  // and is removed. A test without a folder skips the removal and just leaves the list.
  if (fs::symlink_status(folder, error).type() != fs::file_type::not_found) {
    try {
      services_.files->removeItem(folder);
    } catch (const std::exception&) {
      // The test stays in the project while its folder is still there; otherwise it would come
      // back with the next load.
      return;
    }
  }
  auto match = std::find_if(updated.tests.begin(), updated.tests.end(),
                            [&test](const model::TestPtr& candidate) { return candidate->id() == test.id(); });
  if (match != updated.tests.end()) updated.tests.erase(match);
  project.set(std::move(updated));
  scheduleCloudBackup();
  saveProjectMetadata();
}

// MARK: deleting the project

void ProjectManagerViewModel::deleteProject(const std::string& confirmation, ProjectEditor& editor) {
  using Kind = LocalProjectDeletionError::Kind;
  if (!project.value()) throw LocalProjectDeletionError::of(Kind::noProjectLoaded);
  // A copy, because the refreshes below publish new values and the open project is compared with
  // this one afterwards.
  const Project before = *project.value();
  if (!confirmsDeletion(confirmation, before.name)) {
    throw LocalProjectDeletionError::confirmationMismatch(deletionPhrase(before.name));
  }
  if (isUserBusyPlaying(editor)) throw LocalProjectDeletionError::of(Kind::userBusyPlaying);
  // Both refreshes replace cached values, so the checks below judge the folders and windows of
  // this moment, not those of the last refresh.
  refreshAvailableProjects();
  refreshOtherWindows();
  if (int others = otherWindowsWithSameProjectOpenCount.value(); others > 0) {
    throw LocalProjectDeletionError::otherWindowsHaveProjectOpen(others);
  }
  const auto& now = project.value();
  // The confirmation was typed for one project; if another has taken its place, or its name has
  // changed, nothing is removed.
  if (!now || now->id != before.id || now->name != before.name) {
    throw LocalProjectDeletionError::of(Kind::projectChangedDuringConfirmation);
  }
  // Resolves links so that the comparisons see real locations. If that fails, the path is merely
  // normalized.
  auto resolved = [](const fs::path& path) {
    std::error_code error;
    auto canonical = fs::weakly_canonical(path, error);
    return internal::standardizedPath(error ? path : canonical);
  };
  fs::path root = resolved(services_.files->projectsRoot());
  fs::path folder = resolved(before.path);
  // The folder must be a direct child of the root: root/a/b has the parent root/a and is refused,
  // as is a link leading elsewhere. The first comparison matters for a root of "/", whose
  // parent_path is "/" itself.
  if (folder == root || folder.parent_path() != root) throw LocalProjectDeletionError::of(Kind::pathNotInsideProjectsDirectory);
  auto registered = availableProjects.value().find(before.name);
  // The list holds one folder per name, so with two folders of the same stored name, the one that
  // is not registered cannot be deleted.
  if (registered == availableProjects.value().end() || fs::path(resolved(registered->second)) != folder) {
    throw LocalProjectDeletionError::of(Kind::pathDoesNotMatchRegisteredProject);
  }
  std::error_code error;
  // Refuses a plain file, a folder that has vanished, and a link left unresolved by the fallback
  // above.
  if (!fs::is_directory(fs::symlink_status(folder, error))) throw LocalProjectDeletionError::of(Kind::notADirectory);

  // The scheduler and the presence let go of the project before its files disappear. Both are put
  // back below when the removal fails, and the project then stays open.
  if (services_.setSchedulerProject) services_.setSchedulerProject(std::nullopt);
  if (services_.clearSchedulePrompts) services_.clearSchedulePrompts(before.name);
  if (services_.presence) services_.presence->clear();
  try {
    if (services_.removeProjectFolder) {
      services_.removeProjectFolder(folder);
    } else {
      services_.files->removeItem(folder);
    }
  } catch (const std::exception& failure) {
    if (services_.presence) services_.presence->registerProject(before.path, projectPresenceWindowSessionId_);
    if (services_.setSchedulerProject) services_.setSchedulerProject(before.path);
    throw LocalProjectDeletionError::filesystemFailed(failure.what());
  }
  // Reached only after the folder was removed, so a failure never leaves the window without a
  // project that still exists.
  project.set(std::nullopt);
  editor.currentProject.reset();
  editor.tests.clear();
  editor.refreshVisualMemoryFlag();
  if (services_.removeSyncState) services_.removeSyncState(before.name);
  iosProjectPaths.erase(before.name);
  otherWindowsWithSameProjectOpenCount.set(0);
  // Has to follow the removal, or the deleted project would be listed again.
  refreshAvailableProjects();
  if (services_.scheduleAgentContextWrite) services_.scheduleAgentContextWrite();
}

// MARK: presence and remote reload

std::optional<std::string> ProjectManagerViewModel::openProjectId() const {
  if (!project.value()) return std::nullopt;
  return internal::standardizedPath(project.value()->path);
}

void ProjectManagerViewModel::refreshOtherWindows() {
  if (!project.value()) {
    otherWindowsWithSameProjectOpenCount.set(0);
    return;
  }
  int before = otherWindowsWithSameProjectOpenCount.value();
  // Passes this window's session id along with the folder to ask for the other windows; without a
  // presence registry the count is 0.
  int count = services_.presence ? services_.presence->liveOtherWindowCount(project.value()->path, projectPresenceWindowSessionId_) : 0;
  otherWindowsWithSameProjectOpenCount.set(count);
  instances::multiInstanceTrace("ProjectManagerViewModel.refreshOtherWindows windowSession=" +
                                projectPresenceWindowSessionId_.string().substr(0, 8) + " count " +
                                std::to_string(before) + " -> " + std::to_string(count) + " project=" +
                                project.value()->name);
}

void ProjectManagerViewModel::handleRemoteProjectPresenceChanged(const std::string& projectId) {
  auto open = openProjectId();
  if (!open) {
    instances::multiInstanceTrace("ProjectManagerViewModel.presenceChanged ignored — no open project");
    return;
  }
  if (projectId != *open) {
    instances::multiInstanceTrace("ProjectManagerViewModel.presenceChanged ignored — other project " +
                                  instances::projectIdTraceDescription(projectId));
    return;
  }
  int before = otherWindowsWithSameProjectOpenCount.value();
  // The event only says that something changed; the number is counted anew from the registry.
  refreshOtherWindows();
  if (services_.refreshDeviceClaimHolders) services_.refreshDeviceClaimHolders();
  instances::multiInstanceTrace("ProjectManagerViewModel.presenceChanged count " + std::to_string(before) + " -> " +
                                std::to_string(otherWindowsWithSameProjectOpenCount.value()));
}

void ProjectManagerViewModel::handleDidBecomeActive() {
  if (!project.value()) return;
  instances::multiInstanceTrace("ProjectManagerViewModel.didBecomeActive reload scheduled");
  // The reload is delayed and merged with other requests, while the window count is renewed at
  // once.
  scheduleRemoteReload(kRemoteReloadDelay);
  refreshOtherWindows();
  if (services_.refreshDeviceClaimHolders) services_.refreshDeviceClaimHolders();
}

void ProjectManagerViewModel::handleRemoteSavedFile(const std::string& projectId, const std::string& relativePath) {
  auto open = openProjectId();
  if (!open || projectId != *open) return;
  // A path such as "test_x/file" or the record itself triggers a reload; other files of the
  // project do not.
  if (relativePath.starts_with("test_") || relativePath == Project::kRecordFileName) scheduleRemoteReload(kRemoteReloadDelay);
}

void ProjectManagerViewModel::scheduleRemoteReload(std::chrono::milliseconds delay) {
  // Each request outdates the earlier ones. Requests at 0, 100 and 200 ms take the generations 1,
  // 2 and 3; the first two callbacks find 3 and return, so a single reload runs at 500 ms.
  std::uint64_t generation = ++remoteReloadGeneration_;
  std::weak_ptr<ProjectManagerViewModel> weak = weak_from_this();
  services_.mainExecutor->postAfter(delay, [weak, generation] {
    auto model = weak.lock();
    if (!model || model->remoteReloadGeneration_ != generation) return;  // replaced by a later request
    model->performRemoteReload();
  });
}

void ProjectManagerViewModel::performRemoteReload() {
  if (!project.value()) return;
  auto editor = attachedEditor_.lock();
  if (!editor) return;
  if (isUserBusyPlaying(*editor)) {
    // Tries again every second until the user is idle, so the reload is postponed, not lost. A
    // save arriving meanwhile replaces the pending retry with its own 300 ms delay.
    scheduleRemoteReload(kBusyRetryDelay);
    return;
  }
  // The load looks its folder up in this list, so the list is renewed first.
  refreshAvailableProjects();
  requestProjectLoad(project.value()->name, editor, false);
}

// Copies only results of a run, matched by id; names, steps and order stay as read from disk. A
// test without an old counterpart keeps what it was loaded with.
void ProjectManagerViewModel::carryOverRunState(const std::vector<model::TestPtr>& from,
                                                const std::vector<model::TestPtr>& into) {
  // With an id repeated (a test folder copied by hand), the first old entry is the one carried.
  std::unordered_map<std::string, model::TestPtr> old;
  for (const auto& test : from) old.emplace(test->id().string(), test);
  for (const auto& test : into) {
    auto match = old.find(test->id().string());
    if (match == old.end()) continue;
    test->setStartTime(match->second->startTime());
    test->setEndTime(match->second->endTime());
    test->setEndedWithHardFailure(match->second->endedWithHardFailure());
    carryOverStepRunState(match->second->toolboxItems(), test->toolboxItems());
  }
}

void ProjectManagerViewModel::carryOverStepRunState(const model::ToolboxItems& from, const model::ToolboxItems& into) {
  std::unordered_map<std::string, model::ToolboxItemPtr> old;
  for (const auto& step : from) old.emplace(step->id().string(), step);
  for (const auto& step : into) {
    auto match = old.find(step->id().string());
    if (match == old.end()) continue;
    step->setRunningStatus(match->second->runningStatus());
    step->setLastFailureReason(match->second->lastFailureReason());
    // Children are matched only below the same parent: a step moved from one group into another
    // finds no counterpart there and keeps its loaded state.
    carryOverStepRunState(match->second->children(), step->children());
  }
}

}  // namespace quarnel::projects
