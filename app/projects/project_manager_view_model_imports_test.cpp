/*
 * Drives the window model's import path over real project folders under a temporary home, with
 * recording or in-memory peers for the importer, the agent feedback and the suites. A test first
 * sets the importer's `last...` fields or writes a project. It then passes tests to `receive()`,
 * which runs the manual executor until the handler answers. Results are read from the model, from
 * the peers and, through `testsOnDisk()`, from a second model that shares only the folders and
 * basic services. The merge, the settings update and the suite filing are also called directly, so
 * their edge cases need no whole import.
 */
#include <filesystem>

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include "app/projects/testing/project_fixtures.hpp"
#include "app/projects/testing/window_service_peers.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/project_settings.hpp"
#include "app/projects/testing/activations.hpp"
#include "base/files.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::projects {
namespace {
namespace fs = std::filesystem;
using internal::nestedTest;

// One window's model with in-process import peers over real project folders.
class AgentImport : public ::testing::Test {
 protected:
  // The services hold pointers to the fixture's members, so a test can change a peer after the
  // model exists and the next import sees it. The validation callback likewise reads
  // `referenceProblem` at call time; left empty, it lets the import through.
  AgentImport() {
    ProjectManagerServices services;
    services.mainExecutor = &main;
    services.files = &files;
    services.observeDidBecomeActive = projects::internal::neverActivated;
    modelPeers.fill(services);
    services.agentImporter = &importer;
    services.agentFeedback = &feedback;
    services.suites = &suites;
    services.settingsStorage = &settingsStorage;
    services.validateReferences = [this](const std::vector<model::TestPtr>& imported,
                                         const std::vector<model::TestPtr>& existing) {
      // Records the sizes of both lists, which shows what the check compared: {2, 0} means two
      // imported tests against a new project, {2, 2} two against a loaded project with two of its
      // own.
      validated.emplace_back(imported.size(), existing.size());
      return referenceProblem;
    };
    model = ProjectManagerViewModel::create(services);
  }

  fs::path writeProject(const std::string& name, const std::vector<model::TestPtr>& tests) {
    return internal::writeProjectFolder(files, root, name, tests);
  }

  // Hands the project to the import handler as the importer would, and waits for its answer.
  std::optional<bool> receive(const std::string& name, const std::vector<model::TestPtr>& tests) {
    // Starts empty so that "not answered yet" stays distinct from the answer false.
    std::optional<bool> answer;
    // Only the name and the tests of this value matter. The handler takes the folder from the
    // project it loads or creates, so the path stays empty.
    model->receiveImportedProject(Project{base::Uuid::random(), name, {}, tests}, editor,
                                  [&answer](bool taken) { answer = taken; });
    // An existing project is answered from its load's completion callback, so the answer may need
    // executor work. The callback also writes to a local of this function, which must not return
    // before it has run.
    main.runUntil([&answer] { return answer.has_value(); });
    return answer;
  }

  // What a fresh window reads back from disk.
  std::vector<model::TestPtr> testsOnDisk(const std::string& name) {
    // This reader is assigned no importer, feedback or suites: it only loads. Tests that were
    // merged in the first model but never saved would not show up here.
    ProjectManagerServices services;
    services.mainExecutor = &main;
    services.files = &files;
    services.observeDidBecomeActive = projects::internal::neverActivated;
    modelPeers.fill(services);
    auto reader = ProjectManagerViewModel::create(services);
    auto shown = std::make_shared<ProjectEditor>();
    reader->refreshAvailableProjects();
    bool done = false;
    reader->loadProject(name, shown, true, [&done] { done = true; });
    main.runUntil([&done] { return done; });
    return shown->tests;
  }

