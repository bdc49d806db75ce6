/*
 * Drives project models over files in a temporary home and checks the results in the model, in the
 * editor and on disk. Window wires a model to its own bus, presence, file manager and manual
 * executor, and records what the model reports back. ProjectWindow supplies the home, the clock
 * and the projects root that several Windows in one test can share. Time and main-thread work move
 * only when a test drives the executor, so delays can be checked to the millisecond, while test
 * folders are read on other threads. Two tests bypass Window's model and build their own from
 * fewer services. The last one reads a saved project back through a child process.
 */
#include "app/projects/project_manager_view_model.hpp"

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/instances/multi_instance_coordinator.hpp"
#include "app/instances/project_presence_registry.hpp"
#include "app/model/schema_compatibility.hpp"
#include "app/projects/testing/project_fixtures.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_settings.hpp"
#include "app/projects/testing/activations.hpp"
#include "base/files.hpp"
#include "testing/instances/child_process.hpp"
#include "testing/instances/event_inbox.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::projects {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Lets a test set the number of active sessions by hand and count how often the model asks for the
// running one to stop. Nothing here lowers active when a stop arrives, so the two numbers stay
// independent.
class CountingAuthoring : public AuthoringSessions {
 public:
  int active = 0;
  int stops = 0;
  int activeSessionCount() const override { return active; }
  void stopRunningSession() override { ++stops; }
};

// Fills in the bus and leaves the remaining coordinator services at their defaults. The result
// keeps a pointer, so the bus has to outlive the coordinator built from it.
instances::CoordinatorServices servicesFor(instances::CrossProcessBus& bus) {
  instances::CoordinatorServices services;
  services.bus = &bus;
  return services;
}

// One running application instance: its bus, presence, file manager and one window's model.
struct Window {
  // Members are built in the order they are declared below, not in the order of this list. That is
  // why instance comes first, coordinator precedes files, whose callback publishes through it, and
  // main precedes schema. The callbacks and service pointers refer to this object's own members,
  // so a Window has to stay at one address for as long as its model lives.
  Window(const fs::path& baseRoot, const base::Clock& clock)
      : instance(baseRoot, clock),
        coordinator(servicesFor(instance.bus)),
        presence(baseRoot, instance.identity, instance.bus, [] { return true; }, clock),
        files(currentProjectsRoot,
              [this](const fs::path& file, const fs::path& root) { coordinator.publishSavedFileBelowRoot(file, root); }),
        schema(main) {
    ProjectManagerServices services;
    services.mainExecutor = &main;
    services.files = &files;
    services.observeDidBecomeActive = projects::internal::neverActivated;
    services.bus = &instance.bus;
    services.presence = &presence;
    services.schemaCompatibility = &schema;
    services.authoring = &authoring;
    // A missing property set is stored as an empty one, so tests can index the pair without
    // checking it first.
    services.track = [this](environment::AnalyticsEvent event, const std::optional<environment::AnalyticsProperties>& properties) {
      tracked.emplace_back(event, properties.value_or(environment::AnalyticsProperties{}));
    };
    // Area and code are joined with a slash so that a test can compare a whole error as one
    // string, such as project_load/decode_failed.
    services.trackError = [this](std::string_view area, std::string_view code) { errors.push_back(std::string(area) + "/" + std::string(code)); };
    services.loadProjectSettings = [this](const fs::path& folder) { appliedSettings.push_back(folder); };
    // Read at the time of the call, so a test may change processors after the Window is built and
    // still affect the next load.
    services.activeProcessorCount = [this] { return processors; };
    // Wraps the real folder reader to measure how many reads overlap. The count goes up before the
    // read and down after it, so reading is the number in progress at that moment.
    services.readTestFolder = [this](const fs::path& folder) {
      int now = ++reading;
      int seen = mostAtOnce.load();
      // Raises the recorded maximum without a lock. If now is 3 and the maximum is 2, the exchange
      // stores 3. If another reader stored 4 in between, the exchange fails, loads 4 into seen,
      // and the loop ends because 3 is not greater. A plain store could overwrite the 4 with the
      // 3.
      while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(2ms);  // lets readers overlap so the bound shows
      auto outcome = loadTestFolder(folder);
      --reading;
      return outcome;
    };
    // Created last, once the members its services point to exist.
    model = ProjectManagerViewModel::create(services);
  }

