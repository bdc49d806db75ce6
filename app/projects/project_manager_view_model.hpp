// The model behind one project window: which projects exist under the projects root, which
// one the window has open, the loading state, and how many other windows share the project.
// It creates, opens, saves, closes and reloads projects, and keeps the editor in step.
// Lives on the main executor; folder reads of a load run on worker threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/environment/analytics_client.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/projects/project.hpp"
#include "app/projects/test_folder.hpp"
#include "app/projects/window_services.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::instances {
class ProjectPresenceRegistry;
}
namespace quarnel::model {
class SchemaCompatibilityCenter;
}

namespace quarnel::projects {

class ProjectFileManager;

class ProjectManagerViewModel;

// What this model needs of the editor's view model, which exists once per process. The
// editor owns the tests the user edits; a load hands it the project and its tests.
class ProjectEditor {
 public:
  virtual ~ProjectEditor() = default;
  std::optional<Project> currentProject;
  std::vector<model::TestPtr> tests;
  bool isQueuedRunActive = false;
  model::TestPtr currentRunningTest;
  // The tests the engine is executing, outermost first; empty while nothing runs.
  std::vector<model::TestPtr> executingTestStack;
  // Recomputes whether the current project has stored visual memory.
  virtual void refreshVisualMemoryFlag() {}
  // The project screen that shows these tests; the editor then saves and deletes through it.
  virtual void attachProjectManager(const std::weak_ptr<ProjectManagerViewModel>& manager) { (void)manager; }
  // Starts a queued run of `tests` and calls `done` on the main executor once it is no longer
  // active; an editor that cannot run tests calls it at once. Cancelling `cancellation` stops
  // the queued run as the Stop action would.
  virtual void runTestsAndWait(const std::vector<model::TestPtr>& tests, base::CancellationToken cancellation,
                               std::function<void()> done) {
    (void)tests;
    (void)cancellation;
    done();
  }
};

// What this model needs of the AI authoring sessions of the process.
class AuthoringSessions {
 public:
  virtual ~AuthoringSessions() = default;
  virtual int activeSessionCount() const = 0;
  // Asks a running session to stop; does nothing when none runs.
  virtual void stopRunningSession() = 0;
};

// The neighbours of a project window, set by the composition root (or a test). Unset hooks do
// nothing, except the required ones: the file manager, the activations, the too-new notice
// centre and the authoring sessions, without which the model is not made (the error names the
// one missing).
struct ProjectManagerServices {
  base::Executor* mainExecutor = nullptr;
  const ProjectFileManager* files = nullptr;
  instances::CrossProcessBus* bus = nullptr;
  instances::ProjectPresenceRegistry* presence = nullptr;
  // Where a test saved by a newer build is reported, for the update alert; required.
  model::SchemaCompatibilityCenter* schemaCompatibility = nullptr;
  // The process's AI authoring sessions: closing or switching the project stops the running
  // one, and the busy check counts them; required.
  AuthoringSessions* authoring = nullptr;
  std::function<void(environment::AnalyticsEvent, const std::optional<environment::AnalyticsProperties>&)> track;
  std::function<void(std::string_view area, std::string_view code)> trackError;
  // Applies the project's settings to the platform configuration (its active platform).
  std::function<void(const std::filesystem::path& projectFolder)> loadProjectSettings;
  std::function<bool()> currentPlatformIsAndroid;
  // Cloud sync: a backup of the open project's folder, after its tests were saved, replaced or
  // one was deleted.
  std::function<void(const std::filesystem::path& projectFolder)> scheduleCloudBackup;
  std::function<void()> scheduleAgentContextWrite;
  // The simulator, emulator and physical-device services re-read their claim holders.
  std::function<void()> refreshDeviceClaimHolders;
  // Installs the application-activation observer; the subscription removes it. Required: every
  // activation reloads the open project and recounts the other windows on it.
  std::function<base::Subscription(std::function<void()>)> observeDidBecomeActive;
  // How many test folders are read at once; none because unset is the program's: the machine's processors.
  std::function<unsigned()> activeProcessorCount;
  // Points the scheduler at a project folder, or at none.
  std::function<void(const std::optional<std::filesystem::path>&)> setSchedulerProject;
  std::function<void(const std::string& projectName)> clearSchedulePrompts;
  std::function<void(const std::string& projectName)> removeSyncState;
  // Removes a project folder; none because unset is the program's: the file manager's removal (a test makes it fail).
  std::function<void(const std::filesystem::path&)> removeProjectFolder;
  // Reads one test folder; none because unset is the program's: loadTestFolder (a test measures or slows the reads).
  std::function<TestLoadOutcome(const std::filesystem::path&)> readTestFolder;