  // Members are initialised in declaration order, so the home must come before `root`, whose
  // initialiser already asks for the projects root.
  testing::TemporaryHome home;
  fs::path root = currentProjectsRoot();
  testing::ManualExecutor main;
  internal::ModelPeers modelPeers{main};
  ProjectFileManager files{currentProjectsRoot, nullptr};
  int settingsSaves = 0;
  // The callback counts saves, so a test can tell an unchanged file from one rewritten with the
  // same content.
  ProjectSettingsStorage settingsStorage{[this](const fs::path&, const fs::path&) { ++settingsSaves; }};
  internal::RecordingImporter importer;
  internal::RecordingFeedback feedback;
  internal::MemorySuites suites;
  std::optional<std::string> referenceProblem;
  std::vector<std::pair<std::size_t, std::size_t>> validated;
  std::shared_ptr<ProjectEditor> editor = std::make_shared<ProjectEditor>();
  // Declared last so that the fixture lets go of the model before the peers it points to are
  // destroyed.
  std::shared_ptr<ProjectManagerViewModel> model;
};

TEST_F(AgentImport, ANewProjectIsCreatedSavedShownRecordedAndFiledIntoTheAgentSuite) {
  importer.lastIOSProjectPath = "/src/Shop.xcodeproj";
  // The dot matters: an identifier without one is not taken into the settings.
  importer.lastBundleIdentifier = "com.example.shop";
  // The second argument of `nestedTest` is the number of toolbox items, the third the index.
  auto first = nestedTest("Log in", 2, 0);
  auto second = nestedTest("Check out", 1, 1);

  EXPECT_EQ(receive("Shop", {first, second}), true);

  ASSERT_TRUE(model->project.value());
  EXPECT_EQ(model->project.value()->name, "Shop");
  EXPECT_EQ(model->project.value()->path, root / "Shop");
  EXPECT_EQ(editor->tests, (std::vector<model::TestPtr>{first, second}));
  EXPECT_EQ(model->iosProjectPaths.at("Shop"), "/src/Shop.xcodeproj");
  EXPECT_TRUE(model->availableProjects.value().contains("Shop"));
  // The single entry shows that a new project is checked once, against an empty list of existing
  // tests.
  EXPECT_EQ(validated, (std::vector<std::pair<std::size_t, std::size_t>>{{2, 0}}));

  auto stored = testsOnDisk("Shop");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]->id(), first->id());
  EXPECT_EQ(stored[1]->toolboxItems().size(), 1u);
  EXPECT_EQ(Project::decode(base::readFile(root / "Shop" / "metadata.json").value()).tests.size(), 2u);

  auto settings = settingsStorage.load(root / "Shop");
  EXPECT_EQ(settings.xcodeProjectPath, "/src/Shop.xcodeproj");
  EXPECT_EQ(settings.bundleIdentifier, "com.example.shop");
  EXPECT_EQ(settings.activePlatform, TargetPlatform::iOS);

  ASSERT_EQ(suites.list.size(), 1u);
  // With no suite name from the importer, the default name is used.
  EXPECT_EQ(suites.list[0].name, "Agent");
  EXPECT_FALSE(suites.createdWithColor);
  EXPECT_EQ(suites.added, (std::vector<std::pair<std::string, base::Uuid>>{{"Agent", first->id()}, {"Agent", second->id()}}));
}

TEST_F(AgentImport, AnExistingProjectIsLoadedAndMergedByExactNamesAndTheSuiteIsFoundIgnoringCase) {
  auto kept = nestedTest("Browse", 1, 0);
  auto replaced = nestedTest("Log in", 1, 1);
  // The import must carry these two values over from the stored test, along with its id and index;
  // otherwise replacing a test would lose its run count and healing mode.
  replaced->setSelfHealingMode(model::SelfHealingMode::perStep);
  replaced->setRunCount(3);
  writeProject("Shop", {kept, replaced});
  suites.list.push_back(Suite{base::Uuid::random(), "AGENT", "#fff", {}, std::nullopt});

  // The index 7 is dropped for the replaced test's 1. The 9 below becomes 2, the length of the
  // list when that test is appended.
  auto newer = nestedTest("Log in", 3, 7);
  auto added = nestedTest("log in", 1, 9);  // differs only in letter case: a new test
  EXPECT_EQ(receive("Shop", {newer, added}), true);

  // Two existing tests, not three: the references are checked against the project as loaded,
  // before the merge appends "log in".
  EXPECT_EQ(validated, (std::vector<std::pair<std::size_t, std::size_t>>{{2, 2}}));
  EXPECT_EQ(newer->id(), replaced->id());
  EXPECT_EQ(newer->index(), 1);
  EXPECT_EQ(newer->selfHealingMode(), model::SelfHealingMode::perStep);
  EXPECT_EQ(newer->runCount(), 3);
  EXPECT_EQ(added->index(), 2);

  auto stored = testsOnDisk("Shop");
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0]->id(), kept->id());
  EXPECT_EQ(stored[1]->id(), replaced->id());
  EXPECT_EQ(stored[1]->toolboxItems().size(), 3u);
  EXPECT_EQ(stored[2]->name(), "log in");

  EXPECT_EQ(suites.list.size(), 1u);
  // The merge gives the imported test the stored one's id before the suite is filled, so the suite
  // receives `replaced->id()` rather than an id unknown to the project.
  EXPECT_EQ(suites.added, (std::vector<std::pair<std::string, base::Uuid>>{{"AGENT", replaced->id()}, {"AGENT", added->id()}}));
}