  // Starts a load and drives the main executor until the completion callback has run, which turns
  // an asynchronous load into one call. The callback writes to a local, so it has to run before
  // this returns. A failed ASSERT leaves only this helper: the failure is recorded, but the
  // calling test goes on.
  void load(const std::string& name, bool interactive = true) {
    bool done = false;
    model->loadProject(name, editor, interactive, [&done] { done = true; });
    ASSERT_TRUE(main.runUntil([&done] { return done; }));
  }

  testing::TestInstance instance;
  instances::MultiInstanceCoordinator coordinator;
  instances::ProjectPresenceRegistry presence;
  ProjectFileManager files;
  testing::ManualExecutor main;
  model::SchemaCompatibilityCenter schema;
  CountingAuthoring authoring;
  std::shared_ptr<ProjectEditor> editor = std::make_shared<ProjectEditor>();
  std::vector<std::pair<environment::AnalyticsEvent, environment::AnalyticsProperties>> tracked;
  std::vector<std::string> errors;
  std::vector<fs::path> appliedSettings;
  unsigned processors = 4;
  // Atomic because readTestFolder updates both from several reader threads while the test thread
  // looks at the maximum.
  std::atomic<int> reading{0}, mostAtOnce{0};
  // Declared last and therefore destroyed first, while the executor, files and authoring it holds
  // pointers to are still alive.
  std::shared_ptr<ProjectManagerViewModel> model;
};

class ProjectWindow : public ::testing::Test {
 protected:
  // Declared first so that the temporary home is in place before baseRoot and root below are
  // worked out.
  testing::TemporaryHome home;
  // A fixed start, 262,800 hours after the default Date. The clock does not run by itself, so a
  // stored time can be compared with clock.now() for equality.
  base::ManualClock clock{base::Date{} + std::chrono::hours(24 * 365 * 30)};
  fs::path baseRoot = home.dataHome() / "Quarnel";
  fs::path root = currentProjectsRoot();

  // A project folder written the way a window writes it, with these tests.
  fs::path writeProject(const std::string& name, const std::vector<model::TestPtr>& tests, const std::string& folderName = "") {
    // The null second argument is the place where Window passes its publishing callback. Projects
    // written here therefore send no saved-file event, and a test sees only the events its own
    // Windows cause.
    return internal::writeProjectFolder(ProjectFileManager(currentProjectsRoot, nullptr), root, name, tests, folderName);
  }
};

TEST_F(ProjectWindow, CreatedProjectIsOpenRecordedAndListedAfterARefresh) {
  Window window(baseRoot, clock);
  window.model->createProject("Shop", *window.editor);
  ASSERT_TRUE(window.model->project.value());
  EXPECT_EQ(window.model->project.value()->name, "Shop");
  EXPECT_EQ(window.editor->currentProject, window.model->project.value());
  // Creating a project does not touch the list of available ones. It appears there only after the
  // refresh further down.
  EXPECT_TRUE(window.model->availableProjects.value().empty());
  // Decoded from the file rather than taken from the model, which shows that the record was
  // written during createProject itself.
  auto stored = Project::decode(base::readFile(root / "Shop" / "metadata.json").value());
  EXPECT_EQ(stored.id, window.model->project.value()->id);
  EXPECT_TRUE(stored.tests.empty());
  EXPECT_TRUE(window.appliedSettings.empty());  // the window keeps the platform it had
  ASSERT_EQ(window.tracked.size(), 1u);
  EXPECT_EQ(window.tracked[0].first, environment::AnalyticsEvent::projectCreated);
  // Presence keeps a standardized path, so the expected folder goes through the same function
  // before the comparison.
  EXPECT_EQ(window.presence.boundProjectPath(), instances::ProjectPresenceRegistry::standardizedPath(root / "Shop"));
  EXPECT_EQ(window.authoring.stops, 1) << "a session on the project it replaces stops";

  window.model->refreshAvailableProjects();
  EXPECT_EQ(window.model->availableProjects.value().at("Shop"), root / "Shop");

  // Closing undoes more than the open project: it also empties the list, detaches the editor,
  // stops the session a second time and gives up the bound path.
  window.model->closeProject(*window.editor);
  EXPECT_FALSE(window.model->project.value());
  EXPECT_TRUE(window.model->availableProjects.value().empty());
  EXPECT_FALSE(window.editor->currentProject);
  EXPECT_EQ(window.authoring.stops, 2);
  EXPECT_FALSE(window.presence.boundProjectPath());
}