  // Agent imports.
  AgentImportWatch* agentImporter = nullptr;
  AgentRunReports* agentFeedback = nullptr;
  ProjectSuites* suites = nullptr;
  // Checks the step references of imported tests against the project's tests: a message
  // describing what does not resolve, or none when everything does.
  std::function<std::optional<std::string>(const std::vector<model::TestPtr>& imported,
                                           const std::vector<model::TestPtr>& existing)>
      validateReferences;
  // Where project settings are read and written; required by the agent imports and the
  // window's direct runs, which fail with an Error naming it when it is unset.
  const ProjectSettingsStorage* settingsStorage = nullptr;
};

class ProjectManagerViewModel : public std::enable_shared_from_this<ProjectManagerViewModel> {
 public:
  static constexpr std::chrono::milliseconds kNonInteractiveOverlayDelay{1500};
  static constexpr std::chrono::milliseconds kRemoteReloadDelay{300};
  static constexpr std::chrono::milliseconds kBusyRetryDelay{1000};

  // Subscribes to the bus's project events and installs the activation observer.
  static std::shared_ptr<ProjectManagerViewModel> create(ProjectManagerServices services);
  ~ProjectManagerViewModel();
  ProjectManagerViewModel(const ProjectManagerViewModel&) = delete;
  ProjectManagerViewModel& operator=(const ProjectManagerViewModel&) = delete;

  // Published state.
  base::Observable<std::optional<Project>> project;
  base::Observable<int> otherWindowsWithSameProjectOpenCount{0};
  base::Observable<std::map<std::string, std::filesystem::path>> availableProjects;
  base::Observable<bool> isAutoLoadEnabled{false};
  base::Observable<bool> isLoadingProject{false};
  base::Observable<std::optional<std::string>> loadingProjectName;

  std::map<std::string, std::string> iosProjectPaths;
  // The process's agent test importer; none where agent imports are not offered.
  AgentImportWatch* const agentImporter;
  const base::Uuid& projectPresenceWindowSessionId() const { return projectPresenceWindowSessionId_; }
  std::shared_ptr<ProjectEditor> attachedDragDropViewModel() const { return attachedEditor_.lock(); }

  // Window teardown: ends the presence, keeps the project and the editor as they are.
  void clearProjectPresenceForWindowTeardown();
  // Creates the folder "<projects root>/<name>" and its record, and opens the new project in
  // the window and the editor. A folder that cannot be created changes nothing. The name is
  // used as given, except that a name holding "/" or being "." or ".." is refused (nothing
  // changes); an existing folder of that name is reused, its tests come back with the next load.
  void createProject(const std::string& name, ProjectEditor& editor);
  // Writes the open project's record; failures are ignored.
  void saveProjectMetadata();
  void closeProject(ProjectEditor& editor);
  // Lists "<projects root>/*/…metadata.json" by the stored names; stops at the first folder
  // or record that cannot be read, keeping what it found so far.
  void refreshAvailableProjects();
  bool isUserBusyPlaying(const ProjectEditor& editor) const;

  // Starts a load on the main executor and returns; a newer load cancels it.
  void requestProjectLoad(const std::string& name, const std::shared_ptr<ProjectEditor>& editor, bool interactive);
  // The same, calling `done` on the main executor when that load has ended in any way.
  void loadProject(const std::string& name, const std::shared_ptr<ProjectEditor>& editor, bool interactive,
                   std::function<void()> done);
  // The load itself, not tracked (a newer tracked load does not cancel it); `done` as above.
  void performProjectLoad(const std::string& name, const std::shared_ptr<ProjectEditor>& editor, bool interactive,
                          std::function<void()> done);

  // Writes every test's folder at once, then publishes `owner` with these tests.
  // Writes every test's folder; the description of the first save that failed, if any (every
  // failure is logged). The project takes the tests either way: they are what the user has.
  std::optional<std::string> saveTests(const std::vector<model::TestPtr>& tests, const Project& owner);
  void setTests(const std::vector<model::TestPtr>& tests);
  void deleteTest(const model::Test& test);