TEST_F(AgentImport, AProjectNameDifferingOnlyInLetterCaseBecomesANewProject) {
  writeProject("Shop", {nestedTest("Browse", 1, 0)});
  // A suite name from the importer takes the place of the default.
  importer.lastSuiteName = "Nightly";
  EXPECT_EQ(receive("shop", {nestedTest("Log in", 1, 0)}), true);
  EXPECT_EQ(model->project.value()->name, "shop");
  EXPECT_EQ(model->project.value()->tests.size(), 1u);
  EXPECT_EQ(testsOnDisk("Shop").size(), 1u);
  ASSERT_EQ(suites.list.size(), 1u);
  EXPECT_EQ(suites.list[0].name, "Nightly");
}

TEST_F(AgentImport, UnresolvedReferencesAreReportedToTheAgentAndNothingIsSaved) {
  referenceProblem = "Step 2 reuses steps of a test that does not exist.";
  // Both branches are covered: a new project is checked before it is created, an existing one
  // after its load but before the merge.
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    std::string name = existing ? "Old" : "New";
    if (existing) writeProject(name, {});
    // Without a request id there is no request to report to: the import still answers false, but
    // no failure is sent.
    for (std::optional<std::string> requestId : {std::optional<std::string>("req-1"), std::optional<std::string>()}) {
      // The fixture lives through all rounds, so failures from the previous one must not be
      // counted again.
      feedback.failures.clear();
      importer.lastRequestId = requestId;
      EXPECT_EQ(receive(name, {nestedTest("Log in", 1, 0)}), false);
      if (requestId) {
        ASSERT_EQ(feedback.failures.size(), 1u);
        EXPECT_EQ(feedback.failures[0].requestId, "req-1");
        EXPECT_EQ(feedback.failures[0].status, core::AgentRunStatus::importFailed);
        EXPECT_EQ(feedback.failures[0].message, *referenceProblem);
        EXPECT_FALSE(feedback.failures[0].blocked);
      } else {
        EXPECT_TRUE(feedback.failures.empty());
      }
    }
    // "New" must have no folder, because the check fails before `createProject` runs; "Old" keeps
    // the one written above.
    EXPECT_EQ(fs::exists(root / name), existing);
    if (existing) {
      EXPECT_TRUE(testsOnDisk(name).empty());
    }
  }
  EXPECT_FALSE(feedback.issuesGiven);
  EXPECT_TRUE(suites.added.empty());
}

// A name the creation refuses leaves the previously open project open: the imported tests
// must not be written into it.
TEST_F(AgentImport, TestsNeverGoIntoAProjectOtherThanTheImportedOne) {
  writeProject("Shop", {nestedTest("Browse", 1, 0)});
  // An import without tests merges nothing; it serves here to make "Shop" the open project.
  receive("Shop", {});
  ASSERT_EQ(model->project.value()->name, "Shop");

  // No project has this name, so the creation path is taken. Afterwards "Shop" is still open, the
  // name comparison fails, and the handler answers false before anything is set or saved.
  EXPECT_EQ(receive("a/b", {nestedTest("Log in", 1, 0)}), false);
  EXPECT_EQ(model->project.value()->name, "Shop");
  auto stored = testsOnDisk("Shop");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->name(), "Browse");
}

TEST_F(AgentImport, AfterTheModelIsGoneTheImportHandlerAnswersFalse) {
  model->startAgentImports(editor, [](const TestList&) {});
  EXPECT_TRUE(model->isAutoLoadEnabled.value());
  ASSERT_TRUE(importer.pendingOnImport);
  EXPECT_TRUE(importer.pendingOnAutoRun);

  std::optional<bool> answer;
  // Called directly, as the importer would from its own task. The handler only posts to the main
  // executor, so no answer can be there yet.
  importer.pendingOnImport(Project{base::Uuid::random(), "Shop", {}, {nestedTest("A", 1)}}, [&answer](bool taken) { answer = taken; });
  EXPECT_FALSE(answer);  // continues on the main executor
  main.runUntil([&answer] { return answer.has_value(); });
  EXPECT_EQ(answer, true);

  // The handler holds the model weakly. Once this reference is gone, the posted task cannot lock
  // it and must still answer, or the importer would wait forever.
  model.reset();
  answer.reset();
  importer.pendingOnImport(Project{base::Uuid::random(), "Other", {}, {}}, [&answer](bool taken) { answer = taken; });
  main.runDue();
  EXPECT_EQ(answer, false);
  EXPECT_FALSE(fs::exists(root / "Other"));
}