TEST_F(ProjectWindow, NamesThatWouldLeaveTheProjectsRootAreRefused) {
  Window window(baseRoot, clock);
  // Joined to the root, the first name lands beside it, the second lands one level too deep, and
  // the absolute path replaces the root altogether, as path joining does in std::filesystem. The
  // last two name the parent folder and the root itself.
  for (const char* name : {"../Escaped", "a/b", "/tmp/abs", "..", "."}) {
    SCOPED_TRACE(name);
    window.model->createProject(name, *window.editor);
    EXPECT_FALSE(window.model->project.value());
  }
  EXPECT_EQ(window.authoring.stops, 0) << "a refused name leaves the open project and its session alone";
  EXPECT_FALSE(fs::exists(root.parent_path() / "Escaped"));
}

TEST_F(ProjectWindow, ListingUsesStoredNamesAndStopsAtAnUnreadableRecord) {
  Window window(baseRoot, clock);
  window.model->refreshAvailableProjects();  // no root yet: stays empty
  EXPECT_TRUE(window.model->availableProjects.value().empty());

  // Folder name and stored name differ on purpose. The listing has to use the stored name as its
  // key and the folder as its value.
  writeProject("Stored Name", {}, "folder-a");
  fs::create_directories(root / "no-record");
  fs::create_directories(root / "long-name");
  // The record's file name has a prefix here and must still be recognised as a project record.
  base::writeFileAtomically(root / "long-name" / "old.metadata.json",
                            Project{base::Uuid::random(), "Long", root / "long-name", {}}.encoded());
  window.model->refreshAvailableProjects();
  auto listed = window.model->availableProjects.value();
  // Two of three folders: no-record holds no metadata file at this point and is passed over
  // without ending the listing.
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed.at("Stored Name"), root / "folder-a");
  EXPECT_EQ(listed.count("Long"), 1u);

  // The same folder now has a record that cannot be parsed. Unlike a missing record, this ends the
  // listing at that folder and keeps what was found before it.
  base::writeFileAtomically(root / "no-record" / "metadata.json", "{broken");
  std::map<std::string, fs::path> expected;  // what comes before the broken record, in listing order
  // The order of directory_iterator is unspecified, so the expected result is worked out with the
  // same iteration instead of being written down. If the order is folder-a, no-record, long-name,
  // only Stored Name is expected. If no-record comes first, the map stays empty.
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.path().filename() == "no-record") break;
    expected[entry.path().filename() == "folder-a" ? "Stored Name" : "Long"] = entry.path();
  }
  window.model->refreshAvailableProjects();
  EXPECT_EQ(window.model->availableProjects.value(), expected);
}

TEST_F(ProjectWindow, LoadOrdersByIndexLeavesOutBrokenFoldersAndReportsATooNewTest) {
  // The last argument is the index, given as 2, 0, 1, 3 so that neither the creation order nor the
  // names match the order expected after loading.
  std::vector<model::TestPtr> tests{internal::nestedTest("two", 3, 2), internal::nestedTest("zero", 1, 0),
                                    internal::nestedTest("one", 4, 1), internal::nestedTest("newer", 1, 3)};
  fs::path folder = writeProject("Shop", tests);
  // A test folder with nothing in it. The load leaves it out and still succeeds.
  fs::create_directories(folder / "test_BROKEN");
  auto newer = nlohmann::json::parse(tests[3]->encoded());
  // Only the version in the metadata is raised and the step files stay as they were, so the
  // version alone is what gets this test turned away.
  newer["schemaVersion"] = 4;
  base::writeFileAtomically(testFolderURL(folder, tests[3]->id()) / "metadata.json", newer.dump());

  Window window(baseRoot, clock);
  window.model->refreshAvailableProjects();
  window.load("Shop");
  ASSERT_EQ(window.editor->tests.size(), 3u);
  EXPECT_EQ(window.editor->tests[0]->name(), "zero");
  EXPECT_EQ(window.editor->tests[1]->name(), "one");
  EXPECT_EQ(window.editor->tests[2]->name(), "two");
  // Equal encodings show that the whole test survived the trip through disk, not just its name.
  EXPECT_EQ(window.editor->tests[2]->encoded(), tests[0]->encoded());
  ASSERT_TRUE(window.model->project.value());
  EXPECT_EQ(window.model->project.value()->tests.size(), 3u);
  // The incident reaches its observable through the main executor, so pending work has to run
  // before it can be seen.
  window.main.runDue();
  ASSERT_TRUE(window.schema.pendingIncident().value());
  EXPECT_EQ(window.schema.pendingIncident().value()->fileVersion(), 4);
  EXPECT_FALSE(window.model->isLoadingProject.value());
  EXPECT_EQ(window.appliedSettings, std::vector<fs::path>{folder});

  ASSERT_EQ(window.tracked.size(), 1u);
  EXPECT_EQ(window.tracked[0].first, environment::AnalyticsEvent::projectLoaded);
  auto& properties = window.tracked[0].second;
  EXPECT_EQ(std::get<std::int64_t>(properties.at("test_count")), 3);
  // The three loaded tests have 3, 1 and 4 top-level steps, and each of those adds three to the
  // count with its nested ones: 3 * 8 = 24. The test that was too new adds nothing.
  EXPECT_EQ(std::get<std::int64_t>(properties.at("step_count")), 3 * (1 + 3 + 4));
  EXPECT_EQ(std::get<std::string>(properties.at("target_platform")), "iOS");
}

