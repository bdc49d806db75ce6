/*
 * Drives the editor model through its public calls, with a hand-run main executor, a scripted run
 * engine and a temporary project folder in place of the real surroundings. A test puts tests into
 * the model, calls it, then lets the executor's due work run, and checks three places: the model
 * in memory, the folders read back from disk and the recorded analytics events. Single-test saves
 * are written on a queue and report back on the main executor, so a check of their outcome has to
 * wait for the queue first and run the executor second. Runs end only when a test ends them
 * through the engine, which makes late, stopped and superseded completions reproducible. Most
 * tests share one fixture; the suite test builds its own because the fixture has no suite service.
 */
#include "app/ui/editor/drag_drop_view_model.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <utility>

#include "app/agent_bridge/agent_explore_session_runner.hpp"
#include "app/history/test_filter_service.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/test_folder.hpp"
#include "app/projects/testing/window_service_peers.hpp"
#include "app/suites/suite_data.hpp"
#include "app/suites/suite_service.hpp"
#include "app/projects/testing/activations.hpp"
#include "base/files.hpp"
#include "testing/instances/local_bus.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::editor {
namespace {

namespace fs = std::filesystem;
using model::RunningStatus;
using model::TestPtr;
using model::ToolboxItemPtr;

// Runs as the engine would: each run waits until the test ends it with a verdict.
class ScriptedEngine final : public EditorRunEngine {
 public:
  // One call of run, kept with its completion so that a test decides when, and whether, the run
  // ends. Earlier entries stay in the list, so a superseded run can still be ended late.
  struct Run {
    TestPtr test;
    std::function<void()> done;
  };
  void run(const TestPtr& test, const std::vector<TestPtr>&, std::function<void()> done) override {
    // Returns with the run still open: the model sees it as in progress until the stored
    // completion is called.
    runs.push_back({test, std::move(done)});
  }
  void cancel() override {
    // Counted on every call, so tests can tell a run that was really cancelled from one that was
    // merely refused.
    ++cancels;
    // As the editor's runs do with a run still waiting for its connection: the cancel ends it
    // there and then, through its own completion.
    if (cancelEndsTheWaitingRun && !runs.empty()) std::exchange(runs.back().done, [] {})();
  }
  bool isDeviceConnected() const override { return connected; }
  std::string platformDisplayName() const override { return platform; }

  // Ends the latest run with every root step at `status`.
  void finishLatest(RunningStatus status) {
    // A copy, not a reference: the completion may start the queue's next test before it returns,
    // which appends to the list and could move its elements while this entry is still in use.
    auto run = runs.back();
    // The verdict goes onto the test that was handed to the engine, which may be a filled-in copy
    // of the stored one; carrying it back is left to the model.
    for (const auto& step : run.test->toolboxItems()) step->setRunningStatus(status);
    run.done();
  }

  std::vector<Run> runs;
  // Number of cancels asked of the engine since the fixture was built; no test resets it.
  int cancels = 0;
  bool connected = true;
  // Off by default, so that a cancelled run stays open and its late end can be tried; on, the
  // cancel calls the run's completion before it returns.
  bool cancelEndsTheWaitingRun = false;
  std::string platform = "Android";
};

// A tap step marked as belonging to a test, unlike a toolbox tile. The prompt is where the tests
// put parameter references such as $email.
ToolboxItemPtr step(const std::string& title, std::string prompt = "") {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt(std::move(prompt));
  auto item = model::ToolboxItem::make(title, tap);
  item->setPartOfTest(true);
  return item;
}

// A step that runs another test, linked by id only. The referenced test need not be in the editor,
// which is how the dangling reference cases are made; a null one leaves the step without a
// reference.
ToolboxItemPtr runTestStep(const std::string& title, const TestPtr& referenced) {
  auto run = std::make_shared<model::RunTestInteraction>();
  if (referenced) run->setReferencedTestId(referenced->id());
  return model::ToolboxItem::make(title, run);
}

// Root titles only, in order; children have to be asked for separately.
std::vector<std::string> titles(const model::ToolboxItems& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item->title());
  return out;
}

// Holds the model and everything it is given by pointer. Members are destroyed in reverse order,
// so the model goes before the filter service, engine, file manager, executor and temporary home
// that it points to.
class EditorModel : public ::testing::Test {
 protected:
  // The projects root is passed as a function that reads the temporary home, which is declared
  // earlier and so already exists here.
  EditorModel() : files_([this] { return home_.root() / "Projects"; }, nullptr) {
    filter_ = std::make_unique<history::TestFilterService>();
    // Only what these tests observe is wired up. There is no suite service, and the optional
    // callbacks stay empty, so the model has to cope without them in every test of the fixture.
    model_ = DragDropViewModel::create({
        .mainExecutor = &main_,
        .files = &files_,
        .engine = &engine_,
        .suites = nullptr,
        .filter = filter_.get(),
        .track = [this](environment::AnalyticsEvent event,
                        const environment::AnalyticsProperties& properties) { events_.push_back({event, properties}); },
        .finalizeOpenIncidents = {},
        .deleteCostData = {},
        .resolveAppNamePlaceholders = {},
        .hasStoredActions = {},
    });
    folder_ = home_.root() / "Projects" / "Shop";
    // The project folder must exist before the first save; the tests that want a failing write
    // point the project at a plain file instead.
    fs::create_directories(folder_);
    model_->currentProject = projects::Project{base::Uuid::random(), "Shop", folder_, {}};
  }

  // Puts a test straight into the list, past the model's own way of adding. Despite the name
  // nothing is written, no event is sent and the filter service is not told, so a folder found
  // later comes from the call under test.
  TestPtr addStoredTest(const std::string& name, model::ToolboxItems steps = {}, std::int64_t index = 0) {
    auto test = model::Test::make(base::Uuid::random(), name, std::move(steps), index);
    model_->tests.push_back(test);
    return test;
  }

  // What the folder of a test holds after the queued writes are done.
  TestPtr loadSaved(const TestPtr& test) {
    // The order matters: the wait puts the write on disk and its outcome on the executor's queue,
    // and running the executor then applies that outcome to the unsaved marks. The result is null
    // when the test has no folder to load.
    model_->waitForPendingSaves();
    main_.runDue();
    return projects::loadTestFolder(projects::testFolderURL(folder_, test->id())).test;
  }

  // Counts by kind, so a test can ignore the other events a call sends along the way.
  std::size_t eventCount(environment::AnalyticsEvent event) const {
    std::size_t count = 0;
    for (const auto& [each, properties] : events_) count += each == event;
    return count;
  }

  testing::TemporaryHome home_;
  testing::ManualExecutor main_;
  projects::internal::ModelPeers modelPeers_{main_};
  projects::ProjectFileManager files_;
  ScriptedEngine engine_;
  std::unique_ptr<history::TestFilterService> filter_;
  // Every event in the order it was sent; tests that need a clean count clear it first.
  std::vector<std::pair<environment::AnalyticsEvent, environment::AnalyticsProperties>> events_;
  std::shared_ptr<DragDropViewModel> model_;
  fs::path folder_;
};

// MARK: saving

TEST_F(EditorModel, SavingTrimsNestingAndLeavesScaffoldStepsOutOfTheFileWhileTheEditorShowsThem) {
  // Three levels, one more than a saved test may hold, plus a scaffold step in front, so a single
  // save shows both the trimming and the filtering.
  auto grandchild = step("GRANDCHILD");
  auto child = step("CHILD");
  child->setChildren({grandchild});
  auto root = step("ROOT");
  root->setChildren({child});
  auto scaffold = step("OPEN APP");
  scaffold->isRuntimeScaffold = true;
  auto test = addStoredTest("Login", {scaffold, root}, 4);

  // The index passed in differs from the test's own 4 on purpose: 9 must reach the file while the
  // object in memory keeps 4.
  model_->saveTest(test, 9, *model_->currentProject);
  auto saved = loadSaved(test);
  ASSERT_TRUE(saved);
  EXPECT_EQ(titles(saved->toolboxItems()), std::vector<std::string>{"ROOT"});
  // The child survives and only what hangs below it is cut, so nesting ends at one level.
  ASSERT_EQ(saved->toolboxItems()[0]->children().size(), 1u);
  EXPECT_TRUE(saved->toolboxItems()[0]->children()[0]->children().empty());
  EXPECT_EQ(saved->index(), 9);
  // The editor keeps the scaffold step and the earlier index; the grandchild is gone in memory too.
  EXPECT_EQ(titles(test->toolboxItems()), (std::vector<std::string>{"OPEN APP", "ROOT"}));
  EXPECT_EQ(test->index(), 4);
  // Trimming works on the live steps, so a deeper step is lost from the editor as well, whereas a
  // scaffold step is left out of the written form only.
  EXPECT_TRUE(child->children().empty());
  EXPECT_FALSE(model_->isUnsaved(test->id()));
}