TEST(MergeImportedTests, ReplacesTheFirstExactNameAsTheListStandsNow) {
  // Two stored tests share a name to show that the search stops at the first match.
  auto existingA = nestedTest("A", 1, 0);
  auto existingA2 = nestedTest("A", 1, 1);
  auto existingB = nestedTest("B", 1, 2);
  existingA->setRunCount(4);
  Project project{base::Uuid::random(), "P", "/p", {existingA, existingA2, existingB}};

  auto importedA = nestedTest("A", 2, 50);
  auto importedC1 = nestedTest("C", 1, 60);
  auto importedC2 = nestedTest("C", 3, 70);
  auto importedLowerB = nestedTest("b", 1, 80);
  ProjectManagerViewModel::mergeImportedTests({importedA, importedC1, importedC2, importedLowerB}, project);

  ASSERT_EQ(project.tests.size(), 5u);
  EXPECT_EQ(project.tests[0], importedA);
  EXPECT_EQ(importedA->id(), existingA->id());
  EXPECT_EQ(importedA->index(), 0);
  EXPECT_EQ(importedA->runCount(), 4);
  EXPECT_EQ(project.tests[1], existingA2);  // the second test of that name stays
  EXPECT_EQ(project.tests[2], existingB);
  // The second "C" finds the first, appended one and takes over what it was given.
  EXPECT_EQ(project.tests[3], importedC2);
  EXPECT_EQ(importedC2->id(), importedC1->id());
  EXPECT_EQ(importedC2->index(), 3);
  EXPECT_EQ(project.tests[4], importedLowerB);
  // Three stored tests plus one appended "C" make four, so "b", which does not match "B", gets
  // index 4.
  EXPECT_EQ(importedLowerB->index(), 4);
}