TEST_F(ProjectWindow, LoadReadsAtMostAsManyFoldersAtOnceAsTheBoundAllows) {
  std::vector<model::TestPtr> tests;
  // Twenty folders, well above the largest bound of 8, so there is always enough waiting work to
  // exceed the bound if it were not kept.
  for (int i = 0; i < 20; ++i) tests.push_back(internal::nestedTest("t" + std::to_string(i), 1, i));
  writeProject("Wide", tests);
  // The bound follows the processor count between 1 and 8: 4 stays 4, 16 is cut to 8, and a
  // reported count of 0 still leaves one reader so the load can finish.
  for (auto [processors, bound] : std::vector<std::pair<unsigned, int>>{{4, 4}, {16, 8}, {0, 1}}) {
    SCOPED_TRACE(processors);
    Window window(baseRoot, clock);
    window.processors = processors;
    window.model->refreshAvailableProjects();
    window.load("Wide");
    EXPECT_EQ(window.editor->tests.size(), 20u);
    // An upper limit rather than an exact value, because thread scheduling decides whether the
    // readers ever reach the bound together.
    EXPECT_LE(window.mostAtOnce.load(), bound);
    EXPECT_GE(window.mostAtOnce.load(), 1);
  }
}

TEST_F(ProjectWindow, FailuresAndMisses) {
  Window window(baseRoot, clock);
  // A name that is not in the list still completes, otherwise load would wait in vain. It opens
  // nothing and reports no error, yet the editor is attached to the model.
  window.load("Not listed");
  EXPECT_FALSE(window.model->project.value());
  EXPECT_EQ(window.model->attachedDragDropViewModel(), window.editor);

  writeProject("Good", {internal::nestedTest("a", 1)});
  fs::path broken = writeProject("Broken", {});
  window.model->refreshAvailableProjects();
  window.load("Good");
  // Damaged only after the refresh, so the name is still listed and the failure happens in the
  // load instead of ending the listing. The text is valid JSON but has none of the project's
  // fields.
  base::writeFileAtomically(broken / "metadata.json", "{}");
  window.load("Broken");
  // Exactly one entry, so the unlisted name from the start of the test added none. The project
  // opened before the failure stays open.
  EXPECT_EQ(window.errors, std::vector<std::string>{"project_load/decode_failed"});
  EXPECT_EQ(window.model->project.value()->name, "Good");
  EXPECT_FALSE(window.model->isLoadingProject.value());
}

TEST_F(ProjectWindow, AMovedProjectIsRewrittenWithItsNewFolder) {
  fs::path folder = writeProject("Moved", {internal::nestedTest("a", 2)});
  // The record inside still names the old folder. The refresh finds the project by its stored
  // name, and the load then corrects the stored path on disk.
  fs::rename(folder, root / "Moved elsewhere");
  Window window(baseRoot, clock);
  window.model->refreshAvailableProjects();
  window.load("Moved");
  auto stored = Project::decode(base::readFile(root / "Moved elsewhere" / "metadata.json").value());
  EXPECT_EQ(stored.path, root / "Moved elsewhere");
  EXPECT_EQ(stored.tests.size(), 1u);
}