TEST_F(EditorModel, SavingByIdSavesOnlyATestTheEditorHolds) {
  auto held = addStoredTest("Held");
  auto stranger = model::Test::make(base::Uuid::random(), "Stranger", {}, 0);
  // An id the editor does not hold is ignored without an error. It is asked for before the held
  // one, so by the time the held test can be loaded any write for the stranger would have been
  // queued ahead of it.
  model_->saveTestWithId(stranger->id());
  model_->saveTestWithId(held->id());
  EXPECT_TRUE(loadSaved(held));
  EXPECT_FALSE(fs::exists(projects::testFolderURL(folder_, stranger->id())));
  // Without an open project there is no folder to write into, so the same call does nothing even
  // for a test in the list.
  model_->currentProject.reset();
  auto later = addStoredTest("Later");
  model_->saveTestWithId(later->id());
  EXPECT_FALSE(fs::exists(projects::testFolderURL(folder_, later->id())));
}

TEST_F(EditorModel, AFailedSaveKeepsTheOldFilesLeavesTheTestUnsavedAndSaysWhy) {
  auto test = addStoredTest("Checkout", {step("TAP", "Pay")});
  model_->saveTest(test, 0, *model_->currentProject);
  ASSERT_TRUE(loadSaved(test));
  const auto metadata = projects::testFolderURL(folder_, test->id()) / "metadata.json";
  std::ifstream before(metadata);
  // The bytes are taken before the failing save, because the comparison below is about the file's
  // content and not merely its presence.
  const std::string oldBytes((std::istreambuf_iterator<char>(before)), {});

  // A project whose folder is a file: the write cannot happen.
  const fs::path blocked = home_.root() / "Projects" / "Blocked";
  // The stream is a temporary and closes at the end of the statement, so the file is in place
  // before the save looks at the path.
  std::ofstream(blocked) << "not a folder";
  test->setName("Checkout edited");
  // Same project id, other folder: only the place of writing is broken, and the good copy under
  // the real folder must stay untouched.
  model_->saveTest(test, 0, projects::Project{model_->currentProject->id, "Shop", blocked, {}});
  model_->waitForPendingSaves();
  main_.runDue();
  EXPECT_TRUE(model_->isUnsaved(test->id()));
  ASSERT_TRUE(model_->saveFailure);
  // The message carries the name the test has now, not the one on disk, since that is what the
  // user sees in the editor.
  EXPECT_NE(model_->saveFailure->find("\"Checkout edited\" could not be saved"), std::string::npos);
  std::ifstream after(metadata);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), oldBytes);

  // The next save that reaches the disk clears the mark.
  model_->dismissSaveFailure();
  model_->saveTest(test, 0, *model_->currentProject);
  EXPECT_EQ(loadSaved(test)->name(), "Checkout edited");
  EXPECT_FALSE(model_->isUnsaved(test->id()));
  EXPECT_FALSE(model_->saveFailure);
}

// A project folder that is a file cannot be written, whether the editor writes the folders
// itself (no project screen yet) or through the project screen, which reports the failure.
TEST_F(EditorModel, AFailedSaveLeavesTheTestsUnsavedOnEitherRoad) {
  for (bool throughProjectScreen : {false, true}) {
    SCOPED_TRACE(throughProjectScreen ? "through the project screen" : "written by the editor");
    std::shared_ptr<projects::ProjectManagerViewModel> manager;
    if (throughProjectScreen)
      manager = projects::ProjectManagerViewModel::create({.mainExecutor = &main_,
                                                           .files = &files_,
                                                           .schemaCompatibility = &modelPeers_.schema,
                                                           .authoring = &modelPeers_.authoring,
                                                           .observeDidBecomeActive = projects::internal::neverActivated});
    // The model holds the project screen weakly, so the local pointer has to live through the
    // pass; in the first pass it is null and the model writes the folders itself.
    model_->projectManager = manager;
    model_->dismissSaveFailure();
    auto first = addStoredTest(throughProjectScreen ? "Second" : "First");
    const fs::path blocked = home_.root() / "Projects" / "Blocked";
    std::ofstream(blocked) << "not a folder";
    model_->saveTests({first}, projects::Project{model_->currentProject->id, "Shop", blocked, {}});
    // Checked without waiting or running the executor: unlike a single-test save, saving a list
    // has its outcome settled when the call returns.
    EXPECT_TRUE(model_->isUnsaved(first->id()));
    EXPECT_TRUE(model_->saveFailure);
  }
}

TEST_F(EditorModel, ReplacingAnInteractionChangesAndSavesOnlyTheFirstTestThatHoldsIt) {
  // Two steps in two tests hold the same interaction object, and so the same interaction id, which
  // leaves the order of the list to decide between them.
  auto shared = step("TAP", "Log in");
  auto first = addStoredTest("First", {shared});
  auto copy = model::ToolboxItem::make("TAP", shared->interaction());
  auto second = addStoredTest("Second", {copy});
  auto grandParent = step("ROOT");
  auto child = step("CHILD");
  auto grandchild = step("DEEP");
  child->setChildren({grandchild});
  grandParent->setChildren({child});
  addStoredTest("Deep", {grandParent});

  auto replacement = std::make_shared<model::TapInteraction>();
  // The interaction is found by its id, so the replacement must carry the old one's; with the new
  // id it was made with it would match nothing.
  replacement->setId(shared->interaction()->id());
  replacement->setPrompt("Sign in");
  model_->updateInteraction(replacement);
  EXPECT_EQ(first->toolboxItems()[0]->interaction(), replacement);
  // The search stops at the first match: the second test keeps the old interaction, and no folder
  // is written for it.
  EXPECT_NE(second->toolboxItems()[0]->interaction(), replacement);
  EXPECT_TRUE(loadSaved(first));
  EXPECT_FALSE(fs::exists(projects::testFolderURL(folder_, second->id())));

  // A grandchild is not searched.
  auto deep = std::make_shared<model::TapInteraction>();
  // The id does exist in the third test, two levels below a root step, so the miss comes from the
  // depth of the search and not from an unknown id.
  deep->setId(grandchild->interaction()->id());
  model_->updateInteraction(deep);
  EXPECT_NE(grandchild->interaction(), deep);
}

TEST_F(EditorModel, ShownTestsFollowTheSearchTextInOrderAndActiveRunsCountHealing) {
  addStoredTest("Login");
  addStoredTest("Checkout");
  addStoredTest("Login again");
  EXPECT_EQ(model_->filteredTests().size(), 3u);
  // The text is lower case while the names begin with a capital, so the match ignores case. The
  // shown tests keep the order of the list, with Checkout dropped from between the two.
  filter_->setSearchText("login");
  auto shown = model_->filteredTests();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->name(), "Login");
  EXPECT_EQ(shown[1]->name(), "Login again");

  EXPECT_FALSE(model_->isAnyTestActive());
  // A test being healed counts as active even though no running test and no queued run is set, so
  // everything that is refused during a run is refused here too.
  model_->healingTest = model_->tests[0];
  EXPECT_TRUE(model_->isAnyTestActive());
}

TEST_F(EditorModel, WithoutAnOpenProjectTheVisualMemoryFlagIsOff) {
  // Set by hand to a stale value, so the refresh has to turn it off and not just leave it as it
  // was.
  model_->hasVisualMemory = true;
  model_->currentProject.reset();
  model_->refreshVisualMemoryFlag();
  EXPECT_FALSE(model_->hasVisualMemory);
}

// MARK: test lifecycle

TEST_F(EditorModel, ANewTestComesFirstWithAnIndexBelowTheLowest) {
  // Each case states the indexes already in the list and the one the new test should get.
  struct Case {
    const char* what;
    std::vector<std::int64_t> indexes;
    bool projectOpen;
    bool added;
    std::int64_t expectedIndex;
  };
  // The new index is the lowest existing one minus one: 0, 3 and 7 give -1, and -4 and 2 give -5.
  // An empty list starts at 0.
  const std::vector<Case> cases = {
      {"the first test of an empty project", {}, true, true, 0},
      {"indexes 0, 3 and 7", {0, 3, 7}, true, true, -1},
      {"negative indexes", {-4, 2}, true, true, -5},
      {"no open project", {1}, false, false, 0},
  };
  const auto project = *model_->currentProject;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model_->tests.clear();
    events_.clear();
    // The project is kept aside and put back for each case, since the last case closes it.
    model_->currentProject = c.projectOpen ? std::optional(project) : std::nullopt;
    for (auto index : c.indexes) addStoredTest("Existing", {}, index);
    EXPECT_EQ(model_->addTest("Sign up"), c.added);
    if (!c.added) {
      // A refused add leaves the list at its old length and sends no event.
      EXPECT_EQ(model_->tests.size(), c.indexes.size());
      EXPECT_TRUE(events_.empty());
      continue;
    }
    ASSERT_EQ(model_->tests.size(), c.indexes.size() + 1);
    auto added = model_->tests.front();
    EXPECT_EQ(added->name(), "Sign up");
    EXPECT_EQ(added->index(), c.expectedIndex);
    // The project carries its own list of tests, which has to follow the editor's after every add.
    EXPECT_EQ(model_->currentProject->tests, model_->tests);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].first, environment::AnalyticsEvent::testCreated);
    // The count includes the new test: with three tests before, the event says 4.
    EXPECT_EQ(std::get<std::int64_t>(events_[0].second.at("test_count")),
              static_cast<std::int64_t>(c.indexes.size() + 1));
    auto saved = loadSaved(added);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->index(), c.expectedIndex);
    EXPECT_TRUE(saved->toolboxItems().empty());
  }
}