  // Removes the open project's folder after the typed confirmation "delete <name>", once
  // nothing runs, no other window has it open and its folder is the registered one directly
  // inside the projects root (links resolved). Throws LocalProjectDeletionError.
  void deleteProject(const std::string& confirmation, ProjectEditor& editor);

  // Agent imports. Sets isAutoLoadEnabled and starts the importer with an import handler that
  // holds the editor strongly and this model weakly (answering false once it is gone), and
  // with `onAutoRun` unchanged.
  void startAgentImports(const std::shared_ptr<ProjectEditor>& editor, AgentImportWatch::AutoRunHandler onAutoRun);
  // Opens the imported project (loading the listed one of exactly that name, else creating
  // it), checks the imported tests' step references, merges them in, saves them, shows them
  // in the editor, records the import's target app in the settings and files the tests into
  // the import suite. `done(true)` when the tests are in the open project, saved and shown.
  // `done(false)` when the references do not resolve (reported to the requesting agent,
  // nothing saved) or when the window did not end up with that very project open.
  void receiveImportedProject(const Project& imported, const std::shared_ptr<ProjectEditor>& editor,
                              std::function<void(bool)> done);
  // Each imported test replaces the first test of exactly its name, taking over that test's
  // id, index, self-healing mode and run count, or is appended with the next index.
  static void mergeImportedTests(const std::vector<model::TestPtr>& imported, Project& into);
  // Writes the importer's last target app details and platform into the project's settings
  // when they differ. A settings file that exists but cannot be read or decoded is left alone.
  void applyImportTargetToSettings(const Project& project);
  // Files the tests into the suite named by the import ("Agent" by default), found ignoring
  // letter case or created.
  std::optional<Suite> addToImportSuite(const std::vector<model::TestPtr>& tests);

  // Presence and remote reload.
  void handleRemoteProjectPresenceChanged(const std::string& projectId);
  void refreshOtherWindows();
  void handleDidBecomeActive();
  void handleRemoteSavedFile(const std::string& projectId, const std::string& relativePath);
  void scheduleRemoteReload(std::chrono::milliseconds delay);
  void performRemoteReload();
  static void carryOverRunState(const std::vector<model::TestPtr>& from, const std::vector<model::TestPtr>& into);
  static void carryOverStepRunState(const model::ToolboxItems& from, const model::ToolboxItems& into);

 private:
  struct LoadTask;
  explicit ProjectManagerViewModel(ProjectManagerServices services);
  void start();
  // Hands the open project's folder to cloud sync; nothing when no project is open.
  void scheduleCloudBackup();
  void startTrackedLoad(const std::string& name, const std::shared_ptr<ProjectEditor>& editor, bool interactive,
                        std::function<void()> done);
  void runLoad(const std::shared_ptr<LoadTask>& task);
  void readTestFolders(const std::shared_ptr<LoadTask>& task, std::vector<std::filesystem::path> folders);
  void applyLoad(const std::shared_ptr<LoadTask>& task, std::vector<TestLoadOutcome> outcomes);
  void endOverlay(LoadTask& task);
  void failLoad(LoadTask& task);
  void finishLoad(LoadTask& task);
  std::optional<std::string> openProjectId() const;
  void finishImport(const Project& imported, bool isNew, const std::string& iosProjectPath,
                    const std::shared_ptr<ProjectEditor>& editor, const std::function<void(bool)>& done);
  bool importReferencesResolve(const std::vector<model::TestPtr>& imported, const std::vector<model::TestPtr>& existing);
  const ProjectSettingsStorage& settingsStorage() const;

  ProjectManagerServices services_;
  base::Uuid projectPresenceWindowSessionId_ = base::Uuid::random();
  std::weak_ptr<ProjectEditor> attachedEditor_;
  std::shared_ptr<LoadTask> inFlightLoadTask_;
  std::vector<std::shared_ptr<LoadTask>> runningLoads_;
  instances::CrossProcessBusTokenRef projectSavedFileBusToken_;
  std::uint64_t remoteReloadGeneration_ = 0;
  base::Subscription didBecomeActiveObserver_;
};

}  // namespace quarnel::projects