TEST_F(ProjectWindow, ANonInteractiveLoadShowsTheOverlayOnlyAfterItsDelay) {
  writeProject("Slow", {internal::nestedTest("a", 1)});
  Window window(baseRoot, clock);
  window.model->refreshAvailableProjects();
  // Holds the folder readers back until the test lets go, which keeps the load unfinished while
  // the clock is moved.
  std::atomic<bool> release{false};
  // The Window's own model goes first, so that only the one built below works with this executor
  // and these files.
  window.model.reset();
  ProjectManagerServices services;
  services.mainExecutor = &window.main;
  services.files = &window.files;
  services.observeDidBecomeActive = projects::internal::neverActivated;
  services.schemaCompatibility = &window.schema;
  services.authoring = &window.authoring;
  services.readTestFolder = [&release](const fs::path& folder) {
    while (!release) std::this_thread::sleep_for(1ms);
    return loadTestFolder(folder);
  };
  auto model = ProjectManagerViewModel::create(services);
  // The list belongs to the model, so the new one has to refresh before it can find Slow.
  model->refreshAvailableProjects();
  bool done = false;
  model->loadProject("Slow", window.editor, false, [&done] { done = true; });
  window.main.runDue();
  // The overlay is due at 1500 ms: one millisecond earlier it is still hidden, and the next step
  // brings it up.
  window.main.advance(1499ms);
  EXPECT_FALSE(model->isLoadingProject.value());
  window.main.advance(1ms);
  EXPECT_TRUE(model->isLoadingProject.value());
  EXPECT_EQ(model->loadingProjectName.value(), "Slow");
  release = true;
  ASSERT_TRUE(window.main.runUntil([&done] { return done; }));
  EXPECT_FALSE(model->isLoadingProject.value());
  EXPECT_EQ(window.editor->tests.size(), 1u);
}

TEST_F(ProjectWindow, SavingAndDeletingTests) {
  Window window(baseRoot, clock);
  int backups = 0;
  window.model.reset();
  ProjectManagerServices services;
  services.mainExecutor = &window.main;
  services.files = &window.files;
  services.observeDidBecomeActive = projects::internal::neverActivated;
  services.schemaCompatibility = &window.schema;
  services.authoring = &window.authoring;
  // Counts the backups asked for, which shows whether an operation counted as a change to the
  // project.
  services.scheduleCloudBackup = [&backups](const std::filesystem::path&) { ++backups; };
  auto model = ProjectManagerViewModel::create(services);

  // With no project open there is nothing to put the tests in, so the call changes nothing and
  // asks for no backup.
  model->setTests({internal::nestedTest("ignored", 1)});
  EXPECT_FALSE(model->project.value());
  EXPECT_EQ(backups, 0);

  auto kept = internal::nestedTest("kept", 2, 0);
  auto dropped = internal::nestedTest("dropped", 1, 1);
  // Never created through the model. saveTests takes it over as the open project and writes its
  // folders.
  Project owner{base::Uuid::random(), "Shop", root / "Shop", {}};
  model->saveTests({kept, dropped}, owner);
  EXPECT_EQ(model->project.value()->tests.size(), 2u);
  EXPECT_TRUE(fs::exists(testFolderURL(owner.path, dropped->id()) / "toolboxItem_0.json"));
  EXPECT_EQ(backups, 1);

  // One deletion removes the test's folder, drops it from the open project, rewrites the project
  // record and asks for one backup.
  model->deleteTest(*dropped);
  EXPECT_FALSE(fs::exists(testFolderURL(owner.path, dropped->id())));
  EXPECT_EQ(model->project.value()->tests, std::vector<model::TestPtr>{kept});
  EXPECT_EQ(Project::decode(base::readFile(owner.path / "metadata.json").value()).tests.size(), 1u);
  EXPECT_EQ(backups, 2);

  model->deleteTest(*internal::nestedTest("never saved", 1));  // no folder: still a rewrite
  EXPECT_EQ(model->project.value()->tests.size(), 1u);
  EXPECT_EQ(backups, 3);
}