TEST_F(EditorModel, ANewTestBelowTheLowestPossibleIndexRenumbersEveryTest) {
  // The smallest 64-bit value leaves no room for "lowest minus one", which would overflow. The
  // model then numbers the whole list from 0 in display order: New 0, Lowest 1, Other 2.
  auto lowest = addStoredTest("Lowest", {}, std::numeric_limits<std::int64_t>::min());
  auto other = addStoredTest("Other", {}, 5);
  ASSERT_TRUE(model_->addTest("New"));
  ASSERT_EQ(model_->tests.size(), 3u);
  EXPECT_EQ(model_->tests[0]->name(), "New");
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(model_->tests[i]->index(), static_cast<std::int64_t>(i));
  // The renumbering touches tests that were not added now, so they must be written as well;
  // otherwise a reload would sort by their old indexes.
  EXPECT_EQ(loadSaved(other)->index(), 2);
  EXPECT_EQ(loadSaved(lowest)->index(), 1);
}

TEST_F(EditorModel, DeletingATestRemovesItsFolderAndItFromTheList) {
  auto kept = addStoredTest("Kept");
  auto gone = addStoredTest("Gone", {step("TAP"), step("TAP")});
  model_->saveTestWithId(gone->id());
  ASSERT_TRUE(loadSaved(gone));
  auto stranger = model::Test::make(base::Uuid::random(), "Stranger", {}, 0);
  // Deleting a test the editor does not hold leaves the list as it is.
  model_->deleteTest(stranger);
  EXPECT_EQ(model_->tests.size(), 2u);
  model_->deleteTest(gone);
  ASSERT_EQ(model_->tests.size(), 1u);
  EXPECT_EQ(model_->tests[0], kept);
  EXPECT_FALSE(fs::exists(projects::testFolderURL(folder_, gone->id())));
  // Both calls send the event, the one for the stranger too, hence 2; the last event belongs to
  // the removed test with its two steps.
  ASSERT_EQ(eventCount(environment::AnalyticsEvent::testDeleted), 2u);
  EXPECT_EQ(std::get<std::int64_t>(events_.back().second.at("step_count")), 2);
}

TEST_F(EditorModel, DeletingATestNeverFollowsALinkOutOfTheProject) {
  // The user's own folder elsewhere, which a project from a repository may carry links to.
  const fs::path elsewhere = home_.root() / "Elsewhere";
  base::ensureDirectory(elsewhere / "Shots");
  base::writeFileAtomically(elsewhere / "keep.txt", "mine");
  base::writeFileAtomically(elsewhere / "Shots" / "keep.txt", "mine");
  auto linked = addStoredTest("Linked");  // its whole folder is a link
  // Here the test's folder is itself the link, so a delete that followed it would empty the
  // target.
  fs::create_directory_symlink(elsewhere, projects::testFolderURL(folder_, linked->id()));
  auto holding = addStoredTest("Holding", {step("TAP")});  // its folder holds a link
  model_->saveTestWithId(holding->id());
  ASSERT_TRUE(loadSaved(holding));
  // Here the link sits inside a real folder, where a recursive delete meets it on the way down.
  fs::create_directory_symlink(elsewhere / "Shots", projects::testFolderURL(folder_, holding->id()) / "Captures");

  model_->deleteTest(linked);
  model_->deleteTest(holding);
  EXPECT_TRUE(model_->tests.empty());
  // The status of the link itself is asked for. A plain existence check follows links, and the
  // target is meant to survive, so it could not tell whether the link is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(projects::testFolderURL(folder_, linked->id()))));
  EXPECT_FALSE(fs::exists(projects::testFolderURL(folder_, holding->id())));
  EXPECT_EQ(base::readFile(elsewhere / "keep.txt"), "mine");
  EXPECT_EQ(base::readFile(elsewhere / "Shots" / "keep.txt"), "mine");
}

// Built without the shared fixture, as a real suite service is needed. The model is declared last
// among the services, so it is destroyed before the ones it points to.
TEST(EditorSuites, ANewTestJoinsTheSelectedSuiteAndADeletedOneLeavesEverySuite) {
  testing::TemporaryHome home;
  testing::ManualExecutor main;
  projects::ProjectFileManager files([&] { return home.root() / "Projects"; }, nullptr);
  suites::SuiteStorage storage(nullptr, nullptr);
  testing::LocalBus bus;
  suites::SuiteService suites({.mainExecutor = &main,
                               .storage = &storage,
                               .bus = &bus.bus,
                               .track = [](environment::AnalyticsEvent, const environment::AnalyticsProperties&) {},
                               .now = [] { return base::Date{}; }});
  const fs::path folder = home.root() / "Projects" / "Shop";
  fs::create_directories(folder);
  suites.setProject(folder);
  // No filter service and no analytics callback are given, so adding, listing and deleting must
  // also work without them.
  auto model = DragDropViewModel::create({.mainExecutor = &main, .files = &files, .suites = &suites});
  model->currentProject = projects::Project{base::Uuid::random(), "Shop", folder, {}};

  ASSERT_TRUE(model->addTest("Unfiled"));
  auto smoke = suites.createSuite("Smoke", std::nullopt, std::nullopt);
  auto nightly = suites.createSuite("Nightly", std::nullopt, std::nullopt);
  ASSERT_TRUE(smoke && nightly);
  // No suite is selected while this test is added, so it joins none; suites created afterwards do
  // not pick it up.
  EXPECT_TRUE(suites.suiteIdsContaining(model->tests[0]->id()).empty());
  // The selection is read when a test is added, so from here on a new test goes into this suite.
  suites.selectedSuiteId.set(smoke->id);
  ASSERT_TRUE(model->addTest("Filed"));
  auto filed = model->tests[0];
  EXPECT_TRUE(suites.isTestInSuite(filed->id(), smoke->id));
  // The shown tests are the selected suite's.
  ASSERT_EQ(model->filteredTests().size(), 1u);
  EXPECT_EQ(model->filteredTests()[0], filed);

  // A second membership makes the deletion prove that it clears every suite and not just the
  // selected one.
  suites.addTests(filed->id(), nightly->id);
  model->deleteTest(filed);
  EXPECT_TRUE(suites.suiteIdsContaining(filed->id()).empty());
  EXPECT_EQ(model->tests.size(), 1u);
  // Drains the write queue while the temporary home still exists.
  model->waitForPendingSaves();
}

TEST_F(EditorModel, TheAgentRoadStoresAddsAndDeletesThroughTheSameLifecycle) {
  auto first = addStoredTest("Login", {}, 0);
  auto second = addStoredTest("Checkout", {}, 1);
  auto& agent = model_->agentEditor();
  // Covers both halves of storing: replacing a test by id, where the position is ignored, and
  // inserting a new one at the position.
  struct Case {
    const char* what;
    bool replacesSecond;
    std::size_t position;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"an edited test stays where it is", true, 0, {"Login", "Edited"}},
      {"a new test at the front", false, 0, {"Edited", "Login", "Checkout"}},
      {"a new test in the middle", false, 1, {"Login", "Edited", "Checkout"}},
      {"a position past the end appends", false, 9, {"Login", "Checkout", "Edited"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from the same two tests, so an insertion does not shift the positions of
    // the next case.
    model_->tests = {first, second};
    // Always a new object. With the second test's id it must take that test's slot in the list;
    // with a random id it counts as new.
    auto saved = model::Test::make(c.replacesSecond ? second->id() : base::Uuid::random(), "Edited", {}, 1);
    agent.saveTest(saved, c.position);
    std::vector<std::string> names;
    for (const auto& test : agent.tests()) names.push_back(test->name());
    EXPECT_EQ(names, c.expected);
    EXPECT_EQ(model_->currentProject->tests, model_->tests);
    auto loaded = loadSaved(saved);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name(), "Edited");
  }
  model_->tests = {first, second};
  // Adding goes to the front as for the user, giving Sign up, Login, Checkout; deleting Login then
  // leaves two.
  ASSERT_TRUE(agent.addTest("Sign up"));
  EXPECT_EQ(agent.tests().front()->name(), "Sign up");
  agent.deleteTest(first);
  EXPECT_EQ(agent.tests().size(), 2u);
  EXPECT_EQ(agent.currentProjectName(), "Shop");
}

// MARK: unbound parameters