TEST_F(AgentImport, TheImportTargetIsWrittenOnlyWhenSomethingChanges) {
  // The `stored` fields describe the folder before the call, the `want` fields the settings after
  // it; `written` says whether a save is expected.
  struct Case {
    const char* name;
    TargetPlatform platform;
    std::optional<std::string> path, identifier;
    std::optional<std::string> storedPath, storedIdentifier;
    TargetPlatform storedPlatform;
    bool written;
    std::optional<std::string> wantPath, wantIdentifier;
  };
  // Each value is judged alone: "shop" has no dot and is skipped while the path beside it is still
  // written, and an empty path leaves "/old" in place while "com.b" replaces "com.a".
  const std::vector<Case> cases = {
      {"ios into nothing", TargetPlatform::iOS, "/x.xcodeproj", "com.a", std::nullopt, std::nullopt, TargetPlatform::iOS,
       true, "/x.xcodeproj", "com.a"},
      {"identifier without a dot", TargetPlatform::iOS, "/x.xcodeproj", "shop", std::nullopt, std::nullopt,
       TargetPlatform::iOS, true, "/x.xcodeproj", std::nullopt},
      {"already equal", TargetPlatform::iOS, "/x.xcodeproj", "com.a", "/x.xcodeproj", "com.a", TargetPlatform::iOS, false,
       "/x.xcodeproj", "com.a"},
      {"empty path kept", TargetPlatform::iOS, "", "com.b", "/old", "com.a", TargetPlatform::iOS, true, "/old", "com.b"},
      {"only the platform", TargetPlatform::android, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       TargetPlatform::iOS, true, std::nullopt, std::nullopt},
      {"android", TargetPlatform::android, "/app", "com.c", std::nullopt, std::nullopt, TargetPlatform::android, true,
       "/app", "com.c"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path folder = root / ("P" + std::to_string(n++));
    base::ensureDirectory(folder);
    bool android = c.platform == TargetPlatform::android;
    // Importer fields of the other platform keep their values from earlier cases. That does no
    // harm, since only the fields of the target platform are read.
    importer.lastTargetPlatform = c.platform;
    (android ? importer.lastAndroidProjectPath : importer.lastIOSProjectPath) = c.path;
    (android ? importer.lastApplicationId : importer.lastBundleIdentifier) = c.identifier;
    ProjectSettings stored;
    stored.activePlatform = c.storedPlatform;
    (android ? stored.androidProjectPath : stored.xcodeProjectPath) = c.storedPath;
    (android ? stored.applicationId : stored.bundleIdentifier) = c.storedIdentifier;
    // A record equal to the defaults is not written, so the method also meets folders without a
    // settings file and starts from the default record.
    if (stored != ProjectSettings::defaultSettings()) settingsStorage.save(stored, folder);
    // Taken after the setup, whose own save would otherwise be counted.
    int savesBefore = settingsSaves;

    model->applyImportTargetToSettings(Project{base::Uuid::random(), "P", folder, {}});

    EXPECT_EQ(settingsSaves - savesBefore, c.written ? 1 : 0);
    auto settings = settingsStorage.load(folder);
    EXPECT_EQ(settings.activePlatform, c.platform);
    EXPECT_EQ(android ? settings.androidProjectPath : settings.xcodeProjectPath, c.wantPath);
    EXPECT_EQ(android ? settings.applicationId : settings.bundleIdentifier, c.wantIdentifier);
  }
}

TEST_F(AgentImport, ASettingsFileThatCannotBeDecodedIsLeftAlone) {
  fs::path folder = root / "P";
  base::ensureDirectory(folder);
  // The first text is valid JSON that fails in decoding, the second fails in parsing. Both make
  // the method return before it saves.
  for (std::string bytes : {"{\"activePlatform\" : \"web\"}", "not json"}) {
    base::writeFileAtomically(ProjectSettingsStorage::settingsFile(folder), bytes);
    importer.lastTargetPlatform = TargetPlatform::android;
    // Together with the platform, this gives the import something to write, so an untouched file
    // is not just the result of having no change.
    importer.lastApplicationId = "com.a";
    model->applyImportTargetToSettings(Project{base::Uuid::random(), "P", folder, {}});
    // Comparing bytes also catches a rewrite that only changes the formatting.
    EXPECT_EQ(base::readFile(ProjectSettingsStorage::settingsFile(folder)), bytes);
  }
}

TEST_F(AgentImport, NoSuiteIsFilledWhenNoneCanBeCreated) {
  suites.refuseCreation = true;
  EXPECT_FALSE(model->addToImportSuite({nestedTest("A", 1)}));
  EXPECT_TRUE(suites.added.empty());

  suites.refuseCreation = false;
  suites.list.push_back(Suite{base::Uuid::random(), "Agént", "#fff", {}, std::nullopt});
  auto suite = model->addToImportSuite({nestedTest("A", 1)});
  ASSERT_TRUE(suite);
  EXPECT_EQ(suite->name, "Agent");  // an accent is more than letter case
  EXPECT_EQ(suites.list.size(), 2u);
}

// The suite lookup ignores letter case under every user locale, the POSIX one included, whose
// collation would otherwise order "A" and "a" apart.
TEST_F(AgentImport, TheSuiteLookupIgnoresLetterCaseUnderEveryLocale) {
  // The default locale belongs to the whole process, so it is kept and put back at the end; later
  // tests would otherwise run under tr_TR.
  std::string before = uloc_getDefault();
  for (const char* locale : {"en_US_POSIX", "de_DE", "tr_TR"}) {
    SCOPED_TRACE(locale);
    UErrorCode status = U_ZERO_ERROR;
    // The collation is built anew in each `addToImportSuite` call, so changing the default
    // beforehand is enough.
    uloc_setDefault(locale, &status);
    ASSERT_FALSE(U_FAILURE(status));
    suites.list = {Suite{base::Uuid::random(), "aGENT", "#fff", {}, std::nullopt}};
    auto suite = model->addToImportSuite({nestedTest("A", 1)});
    ASSERT_TRUE(suite);
    // The stored spelling proves the suite was found: a newly created one would be called "Agent".
    EXPECT_EQ(suite->name, "aGENT");
    EXPECT_EQ(suites.list.size(), 1u);
  }
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault(before.c_str(), &status);
}

}  // namespace
}  // namespace quarnel::projects