TEST_F(ProjectWindow, ReloadingTheSameProjectKeepsTheRunStateOnScreen) {
  auto test = internal::nestedTest("Run", 2);
  writeProject("Shop", {test});
  Window window(baseRoot, clock);
  window.model->refreshAvailableProjects();
  window.load("Shop");
  auto onScreen = window.editor->tests.at(0);
  // These run results are set on the objects in memory and not saved by the test, so after the
  // reload they can only have come from the tests that were on screen.
  onScreen->setEndedWithHardFailure(true);
  onScreen->setStartTime(clock.now());
  onScreen->toolboxItems()[1]->setRunningStatus(model::RunningStatus::failed);
  onScreen->toolboxItems()[1]->setLastFailureReason("Button not found");
  onScreen->toolboxItems()[1]->children()[0]->setRunningStatus(model::RunningStatus::success);

  window.load("Shop");
  auto reloaded = window.editor->tests.at(0);
  // The reload builds new test objects and carries the run state over to them. Anyone still
  // holding the old pointer sees a test the editor no longer shows.
  EXPECT_NE(reloaded, onScreen);
  EXPECT_TRUE(reloaded->endedWithHardFailure());
  EXPECT_EQ(reloaded->startTime(), clock.now());
  EXPECT_EQ(reloaded->toolboxItems()[1]->runningStatus(), model::RunningStatus::failed);
  EXPECT_EQ(reloaded->toolboxItems()[1]->lastFailureReason(), "Button not found");
  EXPECT_EQ(reloaded->toolboxItems()[1]->children()[0]->runningStatus(), model::RunningStatus::success);
  // A step that had no result gets none: state is carried over step by step, not spread across the
  // test.
  EXPECT_EQ(reloaded->toolboxItems()[0]->runningStatus(), model::RunningStatus::notRunning);
}

// Two instances on one projects root: a save in one reloads the other after the debounce.
TEST_F(ProjectWindow, ASaveInAnotherInstanceReloadsOnceAfterTheDebounceKeepingRunState) {
  Window writer(baseRoot, clock);
  Window reader(baseRoot, clock);
  testing::EventInbox inbox;
  // Listens on the reader's bus, so the test can wait until events have crossed between the
  // instances before it moves the reader's clock.
  auto token = reader.instance.bus.subscribe(instances::CrossProcessBusTopicGroup::project, inbox.handler());

  writer.model->createProject("Shop", *writer.editor);
  auto test = internal::nestedTest("Checkout", 3);
  writer.model->saveTests({test}, *writer.model->project.value());
  writer.model->saveProjectMetadata();

  reader.model->refreshAvailableProjects();
  reader.load("Shop");
  ASSERT_EQ(reader.editor->tests.size(), 1u);
  reader.editor->tests[0]->toolboxItems()[0]->setRunningStatus(model::RunningStatus::failed);
  ASSERT_TRUE(inbox.waitFor(1));
  reader.main.runUntil([&] { return true; });
  reader.main.advance(1s);  // the reload of the earlier events, if any, is done with
  reader.main.runUntil([&] { return !reader.model->isLoadingProject.value(); });
  // The number of earlier events can vary, so the counts and positions below are taken relative to
  // this one.
  std::size_t before = inbox.events().size();
  reader.tracked.clear();

  test->setName("Checkout renamed");
  // Writing through the writer's file manager publishes each saved file, giving the four events
  // awaited next.
  writeTestFolder(*test, writer.model->project.value()->path, writer.files);  // 1 metadata + 3 step files
  ASSERT_TRUE(inbox.waitFor(before + 4));
  ASSERT_TRUE(reader.main.runUntil([&] { return true; }));
  // The delay is 300 ms: at 299 the old name is still shown, and one more millisecond starts the
  // reload.
  reader.main.advance(299ms);
  EXPECT_EQ(reader.editor->tests[0]->name(), "Checkout");
  reader.main.advance(1ms);
  ASSERT_TRUE(reader.main.runUntil([&] { return reader.editor->tests[0]->name() == "Checkout renamed"; }));
  // The failed status was set only in the reader, so the reload kept it while taking the new name
  // from disk.
  EXPECT_EQ(reader.editor->tests[0]->toolboxItems()[0]->runningStatus(), model::RunningStatus::failed);
  EXPECT_EQ(reader.tracked.size(), 1u);  // one reload for the burst
  EXPECT_TRUE(reader.appliedSettings.size() == 1u);  // a background reload leaves the platform alone

  // The settings file causes no reload; a busy editor defers it, retrying each second.
  ProjectSettingsStorage settings(
      [&writer](const fs::path& file, const fs::path& folder) { writer.coordinator.publishSavedFile(file, folder); });
  // This event takes position before + 4, right after the four from the rename. The next four
  // files bring the total to before + 9.
  settings.save(ProjectSettings::defaultSettings(), writer.model->project.value()->path);
  reader.editor->isQueuedRunActive = true;
  test->setName("Third");
  writeTestFolder(*test, writer.model->project.value()->path, writer.files);
  ASSERT_TRUE(inbox.waitFor(before + 9));
  EXPECT_EQ(inbox.events()[before + 4].relativePath, "settings.json");
  reader.main.runUntil([&] { return true; });
  // Attempts fall at 300, 1300 and 2300 ms, each finding the editor busy. Once the flag is
  // cleared, one more second reaches the attempt at 3300 ms, which goes through.
  reader.main.advance(2300ms);
  EXPECT_EQ(reader.editor->tests[0]->name(), "Checkout renamed");
  reader.editor->isQueuedRunActive = false;
  reader.main.advance(1s);
  ASSERT_TRUE(reader.main.runUntil([&] { return reader.editor->tests[0]->name() == "Third"; }));

  writer.model->refreshOtherWindows();
  EXPECT_EQ(writer.model->otherWindowsWithSameProjectOpenCount.value(), 1);
  // The inbox is destroyed before the reader and its bus, so its handler is taken off the bus
  // while both still exist.
  reader.instance.bus.unsubscribe(token);
}