TEST_F(EditorModel, TheUnboundScanListsTheTestThenItsStepsDepthFirst) {
  auto callee = addStoredTest("Callee", {step("TAP", "Type $user and $pin")});
  // The callee has a value for one of its two parameters. The caller's step is still expected to
  // list both, because a run-test step needs its own arguments and the callee's stored values do
  // not fill them.
  callee->setParameterValues({{"user", "ann"}});

  struct Case {
    const char* what;
    std::function<TestPtr()> make;
    std::vector<UnboundParameterRef> expected;
  };
  // Each maker runs inside the loop, and the tests it makes are not added to the editor: the scan
  // takes the test it is given and looks up only the referenced ones in the list.
  const std::vector<Case> cases = {
      {"a test parameter without a value",
       [&] { return model::Test::make(base::Uuid::random(), "Login", {step("TAP", "Enter $email")}, 0); },
       {{"Test \"Login\"", "email"}}},
      {"an empty value is unbound, spaces are bound",
       [&] {
         // Three cases in one prompt: a has an empty value and is reported, b holds two spaces and
         // counts as bound, and the doubled dollar sign before c makes no parameter, so c is not
         // reported although it has no value.
         auto test = model::Test::make(base::Uuid::random(), "Login", {step("TAP", "$a $b $$c")}, 0);
         test->setParameterValues({{"a", ""}, {"b", "  "}});
         return test;
       },
       {{"Test \"Login\"", "a"}}},
      {"a run-test step without arguments for the callee's parameters",
       [&] {
         return model::Test::make(base::Uuid::random(), "Caller", {runTestStep("RUN TEST", callee)}, 0);
       },
       {{"Step \"RUN TEST\" \u2192 Callee", "pin"}, {"Step \"RUN TEST\" \u2192 Callee", "user"}}},
      {"a run-test step naming a test that is not there adds nothing",
       [&] {
         // This test is never put into the editor's list, so the reference cannot be resolved and
         // its $x cannot be found.
         auto gone = model::Test::make(base::Uuid::random(), "Gone", {step("TAP", "$x")}, 0);
         return model::Test::make(base::Uuid::random(), "Caller", {runTestStep("RUN TEST", gone)}, 0);
       },
       {}},
      {"a user-defined step, then its embedded steps, then the children",
       [&] {
         auto instance = std::make_shared<model::UserDefinedInteraction>();
         instance->setEmbeddedItems({step("TAP", "Use $code")});
         instance->setOriginalTemplateName("Sign in");
         auto udi = model::ToolboxItem::make("SIGN IN", instance);
         udi->setChildren({step("CHILD", "Then $after")});
         auto test = model::Test::make(base::Uuid::random(), "Flow", {udi}, 0);
         // The test gives values to both names, so nothing is missing at the level of the test.
         // What remains is the step's own parameter from its embedded prompt, which the test's
         // value does not fill.
         test->setParameterValues({{"code", "1"}, {"after", "2"}});
         return test;
       },
       {{"Step \"SIGN IN\" \u2192 Sign in", "code"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(model_->findUnboundParameters(*c.make()), c.expected);
  }
}

// MARK: reference cycles

TEST_F(EditorModel, ACycleIsOnlyWarnedAboutAndARunTestInsideAUserDefinedStepDoesNotCount) {
  auto a = addStoredTest("A");
  auto b = addStoredTest("B");
  auto c = addStoredTest("C");
  auto login = addStoredTest("Login");
  // A test that already runs itself also shows that the search ends: the case from A to Login
  // walks into this loop and must come back without a path.
  login->setToolboxItems({runTestStep("RUN TEST", login)});
  auto ab = runTestStep("RUN TEST", b);
  a->setToolboxItems({ab});
  auto bc = runTestStep("RUN TEST", c);
  auto parent = step("PARENT");
  // B reaches C only through this child, so the chain A, B, C depends on children being searched
  // as well as roots.
  parent->setChildren({bc});  // the reference in a child step counts
  b->setToolboxItems({parent});

  struct Case {
    const char* what;
    base::Uuid owning;
    base::Uuid referenced;
    std::optional<std::string> expected;
  };
  const auto orphan = base::Uuid::random();
  // A test that is not in the list has no name to show, so the message uses the first eight
  // characters of its id and an ellipsis.
  const std::string orphanShort = orphan.string().substr(0, 8) + "\u2026";
  // The search runs from the referenced test back to the owner. For C referring to A it finds A,
  // B, C, and the new reference closes the ring, so the message begins and ends with A.
  std::vector<Case> cases = {
      {"a test that runs itself", login->id(), login->id(),
       "Adding reference 'Login' \u2192 'Login' creates a cycle:\nLogin \u2192 Login"},
      {"a chain A, B, C back to A", c->id(), a->id(),
       "Adding reference 'C' \u2192 'A' creates a cycle:\nA \u2192 B \u2192 C \u2192 A"},
      {"no path back", a->id(), login->id(), std::nullopt},
      {"a test not in the project", a->id(), base::Uuid::random(), std::nullopt},
      {"an unknown owner referencing itself", orphan, orphan,
       "Adding reference '" + orphanShort + "' \u2192 '" + orphanShort + "' creates a cycle:\n" + orphanShort +
           " \u2192 \u2026 \u2192 " + orphanShort + " \u2192 " + orphanShort},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    // The answer is a text or nothing; the call neither adds the reference nor prevents it.
    EXPECT_EQ(model_->checkReferenceCycle(each.owning, each.referenced), each.expected);
  }

  // The same reference from C to A hidden inside a user-defined step closes no cycle.
  auto instance = std::make_shared<model::UserDefinedInteraction>();
  // B now reaches C only through an embedded step, which the search does not follow, so the path
  // from A ends at B.
  instance->setEmbeddedItems({runTestStep("RUN TEST", c)});
  b->setToolboxItems({model::ToolboxItem::make("UDI", instance)});
  EXPECT_EQ(model_->checkReferenceCycle(c->id(), a->id()), std::nullopt);
  // A renamed test shows in the next message.
  login->setName("Sign in");
  // Names are looked up at each call, so a rename needs no refresh.
  EXPECT_EQ(model_->checkReferenceCycle(login->id(), login->id()),
            "Adding reference 'Sign in' \u2192 'Sign in' creates a cycle:\nSign in \u2192 Sign in");
}

// MARK: runs

TEST_F(EditorModel, RunBlockersReportUnboundParametersFirstThenAMissingDevice) {
  struct Case {
    const char* what;
    bool unbound;
    bool connected;
    std::optional<std::string> blocker;
  };
  const std::vector<Case> cases = {
      {"both apply: the parameters come first", true, false, "unbound-parameters"},
      {"only the device", false, false, "no-device-connected"},
      {"only the parameters", true, true, "unbound-parameters"},
      {"nothing blocks", false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Ends whatever the previous pass left going, so a running test cannot be taken for one
    // started by this pass.
    model_->cancelRuns();
    model_->runBlocker.reset();
    model_->tests.clear();
    // The engine's list is emptied as well, because each pass checks the number of runs from zero.
    engine_.runs.clear();
    engine_.connected = c.connected;
    auto test = addStoredTest("Login", {step("TAP", c.unbound ? "Enter $email" : "Enter mail")});
    model_->runTest(test);
    if (!c.blocker) {
      EXPECT_FALSE(model_->runBlocker);
      EXPECT_EQ(model_->currentRunningTest, test);
      EXPECT_EQ(engine_.runs.size(), 1u);
      continue;
    }
    ASSERT_TRUE(model_->runBlocker);
    EXPECT_EQ(model_->runBlocker->id(), *c.blocker);
    // A refusal leaves no trace of a run: no running test is set and the engine is never called.
    EXPECT_FALSE(model_->currentRunningTest);
    EXPECT_TRUE(engine_.runs.empty());
  }
  auto device = RunBlockedReason::noDeviceConnected("Android");
  EXPECT_EQ(device.message(),
            "Connect a Android simulator or physical device before running a test. Use the \"Boot & Connect\" panel on "
            "the right to get started.");
  // Each unbound parameter gets a bullet of its own, in the order given, with the place first and
  // the name after it.
  auto unbound = RunBlockedReason::unboundParameters({{"Test \"Login\"", "email"}, {"Step \"TAP\"", "pin"}});
  EXPECT_EQ(unbound.message(),
            "These parameters have no value, so the test would fail when it reaches them. Set them first:\n\n"
            "\u2022 Test \"Login\" \u2192 $email\n\u2022 Step \"TAP\" \u2192 $pin\n\n"
            "Open the test or the relevant step to fill them in.");
}

TEST_F(EditorModel, ARefusedRunLeavesARunInProgressGoingOn) {
  auto running = addStoredTest("Running", {step("TAP")});
  auto unbound = addStoredTest("Unbound", {step("TAP", "$x")});
  model_->runTest(running);
  // The blockers are checked before the current run is cancelled. The other way round, a refused
  // start would already have stopped the running test.
  model_->runTest(unbound);
  EXPECT_EQ(model_->currentRunningTest, running);
  EXPECT_EQ(engine_.cancels, 0);
  ASSERT_TRUE(model_->runBlocker);
}

TEST_F(EditorModel, RepeatsFollowTheRunCountAndAFailureEndsThem) {
  struct Case {
    const char* what;
    std::int64_t runCount;
    std::vector<RunningStatus> verdicts;
    std::size_t expectedRuns;
  };
  // A run count below 1 is treated as 1, and a pass that fails ends the series: of three planned
  // passes, a failure on the second leaves two.
  const std::vector<Case> cases = {
      {"run count 0 runs once", 0, {RunningStatus::success}, 1},
      {"run count 1 runs once", 1, {RunningStatus::success}, 1},
      {"three passes that succeed", 3, {RunningStatus::success, RunningStatus::success, RunningStatus::success}, 3},
      {"a failure on pass 2 ends the repeats", 3, {RunningStatus::success, RunningStatus::failed}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model_->tests.clear();
    engine_.runs.clear();
    events_.clear();
    auto test = addStoredTest("Login", {step("TAP")});
    test->setRunCount(c.runCount);
    model_->runTest(test);
    std::vector<int> iterations;
    for (auto verdict : c.verdicts) {
      // The next pass must have begun by now, since the clock was moved by the whole gap at the
      // end of the previous turn of the loop.
      ASSERT_EQ(model_->currentRunningTest, test);
      iterations.push_back(model_->currentRepeatIteration);
      engine_.finishLatest(verdict);
      // Also done after the last verdict, which gives a pass too many the chance to start and be
      // counted below.
      main_.advance(DragDropViewModel::kRepeatGap);
    }
    EXPECT_EQ(engine_.runs.size(), c.expectedRuns);
    // Each pass reports its own completion, so three passes send three events and not one for the
    // series.
    EXPECT_EQ(eventCount(environment::AnalyticsEvent::testRunCompleted), c.expectedRuns);
    for (std::size_t i = 0; i < iterations.size(); ++i) EXPECT_EQ(iterations[i], static_cast<int>(i + 1));
    EXPECT_FALSE(model_->currentRunningTest);
    EXPECT_EQ(model_->currentRepeatIteration, 1);
  }
}

TEST_F(EditorModel, AStopDuringTheGapBetweenRepeatsPreventsThePendingPass) {
  auto test = addStoredTest("Login", {step("TAP")});
  test->setRunCount(3);
  model_->runTest(test);
  engine_.finishLatest(RunningStatus::success);
  ASSERT_FALSE(model_->currentRunningTest);
  // The counter already names the coming pass during the gap, although no test is running.
  EXPECT_EQ(model_->currentRepeatIteration, 2);
  // 100 of the 300 milliseconds have passed, so the stop lands while the next pass is scheduled;
  // the full second afterwards covers the time at which it would have started.
  main_.advance(std::chrono::milliseconds(100));
  model_->cancelRuns();
  main_.advance(std::chrono::seconds(1));
  EXPECT_FALSE(model_->currentRunningTest);
  EXPECT_EQ(engine_.runs.size(), 1u);
  EXPECT_EQ(model_->currentRepeatIteration, 1);
}

TEST_F(EditorModel, ACancelledOrSupersededRunNeverReportsItsEnd) {
  auto first = addStoredTest("First", {step("TAP")});
  auto second = addStoredTest("Second", {step("TAP")});
  model_->runTest(first);
  // Marks the step as the engine would in the middle of a run, so the reset to not running below
  // is visible.
  first->toolboxItems()[0]->setRunningStatus(RunningStatus::running);
  model_->runTest(second);  // cancels the first
  EXPECT_EQ(engine_.cancels, 1);
  EXPECT_EQ(first->toolboxItems()[0]->runningStatus(), RunningStatus::notRunning);
  ASSERT_EQ(engine_.runs.size(), 2u);
  // The old completion is still callable and has to be recognised as stale. Otherwise it would
  // clear the running test, which is now the second, and report a run that was cancelled.
  engine_.runs[0].done();  // the old run's end arrives late
  EXPECT_EQ(model_->currentRunningTest, second);
  EXPECT_EQ(eventCount(environment::AnalyticsEvent::testRunCompleted), 0u);
}

TEST_F(EditorModel, AQueuedRunGoesThroughTheEditorsTestsInOrderWhateverTheirVerdicts) {
  auto a = addStoredTest("A", {step("TAP")});
  auto b = addStoredTest("B", {step("TAP")});
  auto stranger = model::Test::make(base::Uuid::random(), "Stranger", {}, 0);
  bool done = false;
  // The given order differs from the editor's and includes a test the editor does not hold. The
  // queue keeps the given order, B then A, and drops the stranger, so the event counts 2.
  model_->runTestsAndWait({b, stranger, a}, {}, [&] { done = true; });
  EXPECT_TRUE(model_->isQueuedRunActive);
  ASSERT_EQ(eventCount(environment::AnalyticsEvent::testRunStarted), 1u);
  EXPECT_EQ(std::get<std::int64_t>(events_[0].second.at("test_count")), 2);
  EXPECT_EQ(model_->currentRunningTest, b);
  engine_.finishLatest(RunningStatus::failed);
  // The next test starts within the completion of the one before, without a turn of the executor,
  // and a failed verdict does not stop the queue.
  EXPECT_EQ(model_->currentRunningTest, a);
  main_.runDue();
  // The wait covers the whole queue, so the end of the first test must not release it.
  EXPECT_FALSE(done);
  engine_.finishLatest(RunningStatus::success);
  main_.runDue();
  EXPECT_TRUE(done);
  EXPECT_FALSE(model_->isQueuedRunActive);
  EXPECT_EQ(engine_.runs.size(), 2u);
}

// The values the run blocker found bound are the ones the run types: each test of a queue runs
// as a copy with its own values filled in, and takes that copy's outcome back; a test whose
// values name no parameter of it runs as itself.
TEST_F(EditorModel, AQueuedRunPerformsEachTestWithItsOwnParameterValues) {
  auto login = addStoredTest("Login", {step("TYPE", "Type $user"), step("TAP", "Tap $button")});
  // Both parameters have a value here, so the run is not blocked and the engine should receive
  // prompts with the values in place.
  login->setParameterValues({{"user", "ada"}, {"button", "Log in"}});
  auto plain = addStoredTest("Plain", {step("TAP", "Tap Next")});
  plain->setParameterValues({{"user", "bob"}});
  model_->runTests({login, plain});
  ASSERT_FALSE(model_->runBlocker);
  ASSERT_EQ(engine_.runs.size(), 1u);
  const auto ran = engine_.runs[0].test;
  EXPECT_NE(ran, login);
  // The copy keeps the id, so whatever looks the running test up by id still finds the stored one.
  EXPECT_EQ(ran->id(), login->id());
  EXPECT_EQ(ran->toolboxItems()[0]->interaction()->prompt(), "Type ada");
  EXPECT_EQ(ran->toolboxItems()[1]->interaction()->prompt(), "Tap Log in");
  EXPECT_EQ(login->toolboxItems()[0]->interaction()->prompt(), "Type $user") << "the stored test keeps its references";
  // The verdict is set on the copy's steps; the check below shows that it reaches the stored test,
  // which the editor displays.
  engine_.finishLatest(RunningStatus::failed);
  EXPECT_EQ(login->passed(), RunningStatus::failed) << "the copy's outcome is the test's";
  ASSERT_EQ(engine_.runs.size(), 2u);
  // The same object, not a copy: its value is for a name that no prompt uses, so there is nothing
  // to fill in.
  EXPECT_EQ(engine_.runs[1].test, plain);
  engine_.finishLatest(RunningStatus::success);
  EXPECT_EQ(plain->passed(), RunningStatus::success);
}

// Stop while the first test of a queue still waits for its connection: the run that never
// started is not reported completed, and the queue's next test does not begin its own wait.
TEST_F(EditorModel, AStopDuringTheConnectionWaitEndsTheQueueSilently) {
  auto a = addStoredTest("A", {step("TAP")});
  auto b = addStoredTest("B", {step("TAP")});
  // The engine now calls the run's completion from inside the cancel, so the model hears of an end
  // while it is still stopping. It must already count that run as over, or it would report it and
  // start B.
  engine_.cancelEndsTheWaitingRun = true;
  model_->runTests({a, b});
  ASSERT_EQ(model_->currentRunningTest, a);
  ASSERT_EQ(engine_.runs.size(), 1u);
  // Taken before the stop, so the check is about events the stop itself might add.
  const auto completedBefore = eventCount(environment::AnalyticsEvent::testRunCompleted);
  model_->cancelRuns();
  main_.runDue();
  EXPECT_EQ(engine_.cancels, 1);
  EXPECT_EQ(eventCount(environment::AnalyticsEvent::testRunCompleted), completedBefore);
  EXPECT_EQ(engine_.runs.size(), 1u) << "the next test began a wait after the Stop";
  EXPECT_EQ(model_->currentRunningTest, nullptr);
  EXPECT_FALSE(model_->isQueuedRunActive);
}

// The run's owner cancels it (an agent's cancel_run, the scheduler going): the queue stops as
// Stop stops it, the engine is told at once, and the wait ends; a later queued run is not
// touched by the old run's cancellation.
TEST_F(EditorModel, CancellingAQueuedRunsTokenStopsThatRunAndEndsTheWait) {
  auto a = addStoredTest("A", {step("TAP")});
  auto b = addStoredTest("B", {step("TAP")});
  base::CancellationToken cancellation;
  bool done = false;
  model_->runTestsAndWait({a, b}, cancellation, [&] { done = true; });
  ASSERT_EQ(model_->currentRunningTest, a);
  // Cancelling the token only asks for the stop; the executor has to run before the model acts on
  // it.
  cancellation.cancel();
  main_.runDue();
  EXPECT_TRUE(done);
  EXPECT_FALSE(model_->isQueuedRunActive);
  EXPECT_EQ(model_->currentRunningTest, nullptr);
  EXPECT_EQ(engine_.cancels, 1);
  // The engine still holds the completion of A. Calling it after the stop must not move the queue
  // on to B.
  engine_.finishLatest(RunningStatus::success);  // the stopped run's late end starts nothing
  EXPECT_EQ(engine_.runs.size(), 1u);

  base::CancellationToken old;
  model_->runTestsAndWait({a}, old, {});
  // Starting a second queue replaces the first, whose token stays usable by its owner. That token
  // must be tied to its own run, or this cancel would stop B.
  model_->runTestsAndWait({b}, {}, {});  // supersedes the first
  old.cancel();
  main_.runDue();
  EXPECT_EQ(model_->currentRunningTest, b);
  EXPECT_TRUE(model_->isQueuedRunActive);
}

TEST_F(EditorModel, TheOutsideRoadMeetsTheSameBlockersAsARunTheUserStarts) {
  auto plain = addStoredTest("Plain", {step("TAP")});
  auto unbound = addStoredTest("Unbound", {step("TAP", "$x")});
  struct Case {
    const char* name;
    TestPtr test;
    bool connected;
    const char* blocker;
  };
  // The same order as for a run by the user: with both conditions present the unbound parameters
  // are named and the device is not.
  for (const auto& c : {Case{"no device", plain, false, "no-device-connected"},
                        Case{"unbound before no device", unbound, false, "unbound-parameters"},
                        Case{"unbound with a device", unbound, true, "unbound-parameters"}}) {
    SCOPED_TRACE(c.name);
    engine_.connected = c.connected;
    model_->runBlocker.reset();
    const auto runsBefore = engine_.runs.size();
    bool done = false;
    model_->runTestsAndWait({c.test}, {}, [&] { done = true; });
    main_.runDue();
    // A caller waits on this completion, so a refusal has to release it too; the reason is found
    // in the blocker.
    EXPECT_TRUE(done);  // a refused run ends the wait at once
    EXPECT_EQ(engine_.runs.size(), runsBefore);
    EXPECT_FALSE(model_->isQueuedRunActive);
    ASSERT_TRUE(model_->runBlocker);
    EXPECT_EQ(model_->runBlocker->id(), c.blocker);
  }

  engine_.connected = true;
  model_->runBlocker.reset();
  bool done = false;
  model_->runTestsAndWait({plain}, {}, [&] { done = true; });
  EXPECT_EQ(model_->currentRunningTest, plain);
  // No verdict ever arrives for this run, so the stop alone must end the wait.
  model_->cancelRuns();  // a stop ends the wait
  main_.runDue();
  EXPECT_TRUE(done);

  // Nothing of the list in the editor: nothing starts and no event is sent.
  done = false;
  events_.clear();
  // With every requested test unknown to the editor the queue is empty: the wait still ends, and
  // no start is reported for nothing.
  model_->runTestsAndWait({model::Test::make(base::Uuid::random(), "Elsewhere", {}, 0)}, {}, [&] { done = true; });
  main_.runDue();
  EXPECT_TRUE(done);
  EXPECT_TRUE(events_.empty());
}

TEST_F(EditorModel, TheRunToggleSettlesForAQuarterSecond) {
  model_->settleRunToggle();
  EXPECT_TRUE(model_->isRunToggleSettling);
  // One millisecond short of the settle time, so the next step hits the boundary exactly: still
  // settling at 249, released at 250.
  main_.advance(std::chrono::milliseconds(249));
  EXPECT_TRUE(model_->isRunToggleSettling);
  main_.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(model_->isRunToggleSettling);
}

// The analytics count every step a test holds: children and the steps inside a user-defined
// step as well, as the project's loading and a template's saving count them.
TEST_F(EditorModel, RunAndDeleteEventsCountNestedAndEmbeddedSteps) {
  auto parent = step("PARENT");
  parent->setChildren({step("CHILD")});
  auto instance = std::make_shared<model::UserDefinedInteraction>();
  instance->setEmbeddedItems({step("FIRST"), step("SECOND")});
  auto test = addStoredTest("Checkout", {parent, model::ToolboxItem::make("UDI", instance)});
  // A count of root steps would give 2 and one with children 3; only with the two embedded steps
  // does it reach 5.
  const std::int64_t total = 5;  // PARENT, CHILD, UDI, FIRST, SECOND

  model_->runTests({test});
  ASSERT_EQ(eventCount(environment::AnalyticsEvent::testRunStarted), 1u);
  EXPECT_EQ(std::get<std::int64_t>(events_.back().second.at("step_count")), total);
  engine_.finishLatest(RunningStatus::success);
  ASSERT_EQ(eventCount(environment::AnalyticsEvent::testRunCompleted), 1u);
  EXPECT_EQ(std::get<std::int64_t>(events_.back().second.at("step_count")), total);
  main_.runDue();

  model_->deleteTest(test);
  ASSERT_EQ(eventCount(environment::AnalyticsEvent::testDeleted), 1u);
  EXPECT_EQ(std::get<std::int64_t>(events_.back().second.at("step_count")), total);
}

TEST_F(EditorModel, ACompletionWithoutAStartTimeStillReportsAZeroDuration) {
  auto test = addStoredTest("Login", {step("TAP")});
  // Called directly, with no run started, so there is no start time to measure from. The duration
  // is sent as 0 and not left out, and the step that never ran makes the status a failure.
  model_->handleRunCompleted(test);
  ASSERT_EQ(eventCount(environment::AnalyticsEvent::testRunCompleted), 1u);
  EXPECT_EQ(std::get<std::int64_t>(events_.back().second.at("duration_s")), 0);
  EXPECT_EQ(std::get<std::string>(events_.back().second.at("status")), "failure");
}

// MARK: step placement

TEST_F(EditorModel, PlacementInsertsMovesNestsOutdentsAndDeletesThenSaves) {
  using Titles = std::vector<std::string>;
  // The expected roots and the children of whichever step ends up first, which is not always S1,
  // and whether the action should have written the test.
  struct Case {
    const char* what;
    std::function<void(DragDropViewModel&, const TestPtr&, const TestPtr&)> act;
    Titles roots;
    Titles childrenOfFirst;
    bool saved;
  };
  auto at = [](const TestPtr& test, std::size_t i) { return test->toolboxItems()[i]; };
  // An id that belongs to no step, for the drop that names a parent which cannot be found.
  const base::Uuid nowhere = base::Uuid::random();
  const std::vector<Case> cases = {
      {"indent step 3 on previous false", [&](auto& m, auto& t, auto&) {
         // S3 goes under the root step before it, S2; the children checked below are those of S1
         // and stay as they were.
         m.indentStep(at(t, 2), t->id(), model::PreviousStepCondition::previousFailed);
       }, {"S1", "S2", "S4"}, {"C1"}, true},
      {"indenting the first step changes nothing", [&](auto& m, auto& t, auto&) {
         // There is no step before the first one to nest under, so nothing changes and nothing is
         // written.
         m.indentStep(at(t, 0), t->id(), model::PreviousStepCondition::previousSucceeded);
       }, {"S1", "S2", "S3", "S4"}, {"C1"}, false},
      {"a step that holds children is never nested", [&](auto& m, auto& t, auto&) {
         // The first call puts S3 under S2, which makes S2 a parent. The second call is then
         // refused, because nesting S2 would push S3 to a second level; the write comes from the
         // first call.
         m.indentStep(at(t, 2), t->id(), model::PreviousStepCondition::previousSucceeded);
         m.indentStep(at(t, 1), t->id(), model::PreviousStepCondition::previousSucceeded);
       }, {"S1", "S2", "S4"}, {"C1"}, true},
      {"outdent a child after its parent", [&](auto& m, auto& t, auto&) {
         // The child lands directly behind its former parent, not at the end of the list.
         m.outdentStep(at(t, 0)->children()[0], t->id());
       }, {"S1", "C1", "S2", "S3", "S4"}, {}, true},
      {"delete a root step with its children", [&](auto& m, auto& t, auto&) { m.deleteStep(at(t, 0), t->id()); },
       {"S2", "S3", "S4"}, {}, true},
      {"delete a child only", [&](auto& m, auto& t, auto&) { m.deleteStep(at(t, 0)->children()[0], t->id()); },
       {"S1", "S2", "S3", "S4"}, {}, true},
      {"move within the test past the end", [&](auto& m, auto& t, auto&) {
         // An index past the end is brought down to the end. S1 takes its child with it, so the
         // step that is now first has none.
         m.dropStep(at(t, 0), t->id(), t->id(), 99, std::nullopt);
       }, {"S2", "S3", "S4", "S1"}, {}, true},
      {"move within the test to a negative index", [&](auto& m, auto& t, auto&) {
         // A negative index is brought up to 0.
         m.dropStep(at(t, 3), t->id(), t->id(), -3, std::nullopt);
       }, {"S4", "S1", "S2", "S3"}, {}, true},
      {"a tile from the toolbox at index 1", [&](auto& m, auto& t, auto&) {
         // No source test marks the item as a toolbox tile, which is inserted as a new step.
         m.dropStep(m.toolboxItems()[1], std::nullopt, t->id(), 1, std::nullopt);
       }, {"S1", "TAP", "S2", "S3", "S4"}, {"C1"}, true},
      {"a drop naming an unknown parent goes to the root list", [&](auto& m, auto& t, auto&) {
         // A parent that is not in the test does not lose the drop: the index is applied to the
         // root list.
         m.dropStep(m.toolboxItems()[7], std::nullopt, t->id(), 2, nowhere);
       }, {"S1", "S2", "WAIT", "S3", "S4"}, {"C1"}, true},
      {"a step from another test is copied in", [&](auto& m, auto& t, auto& other) {
         // The source is another test, so the step is copied and the original stays where it is.
         m.dropStep(at(other, 0), other->id(), t->id(), 0, std::nullopt);
       }, {"O1", "S1", "S2", "S3", "S4"}, {}, true},
      {"a step dragged out is removed", [&](auto& m, auto& t, auto&) { m.removeDraggedStep(at(t, 1), t->id()); },
       {"S1", "S3", "S4"}, {"C1"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model_->tests.clear();
    auto s1 = step("S1");
    s1->setChildren({step("C1")});
    auto test = addStoredTest("Target", {s1, step("S2"), step("S3"), step("S4")});
    auto other = addStoredTest("Other", {step("O1")});
    // Held before the action, so the ids can be compared whatever the action does.
    const auto otherFirst = other->toolboxItems()[0];
    c.act(*model_, test, other);
    EXPECT_EQ(titles(test->toolboxItems()), c.roots);
    EXPECT_EQ(titles(test->toolboxItems()[0]->children()), c.childrenOfFirst);
    // The other test is never changed nor saved; a copy carries fresh ids.
    EXPECT_EQ(other->toolboxItems().size(), 1u);
    EXPECT_FALSE(fs::exists(projects::testFolderURL(folder_, other->id())));
    for (const auto& each : test->toolboxItems()) EXPECT_NE(each->id(), otherFirst->id());
    auto saved = loadSaved(test);
    // An action that changes nothing must not write either, so a missing folder is the expected
    // result in that case.
    EXPECT_EQ(saved != nullptr, c.saved);
    if (saved) {
      EXPECT_EQ(titles(saved->toolboxItems()), c.roots);
      EXPECT_EQ(titles(saved->toolboxItems()[0]->children()), c.childrenOfFirst);
    }
    fs::remove_all(projects::testFolderURL(folder_, test->id()));
  }
}

TEST_F(EditorModel, NestingRecordsTheConditionAndOutdentingGivesSucceededBack) {
  auto test = addStoredTest("T", {step("A"), step("B")});
  auto b = test->toolboxItems()[1];
  model_->indentStep(b, test->id(), model::PreviousStepCondition::previousFailed);
  EXPECT_EQ(b->previousStepCondition(), model::PreviousStepCondition::previousFailed);
  model_->outdentStep(b, test->id());
  // The failed condition made sense only below a parent step; back at the root the step gets the
  // default again.
  EXPECT_EQ(b->previousStepCondition(), model::PreviousStepCondition::previousSucceeded);
}

TEST_F(EditorModel, LivePreviewsChangeMemoryOnlyAndRestoreKeepsStepsAddedAfterTheSnapshot) {
  auto test = addStoredTest("T", {step("A"), step("B"), step("C")});
  auto other = addStoredTest("O", {step("X")});
  const auto snapshot = std::vector<base::Uuid>{test->toolboxItems()[0]->id(), test->toolboxItems()[1]->id(),
                                                test->toolboxItems()[2]->id()};
  auto a = test->toolboxItems()[0];
  // The position counts after the step has been taken out: without A the list is B, C, and place 2
  // is its end.
  model_->moveRootStepLive(a, test->id(), 2);
  EXPECT_EQ(titles(test->toolboxItems()), (std::vector<std::string>{"B", "C", "A"}));
  // The placeholder goes into another test than the one reordered, and its index of 99 is brought
  // down to the end of the list.
  model_->showDragPlaceholder(other->id(), 99, a);
  ASSERT_EQ(other->toolboxItems().size(), 2u);
  EXPECT_TRUE(other->toolboxItems()[1]->isDragSessionPlaceholder);
  auto added = step("D");
  auto roots = test->toolboxItems();
  // A step that arrives during the drag is unknown to the snapshot. It is placed at the front so
  // that its move behind the restored steps can be seen: D, B, C, A becomes A, B, C, D.
  roots.insert(roots.begin(), added);
  test->setToolboxItems(roots);
  model_->restoreRootOrder(test->id(), snapshot);
  EXPECT_EQ(titles(test->toolboxItems()), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(other->toolboxItems().size(), 1u);  // the placeholder went first
  model_->showDragPlaceholder(std::nullopt, 0, a);
  model_->waitForPendingSaves();
  // The previews and the restore are not saves, so after all of them the test still has no folder.
  EXPECT_FALSE(fs::exists(projects::testFolderURL(folder_, test->id())));

  // While a test runs, drags do not move or drop anything.
  model_->healingTest = other;
  model_->moveRootStepLive(a, test->id(), 3);
  model_->dropStep(a, test->id(), test->id(), 3, std::nullopt);
  EXPECT_EQ(titles(test->toolboxItems()), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(EditorModel, ADropScrollsToTheInsertedStepAndAnAppendOfAHeldStepMovesIt) {
  auto test = addStoredTest("T", {step("A"), step("B")});
  auto b = test->toolboxItems()[1];
  model_->dropStep(b, test->id(), test->id(), 0, std::nullopt);
  ASSERT_TRUE(model_->lastDropScrollTarget);
  EXPECT_EQ(model_->lastDropScrollTarget->itemId, b->id());
  model_->lastDropScrollTarget.reset();

  auto tile = model_->toolboxItems()[0];
  // The same tile is appended twice and has to become two steps with ids of their own, or the
  // editor could not tell them apart.
  model_->appendDroppedItem(tile, test->id());
  model_->appendDroppedItem(tile, test->id());
  ASSERT_EQ(test->toolboxItems().size(), 4u);
  EXPECT_NE(test->toolboxItems()[2]->id(), test->toolboxItems()[3]->id());
  EXPECT_EQ(model_->lastDropScrollTarget->itemId, test->toolboxItems()[3]->id());

  model_->lastDropScrollTarget.reset();
  // Reading the payload gives another object with the id of B. The append recognises the id and
  // moves the held step to the end, so the count stays 4 and no scroll target is set.
  auto readBack = model::ToolboxItem::fromDragPayload(b->dragPayload());
  model_->appendDroppedItem(readBack, test->id());
  EXPECT_EQ(test->toolboxItems().back(), b);
  EXPECT_EQ(test->toolboxItems().size(), 4u);
  EXPECT_FALSE(model_->lastDropScrollTarget);
}

TEST_F(EditorModel, ReorderingTestsMovesTheDraggedTestToTheTargetsPlaceAndSavesAll) {
  struct Case {
    const char* what;
    std::size_t dragged;
    std::size_t target;
    std::vector<std::string> expected;
  };
  // The dragged test takes the place the target had before the move: A onto C lands at 2, D onto B
  // at 1, and the others close up around it.
  const std::vector<Case> cases = {
      {"A onto C", 0, 2, {"B", "C", "A", "D"}},
      {"D onto B", 3, 1, {"A", "D", "B", "C"}},
      {"a header onto itself", 1, 1, {"A", "B", "C", "D"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model_->tests.clear();
    // All start with the same index 7, so the numbers 0 to 3 found afterwards must come from the
    // reorder.
    for (const char* name : {"A", "B", "C", "D"}) addStoredTest(name, {}, 7);
    auto payload = model::TestDragObject::forTest(*model_->tests[c.dragged]);
    model_->reorderTests(payload, model_->tests[c.target]->id());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < model_->tests.size(); ++i) {
      names.push_back(model_->tests[i]->name());
      EXPECT_EQ(model_->tests[i]->index(), static_cast<std::int64_t>(i));
      // Loaded without waiting for the queue, since the reorder writes the whole list before it
      // returns. The drop of a header onto itself is renumbered and saved as well.
      auto saved = projects::loadTestFolder(projects::testFolderURL(folder_, model_->tests[i]->id())).test;
      ASSERT_TRUE(saved);
      EXPECT_EQ(saved->index(), static_cast<std::int64_t>(i));
    }
    EXPECT_EQ(names, c.expected);
  }
}

// Whatever changes the list (a reorder, an add that renumbers every test, a deletion), the
// filter service counts and filters the list the editor holds, in its order.
TEST_F(EditorModel, TheFilterServiceIsHandedEveryNewTestList) {
  auto names = [](const std::vector<TestPtr>& tests) {
    std::vector<std::string> out;
    for (const auto& test : tests) out.push_back(test->name());
    return out;
  };
  EXPECT_FALSE(model_->isFilterBarVisible.value());
  for (const char* name : {"A", "B", "C"}) addStoredTest(name);
  // The list was filled behind the model's back, so the service is given its starting state by
  // hand; every later list has to reach it through the model.
  filter_->setTests(model_->tests);

  model_->reorderTests(model::TestDragObject::forTest(*model_->tests[0]), model_->tests[2]->id());
  EXPECT_EQ(names(filter_->sourceTests()), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(names(filter_->filteredTests()), (std::vector<std::string>{"B", "C", "A"}));

  // With no index left below the lowest, the add renumbers and saves the whole list.
  for (const auto& test : model_->tests) test->setIndex(std::numeric_limits<std::int64_t>::min());
  ASSERT_TRUE(model_->addTest("New"));
  EXPECT_EQ(names(filter_->sourceTests()), (std::vector<std::string>{"New", "B", "C", "A"}));
  EXPECT_EQ(filter_->statusCounts().at(history::StatusFilter::all), 4);
  // Of the four names only New contains the letter, so deleting that test leaves the filter with
  // nothing to show while the source list still has three.
  filter_->setSearchText("e");
  EXPECT_EQ(names(filter_->filteredTests()), (std::vector<std::string>{"New"}));

  model_->deleteTest(model_->tests[0]);
  EXPECT_EQ(names(filter_->sourceTests()), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_TRUE(filter_->filteredTests().empty());
}

TEST_F(EditorModel, AHeaderDragCarriesTheTestsIdAndPlaceAndNothingWhileATestIsActive) {
  auto a = addStoredTest("A", {}, 7);
  auto b = addStoredTest("B", {}, 3);
  auto carried = model::TestDragObject::fromPayload(model_->makeTestDragItem(*b));
  EXPECT_EQ(carried.testId, b->id());
  EXPECT_EQ(carried.testIndex, 1);  // its place in the list, not its stored index
  // A test that is not open is at place 0.
  auto closed = model::Test::make(base::Uuid::random(), "Closed", {}, 5);
  EXPECT_EQ(model::TestDragObject::fromPayload(model_->makeTestDragItem(*closed)).testIndex, 0);
  // Only the test's id and place are written: a payload read back gets a new id.
  EXPECT_EQ(model_->makeTestDragItem(*a), model_->makeTestDragItem(*a));
  // The three ways to be active, one at a time: a running test, a queued run and a test being
  // healed. Any one of them empties the drag.
  for (auto active : {0, 1, 2}) {
    SCOPED_TRACE(active);
    model_->currentRunningTest = active == 0 ? a : nullptr;
    model_->isQueuedRunActive = active == 1;
    model_->healingTest = active == 2 ? b : nullptr;
    EXPECT_EQ(model_->makeTestDragItem(*a), "");
  }
}

TEST_F(EditorModel, AHeaderDroppedOnAHeaderIsAcceptedAtOnceAndReordersOnALaterTurn) {
  for (const char* name : {"A", "B", "C", "D"}) addStoredTest(name, {}, 0);
  auto names = [this] {
    std::vector<std::string> out;
    for (const auto& test : model_->tests) out.push_back(test->name());
    return out;
  };
  auto a = model_->tests[0];
  auto c = model_->tests[2];
  // Only the first payload counts.
  EXPECT_TRUE(model_->handleTestReorderDrop({model_->makeTestDragItem(*a), model_->makeTestDragItem(*c)}, *c));
  // Accepting only schedules the work; the order must not change until the executor runs.
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "D"}));
  main_.runDue();
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "A", "D"}));
  for (const auto& test : model_->tests) {
    auto saved = loadSaved(test);
    ASSERT_TRUE(saved);
    // The reorder also renumbers, so each stored index is the test's new place in the list.
    EXPECT_EQ(saved->index(), *model_->positionOf(test->id()));
  }
}

TEST_F(EditorModel, AHeaderDropIsRefusedWhileATestIsActiveAndAnEmptyOrUnreadableOneChangesNothing) {
  auto a = addStoredTest("A");
  auto b = addStoredTest("B");
  // Made while nothing is active, so this payload is valid and the refusal below can only come
  // from the state of the editor.
  auto payload = model_->makeTestDragItem(*b);
  EXPECT_FALSE(model_->handleTestReorderDrop({}, *a));
  model_->healingTest = b;
  EXPECT_FALSE(model_->handleTestReorderDrop({payload}, *a));
  // A drag begun while a test was active carried nothing: accepted, and nothing moves.
  auto empty = model_->makeTestDragItem(*b);
  model_->healingTest = nullptr;
  EXPECT_TRUE(model_->handleTestReorderDrop({empty}, *a));
  EXPECT_TRUE(model_->handleTestReorderDrop({"not a test"}, *a));
  main_.runDue();
  EXPECT_EQ(model_->tests[0], a);
  EXPECT_FALSE(fs::exists(projects::testFolderURL(folder_, a->id())));
  // The payload's test closed before the drop was read: nothing moves either.
  EXPECT_TRUE(model_->handleTestReorderDrop({payload}, *a));
  // Removes the dragged test between the accepted drop and its turn, so the id in the payload no
  // longer leads to an open test when it is read.
  model_->tests.pop_back();
  main_.runDue();
  EXPECT_EQ(model_->tests.size(), 1u);
  EXPECT_FALSE(fs::exists(projects::testFolderURL(folder_, a->id())));
}

TEST_F(EditorModel, AStepDroppedOnAColumnIsAcceptedAtOnceAndAppendedOnALaterTurn) {
  auto target = addStoredTest("Target", {step("A")});
  auto tile = model_->toolboxItems()[0];
  auto other = model_->toolboxItems()[1];
  // Only the first payload counts.
  EXPECT_TRUE(model_->handleItemDrop({tile->dragPayload(), other->dragPayload()}, target->id()));
  EXPECT_EQ(target->toolboxItems().size(), 1u);
  main_.runDue();
  ASSERT_EQ(target->toolboxItems().size(), 2u);
  EXPECT_EQ(target->toolboxItems()[1]->title(), tile->title());
  // The payload carries the tile's own id; the appended step gets a new one, so the tile can be
  // dropped again.
  EXPECT_NE(target->toolboxItems()[1]->id(), tile->id());
  model_->waitForPendingSaves();
  EXPECT_TRUE(fs::exists(projects::testFolderURL(folder_, target->id())));

  struct Case {
    const char* why;
    std::vector<std::string> payloads;
    bool active;
    bool accepted;
  };
  for (const auto& c : {Case{"no payload", {}, false, false}, Case{"a test is active", {tile->dragPayload()}, true, false},
                        Case{"unreadable", {"not a step"}, false, false}}) {
    SCOPED_TRACE(c.why);
    model_->healingTest = c.active ? target : nullptr;
    EXPECT_EQ(model_->handleItemDrop(c.payloads, target->id()), c.accepted);
    main_.runDue();
    // The size stays at 2 in every case, even after the executor had its turn, so no append was
    // left scheduled.
    EXPECT_EQ(target->toolboxItems().size(), 2u);
  }
  // Accepted, then a run starts before the item is read: nothing is appended.
  model_->healingTest = nullptr;
  EXPECT_TRUE(model_->handleItemDrop({tile->dragPayload()}, target->id()));
  // The state is checked again when the item is read, not just on acceptance, because a run may
  // begin between the two turns.
  model_->healingTest = target;
  main_.runDue();
  EXPECT_EQ(target->toolboxItems().size(), 2u);
  model_->healingTest = nullptr;
}

TEST_F(EditorModel, TestsAddedInFrontKeepTheirOrderOnDiskWhenTheirStepsChange) {
  // Each add goes one below the lowest index: First gets 0, Second -1 and Third -2, and the list
  // shows them as Third, Second, First.
  ASSERT_TRUE(model_->addTest("First"));
  ASSERT_TRUE(model_->addTest("Second"));  // goes in front
  ASSERT_TRUE(model_->addTest("Third"));
  // Each edit saves one test; none may take another's place in the order a reload sorts by.
  model_->appendDroppedItem(model_->toolboxItems()[0], model_->tests[1]->id());
  model_->appendDroppedItem(model_->toolboxItems()[0], model_->tests[0]->id());
  model_->saveTestWithId(model_->tests[2]->id());
  model_->waitForPendingSaves();
  std::vector<std::pair<std::int64_t, std::string>> stored;
  for (const auto& test : model_->tests) {
    auto loaded = projects::loadTestFolder(projects::testFolderURL(folder_, test->id()));
    ASSERT_TRUE(loaded.test);
    stored.emplace_back(loaded.test->index(), loaded.test->name());
  }
  // Pairs compare by index first, so this is the order a reload would use; the strict comparisons
  // below rule out equal indexes, which the names would otherwise decide.
  std::sort(stored.begin(), stored.end());
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_LT(stored[0].first, stored[1].first);
  EXPECT_LT(stored[1].first, stored[2].first);
  EXPECT_EQ(stored[0].second, "Third");
  EXPECT_EQ(stored[1].second, "Second");
  EXPECT_EQ(stored[2].second, "First");
}

}  // namespace
}  // namespace quarnel::ui::editor