TEST_F(ProjectWindow, BusyCheckCountsEveryAuthoringSessionOfTheProcess) {
  Window window(baseRoot, clock);
  EXPECT_FALSE(window.model->isUserBusyPlaying(*window.editor));
  window.authoring.active = 1;
  EXPECT_TRUE(window.model->isUserBusyPlaying(*window.editor));
  // Back to zero, so that the next check can only be satisfied by the editor's running test.
  window.authoring.active = 0;
  window.editor->currentRunningTest = internal::nestedTest("x", 1);
  EXPECT_TRUE(window.model->isUserBusyPlaying(*window.editor));
}

}  // namespace
}  // namespace quarnel::projects

namespace quarnel::projects {
namespace {

TEST_F(ProjectWindow, AProjectSavedHereReadsBackEqualInAnotherProcess) {
  Window window(baseRoot, clock);
  window.model->createProject("Round trip", *window.editor);
  std::vector<model::TestPtr> tests{internal::nestedTest("first", 3, 0), internal::nestedTest("second", 5, 1)};
  window.model->saveTests(tests, *window.model->project.value());
  window.model->saveProjectMetadata();
  fs::path folder = window.model->project.value()->path;
  // A newer test document is left out and named; the rest of the project still opens.
  auto newer = internal::nestedTest("newer", 1, 2);
  // Written straight to the folder after the metadata was saved, so the model's project still
  // holds just the two tests.
  writeTestFolder(*newer, folder, window.files);
  auto json = nlohmann::json::parse(newer->encoded());
  json["schemaVersion"] = 4;
  base::writeFileAtomically(testFolderURL(folder, newer->id()) / "metadata.json", json.dump());
  // Closed first, so that the child has only the files to go by.
  window.model->closeProject(*window.editor);

  testing::ChildProcess dump(QUARNEL_PROJECT_DUMP, {folder.string()});
  std::vector<std::string> lines;
  // Stops at the end marker or when the output runs out, so a child that exits early cannot hang
  // the test.
  while (auto line = dump.readLine()) {
    if (*line == "end") break;
    lines.push_back(*line);
  }
  EXPECT_EQ(dump.wait(), 0);
  // An ASSERT, because the lines are indexed below. The four are one notice for the skipped test,
  // the project's name and the two tests in index order.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "too new: test_" + newer->id().string());
  EXPECT_EQ(lines[1], "Round trip");
  EXPECT_EQ(lines[2], tests[0]->encoded());
  EXPECT_EQ(lines[3], tests[1]->encoded());
}

}  // namespace
}  // namespace quarnel::projects
