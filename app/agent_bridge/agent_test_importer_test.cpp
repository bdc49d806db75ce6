/*
 * Exercises the importer of agent-authored test files end to end: a test writes JSON into a drop
 * folder, starts a scan, and checks the handlers' records, the result envelope stored under the
 * request id, and where the file ended up. The fixture runs the importer's reads inline and drives
 * its delays with a manual clock, so a scan and the run after it finish within one helper call.
 * Scripted builds stand in for the device layer and keep a list of what was asked of them. One
 * case swaps in a gated read to show that the main loop stays free. The last case needs no fixture
 * and checks directly how the launch scaffold is stripped from a test.
 */
#include "app/agent_bridge/agent_test_importer.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/import_progress_model.hpp"
#include "app/agent_bridge/testing/feedback_world.hpp"
#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/distributed_notification_center.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "base/clock.hpp"
#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/result_envelope_texts.hpp"
#include "core/testing/validator_roads.hpp"
#include "testing/gate.hpp"
#include "testing/inline_executor.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::agent_bridge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using rig::kRequest;

using rig::envelopeJson;

// Builds as scripted: an Android build succeeds with the application id, an iOS one fails.
class ScriptedBuilds final : public ImportBuilds {
 public:
  // Calls done before returning, so the importer's continuation runs inside its own call to
  // buildIOS. The simulator goes into the record, with "-" when none was passed, which lets a test
  // see which one the importer chose.
  void buildIOS(const std::string&, const std::string&, const std::optional<std::string>& udid,
                std::function<void(base::Expected<IOSBuilt, std::string>)> done) override {
    builds.push_back("ios " + udid.value_or("-"));
    done(base::Unexpected<std::string>("xcodebuild exited with 65"));
  }
  // Hands back the id it was given, so the application id is the same before and after an Android
  // build.
  void buildAndroid(const std::string& path, const std::string& id,
                    std::function<void(base::Expected<AndroidBuilt, std::string>)> done) override {
    builds.push_back("android " + path);
    done(AndroidBuilt{"app-debug.apk", id});
  }
  void ensureDeviceReady(core::TargetPlatform, std::function<void(bool)> done) override { done(deviceReady); }
  // A recognisable value: a file that names no simulator must still reach buildIOS with this one,
  // recorded as "ios BOUND".
  std::optional<std::string> boundSimulatorUDID() override { return "BOUND"; }
  std::optional<std::string> lastIOSAppName() override { return std::nullopt; }
  void selectPlatform(core::TargetPlatform) override {}
  void adoptBuiltSimulator(const IOSBuilt&) override {}

  // One entry per requested build, in call order. It is not cleared between scans, so a test with
  // several cases checks the sum of them all.
  std::vector<std::string> builds;
  bool deviceReady = true;
};

// The importer holds references to the builds, preflight, claims and bus, and its callbacks
// capture the fixture. These members are therefore declared before it: they exist when it is
// constructed and outlive it on destruction. What comes from the FeedbackWorld base is older
// still.
class ImporterTest : public ::testing::Test, protected rig::FeedbackWorld {
 protected:
  ScriptedBuilds builds;
  DeferredTargetReadiness preflight;
  instances::InstanceIdentity identity = instances::InstanceIdentity::make(::getpid());
  instances::DistributedNotificationCenter center{home.root() / "Bus", identity.id.string()};
  instances::CrossProcessBus bus{center, identity};
  instances::ClaimsRegistry claims{home.root() / "Quarnel", identity, bus, clock};
  fs::path imports = core::AgentPaths::agentImportsDirectory();
  AgentTestImporter::Folders folders() const {
    return {imports, core::AgentPaths::legacyCursorImportsDirectory(), home.root() / "Projects",
            home.home() / ".quarnel" / "agent-importer.log"};
  }
  // The importer's rules, with its reads and their results at once on this thread; the reads'
  // own thread is the slow-read case's.
  testing::InlineExecutor now;
  // Files whose read fails as an unreadable file's does (this runs as root, which reads anything).
  std::set<fs::path> unreadable;
  // Worker and results share the inline executor, so listing, reading and importing are done by
  // the time checkForNewImports returns; what is left waits on the main executor's clock. A path
  // in unreadable must equal the path the importer asks for, and every other path goes through the
  // real bounded read.
  AgentTestImporter importer{main, feedback, builds, preflight, claims, bus, [this] { return folders(); },
                             {.worker = &now,
                              .results = &now,
                              .read = [this](const fs::path& file, std::size_t maxBytes) {
                                if (unreadable.count(file)) {
                                  return base::ForeignFileRead{.problem = base::ForeignFileProblem::unreadable};
                                }
                                return base::readForeignFile(file, maxBytes);
                              }}};
  std::vector<std::string> imported;
  std::vector<std::size_t> autoRuns;

  // Sets the handlers directly instead of through startWatching, so these tests scan without
  // joining the role's election.
  ImporterTest() {
    // The name is recorded before the answer is given, so a refused project appears in imported
    // too. The name "Refused" is the one that makes the window say no.
    importer.pendingOnImport = [this](const projects::Project& project, std::function<void(bool)> done) {
      imported.push_back(project.name);
      done(project.name != "Refused");
    };
    // Adds one entry per run, holding the number of tests in it: {1} means a single run of one
    // test, while {1, 1} would mean two runs.
    importer.pendingOnAutoRun = [this](const projects::TestList& tests) { autoRuns.push_back(tests.size()); };
  }

  // Writes atomically, so a scan finds the file whole. Dropping a name that already exists in the
  // folder replaces its content.
  fs::path drop(const std::string& name, json file) {
    auto path = imports / name;
    base::writeFileAtomically(path, file.dump());
    return path;
  }

  // A file the test validator accepts: an Android app built from its project, and the launch
  // scaffold alone (too short to be folded into the test's own launch).
  json testFile(const std::string& project, json extra = json::object()) {
    // Names neither autoRun nor buildFirst, so the importer's defaults apply and the file is built
    // and run. The scaffold has three steps, one short of the four that stripping needs, so open
    // application stays at index 1 of the imported test.
    json terminate{{"type", "builtIn"}, {"description", ""}, {"parameters", {{"command", "terminateApplication"}}}};
    json file{{"version", "1"},
              {"projectName", project},
              {"createdAt", "2026-12-16T10:00:00Z"},
              {"targetPlatform", "android"},
              {"androidProjectPath", "/src/shop"},
              {"applicationId", "com.shop"},
              {"tests", json::array({{{"name", "Buy"},
                                      {"index", 0},
                                      {"interactions", json::array({terminate,
                                                                    {{"type", "builtIn"},
                                                                     {"description", "{{APP_NAME}}"},
                                                                     {"parameters", {{"command", "openApplication"}}}},
                                                                    terminate})}}})}};
    // Replaces whole top-level keys and does not merge deeper. Passing targetPlatform as "iOS"
    // leaves the Android path and id in place, and passing "tests" would drop the default test
    // altogether.
    for (auto& [key, value] : extra.items()) file[key] = value;
    return file;
  }

  // Three seconds is more than the importer's two-second kRunDelay, so a run that follows a build
  // has reached its handler when this returns.
  void scan() {
    importer.checkForNewImports(imports);
    main.advance(std::chrono::seconds(3));
  }
};

// A read that takes its time (a slow or hung disk) happens beside the main loop, which runs on
// meanwhile: the folder's listing with its legacy trigger, then the test file; the test is
// imported once the reads end.
TEST_F(ImporterTest, ASlowReadOfATestFileNeverHoldsTheMainLoop) {
  // Atomic because the importer's reading thread increments it while the test thread polls it.
  std::atomic<int> reads{0};
  testing::Gate gate;
  AgentTestImporter slow{main, feedback, builds, preflight, claims, bus, [this] { return folders(); },
                         {.read = [&](const fs::path& file, std::size_t bound) {
                           ++reads;
                           gate.wait();
                           return base::readForeignFile(file, bound);
                         }}};
  // Declared after the importer, so it is destroyed first. If an ASSERT returns early, the gate
  // still opens; otherwise the importer's destructor would wait for a read that never ends.
  testing::Gate::Opener opener{gate};  // before the importer joins its reading thread
  slow.pendingOnImport = importer.pendingOnImport;
  auto file = drop("Shop-Buy-1.quarnel.json", testFile("Shop", {{"autoRun", false}}));
  auto trigger = drop(".run-trigger", json{{"simulatorName", "Pixel"}});
  slow.checkForNewImports(imports);
  ASSERT_TRUE(testing::eventually([&] { return reads == 1; }));  // the trigger, within the listing
  // The posted task runs while the read is still held, which is the proof that the main executor
  // is not blocked.
  bool loopRan = false;
  main.post([&] { loopRan = true; });
  main.runDue();
  EXPECT_TRUE(loopRan);
  EXPECT_TRUE(imported.empty());
  EXPECT_TRUE(fs::exists(trigger));

  gate.open();
  ASSERT_TRUE(main.runUntil([&] { return !imported.empty(); }));
  EXPECT_EQ(imported, std::vector<std::string>{"Shop"});
  EXPECT_FALSE(fs::exists(trigger));
  // One read for the trigger and one for the test file, so neither is read twice.
  EXPECT_EQ(reads, 2);
  // Archiving follows the handler's answer, so the file may still be in place when imported fills;
  // it needs a wait of its own.
  ASSERT_TRUE(main.runUntil([&] { return !fs::exists(file); }));
}

TEST_F(ImporterTest, AnImportWithoutAutoRunIsStoredReportedAndArchivedOverAnOlderCopy) {
  auto file = drop("Shop-Buy-1.quarnel.json", testFile("Shop", {{"autoRun", false}, {"requestId", kRequest}}));
  fs::create_directories(imports / "processed");
  // An older archive under the same name must neither stop the move nor survive it, or the file
  // would stay in the drop folder and be imported again.
  base::writeFileAtomically(imports / "processed" / file.filename(), "older");
  scan();
  EXPECT_EQ(imported, std::vector<std::string>{"Shop"});
  EXPECT_EQ(envelopeJson(kRequest)["status"], "imported");
  EXPECT_EQ(envelopeJson(kRequest)["message"], core::envelope_message::importedWithoutRun);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(*base::readFile(imports / "processed" / file.filename()), "older");
  // Without a build the placeholder takes the application id at once.
  auto* open = static_cast<model::BuiltInInteraction*>(
      importer.lastImportedProject->tests[0]->toolboxItems()[1]->interaction().get());
  EXPECT_EQ(open->prompt(), "com.shop");
  EXPECT_TRUE(autoRuns.empty());
  scan();  // nothing left to import again
  EXPECT_EQ(imported.size(), 1u);
}

TEST_F(ImporterTest, ATestFileWrittenInTwoPartsIsImportedOnceWhole) {
  // Kept as text so that the two halves and the archived copy can be compared byte for byte.
  const auto text = testFile("Shop", {{"autoRun", false}, {"requestId", kRequest}}).dump();
  const auto path = imports / "Shop-Buy-2.quarnel.json";
  {
    std::ofstream first(path, std::ios::binary);  // an agent that does not replace atomically
    first << text.substr(0, text.size() / 2);
  }
  scan();
  EXPECT_TRUE(fs::exists(path));  // changed just now and not whole: left for a later scan
  EXPECT_TRUE(imported.empty());
  // No envelope may exist yet. An importFailed answer here would tell the agent that a file it is
  // still writing had failed.
  EXPECT_FALSE(envelopeJson(kRequest).is_object());
  {
    std::ofstream rest(path, std::ios::binary | std::ios::app);
    rest << text.substr(text.size() / 2);
  }
  scan();
  EXPECT_EQ(imported, std::vector<std::string>{"Shop"});
  EXPECT_EQ(envelopeJson(kRequest)["status"], "imported");
  EXPECT_EQ(*base::readFile(imports / "processed" / path.filename()), text);
}

TEST_F(ImporterTest, BuildsComeFirstAndOneRunFollowsTheScan) {
  // With no autoRun or buildFirst in the file, one scan must give one Android build and then one
  // run holding the one test.
  drop("a.quarnel.json", testFile("Shop", {{"requestId", kRequest}}));
  scan();
  EXPECT_EQ(builds.builds, std::vector<std::string>{"android /src/shop"});
  EXPECT_EQ(autoRuns, std::vector<std::size_t>{1});
  EXPECT_FALSE(importer.scanInProgress());
}

TEST_F(ImporterTest, FailuresTheAgentSees) {
  struct Case {
    const char* name;
    json extra;
    std::string status;
    std::string message;
  };
  // The cases share a file name, a request id and the builds list. The second envelope replaces
  // the first, and the archived file is replaced as well. The first case sets iOS but has only
  // Android identity, so it must stop before any build.
  for (const auto& c : std::vector<Case>{
           {"missing iOS identity", {{"targetPlatform", "iOS"}}, "blocked",
            "autoRun with buildFirst=true needs iosProjectPath + bundleIdentifier — pass them in create_test, or use "
            "buildFirst=false against an installed binary."},
           {"iOS build fails",
            {{"targetPlatform", "iOS"}, {"iosProjectPath", "/src/Shop.xcodeproj"}, {"bundleIdentifier", "com.shop"}},
            "buildFailed", "iOS build failed: xcodebuild exited with 65"},
       }) {
    SCOPED_TRACE(c.name);
    auto extra = c.extra;
    extra["requestId"] = kRequest;
    drop("a.quarnel.json", testFile("Shop", extra));
    scan();
    EXPECT_EQ(envelopeJson(kRequest)["status"], c.status);
    EXPECT_EQ(envelopeJson(kRequest)["message"], c.message);
  }
  // A single entry for two cases: the blocked one never reached buildIOS, and the other was given
  // the bound simulator since its file names none.
  EXPECT_EQ(builds.builds, std::vector<std::string>{"ios BOUND"});
  EXPECT_TRUE(autoRuns.empty());
}

// The import folder takes what create_test's authoring rules refuse: whatever quarnel-validate
// and create_test find, a file that decodes is imported, each interaction a step.
TEST_F(ImporterTest, ImportsWhatOnlyCreateTestsRulesRefuse) {
  int n = 0;
  for (const auto& c : core::validator_roads::roadCases()) {
    SCOPED_TRACE(c.name);
    char id[40];
    // The fixed part has 34 characters and the counter adds two, giving the 36 of a UUID; the
    // third case ends in "4e02". This holds up to 99, after which the id would be too long to
    // count as a UUID and no envelope would be written under it.
    std::snprintf(id, sizeof id, "5d2c3f9e-1b7a-4c1e-9f00-3a6b1c2d4e%02d", n++);
    json file = json::parse(c.file);
    file["requestId"] = id;
    file["projectName"] = std::string("Road ") + c.name;
    drop("road.quarnel.json", file);
    // The fixture lives through all the cases, so without this the list would still hold the names
    // of earlier ones.
    imported.clear();
    scan();
    auto envelope = envelopeJson(id);
    EXPECT_EQ(imported, std::vector<std::string>{file["projectName"].get<std::string>()});
    EXPECT_EQ(envelope["status"], "imported");
    EXPECT_FALSE(envelope.contains("validationIssues"));
    EXPECT_TRUE(fs::exists(imports / "processed" / "road.quarnel.json"));
  }
}

// A file an older client drops into either folder, or one written by hand: concrete steps at
// the top level, with the launch bookends and without them. Each comes out step for step.
TEST_F(ImporterTest, BothFoldersImportConcreteStepsWithAndWithoutTheLaunchBookends) {
  using model::InteractionKind;
  const json concrete = json::array({
      {{"type", "tap"}, {"description", "Tap 'Log in'"}},
      {{"type", "input"}, {"description", "ada@example.com"}},
      {{"type", "scroll"}, {"description", "Scroll to 'Terms'"}},
      {{"type", "drag"}, {"description", "Drag the slider"}, {"parameters", {{"mode", "auto"}, {"what", "slider"}}}},
  });
  const json terminate{{"type", "builtIn"}, {"description", ""}, {"parameters", {{"command", "terminateApplication"}}}};
  const json open{{"type", "builtIn"}, {"description", "{{APP_NAME}}"}, {"parameters", {{"command", "openApplication"}}}};
  // Seven steps in the end: terminate, open, the four concrete ones, terminate. Stripping removes
  // two in front and one behind, which leaves the same four kinds as the list without bookends.
  json bookended = json::array({terminate, open});
  for (const auto& step : concrete) bookended.push_back(step);
  bookended.push_back(terminate);
  const std::vector<InteractionKind> kinds{InteractionKind::tap, InteractionKind::input, InteractionKind::scroll,
                                           InteractionKind::drag};
  struct Case {
    const char* name;
    json interactions;
    // Both variants give the same steps, so this flag is what tells them apart: with bookends the
    // launch becomes the test's own, without them the importer must not claim one.
    bool autoScaffold;
  };
  const fs::path legacy = core::AgentPaths::legacyCursorImportsDirectory();
  int n = 0;
  for (const auto& folder : {imports, legacy}) {
    for (const auto& c : std::vector<Case>{{"bookended", bookended, true}, {"no bookends", concrete, false}}) {
      SCOPED_TRACE(folder.filename().string() + ", " + c.name);
      char id[40];
      std::snprintf(id, sizeof id, "7e2c3f9e-1b7a-4c1e-9f00-3a6b1c2d4e%02d", n++);
      json file = testFile("Shop", {{"autoRun", false}, {"requestId", id}});
      file["tests"][0]["interactions"] = c.interactions;
      base::writeFileAtomically(folder / "Shop-Buy.quarnel.json", file.dump());
      imported.clear();
      // Calls the importer directly because the scan helper covers the main import folder alone.
      importer.checkForNewImports(folder);
      main.advance(std::chrono::seconds(3));
      // Must stop the test on failure: lastImportedProject keeps the previous round's project, and
      // the checks below would then pass or fail on the wrong one.
      ASSERT_EQ(imported, std::vector<std::string>{"Shop"});
      EXPECT_EQ(envelopeJson(id)["status"], "imported");
      const auto& test = importer.lastImportedProject->tests.at(0);
      std::vector<InteractionKind> got;
      for (const auto& step : test->toolboxItems()) got.push_back(step->interaction()->kind());
      EXPECT_EQ(got, kinds);
      EXPECT_EQ(test->autoScaffold(), c.autoScaffold);
      EXPECT_TRUE(fs::exists(folder / "processed" / "Shop-Buy.quarnel.json"));
      EXPECT_FALSE(fs::exists(folder / "Shop-Buy.quarnel.json"));
    }
  }
}

TEST_F(ImporterTest, TheOverlayShowsARefusedImportHiddenAndAnUndecodableOneFailed) {
  AgentImportProgressModel progress{main, clock};
  importer.setProgress(&progress);
  drop("a.quarnel.json", testFile("Refused"));
  // Uses no scan helper, so no time passes. The scan being over right afterwards shows that a
  // refusal skips both the build and the delay before a run.
  importer.checkForNewImports(imports);
  // Refused by the window: hidden, no run and no wait before the scan ends.
  EXPECT_FALSE(importer.scanInProgress());
  EXPECT_TRUE(autoRuns.empty());
  EXPECT_FALSE(progress.isPresented.value());
  // Hiding the overlay leaves its stage as it was; the stage does not turn to failed, since a
  // refusal is not an import error.
  EXPECT_EQ(progress.stage.value(), AgentImportStage::importingProject("Refused"));
  EXPECT_TRUE(fs::exists(imports / "processed" / "a.quarnel.json"));

  // A number where the project name should be a string makes decoding fail. The file is complete
  // JSON, so it is reported at once and not left as one still being written.
  drop("b.quarnel.json", json{{"projectName", 3}});
  importer.checkForNewImports(imports);
  EXPECT_TRUE(progress.isPresented.value());
  EXPECT_EQ(progress.stage.value().kind, AgentImportStage::Kind::failed);
  EXPECT_EQ(progress.stage.value().error->kind, AgentImportError::Kind::importFailed);
  // The importer keeps a plain pointer, and progress is destroyed at the end of this test, before
  // the fixture's importer.
  importer.setProgress(nullptr);
}

TEST_F(ImporterTest, UndecodableFilesAreAnsweredOnlyUnderAUuid) {
  drop("bad.quarnel.json", json{{"requestId", kRequest}, {"projectName", 3}});
  // Decodes well, but its project cannot be stored under its name: "../outside" joined to the
  // Projects folder would land in home.root() / "outside", the path checked below.
  drop("escape.quarnel.json", testFile("../outside", {{"requestId", "0a0b0c0d-1111-4222-8333-444455556666"}}));
  // This request id is not a UUID but a path, so no answer is written under it; the file is still
  // archived.
  drop("noid.quarnel.json", json{{"requestId", "../../x"}});
  scan();
  EXPECT_EQ(envelopeJson(kRequest)["status"], "importFailed");
  EXPECT_EQ(envelopeJson(kRequest)["source"], "create_test");
  EXPECT_EQ(envelopeJson("0a0b0c0d-1111-4222-8333-444455556666")["status"], "importFailed");
  EXPECT_FALSE(fs::exists(home.root() / "outside"));
  EXPECT_TRUE(imported.empty());
  // Failed files are archived like imported ones, so a later scan does not meet them again.
  for (auto name : {"bad.quarnel.json", "escape.quarnel.json", "noid.quarnel.json"}) {
    EXPECT_TRUE(fs::exists(imports / "processed" / name)) << name;
  }
}

TEST_F(ImporterTest, EmptyFilesWaitAndScansWaitForAgentWork) {
  // The three files stay for different reasons. The first has a matching name but no content yet;
  // the other two end in "JSON" and "bak", and the extension must be exactly "json".
  base::writeFileAtomically(imports / "a.quarnel.json", "");
  base::writeFileAtomically(imports / "a.quarnel.JSON", "x");
  base::writeFileAtomically(imports / "a.quarnel.json.bak", "x");
  scan();
  EXPECT_TRUE(fs::exists(imports / "a.quarnel.json"));
  EXPECT_TRUE(fs::exists(imports / "a.quarnel.JSON"));
  EXPECT_TRUE(fs::exists(imports / "a.quarnel.json.bak"));

  importer.handleBecameLeader();  // watches, so deferred scans come back
  main.runDue();
  core::AgentRunRequest request;
  request.requestId = kRequest;
  feedback.trackRunRequest(request);  // an agent request in flight
  // Overwrites the empty file from above, so the folder now holds one importable file while the
  // agent request is still open.
  drop("a.quarnel.json", testFile("Shop", {{"autoRun", false}}));
  importer.startWatching(importer.pendingOnImport, importer.pendingOnAutoRun);
  scan();
  EXPECT_TRUE(importer.rescanRequested());
  EXPECT_TRUE(imported.empty());
  // Ending the request is what releases the deferred scan: the test starts no further scan itself,
  // and the clock only has to move on.
  feedback.completeRun(kRequest, std::nullopt, "done");
  main.advance(std::chrono::seconds(3));
  EXPECT_EQ(imported, std::vector<std::string>{"Shop"});
  importer.handleResignedLeader();
}

// A test file that cannot be read yet is left where it is, like one still being written, and
// imported once it can be read.
TEST_F(ImporterTest, ATestFileThatCannotBeReadYetStaysForALaterScan) {
  auto file = drop("Shop-Buy-3.quarnel.json", testFile("Shop", {{"autoRun", false}, {"requestId", kRequest}}));
  // The set is matched by exact path, so this must be the path that drop returned.
  unreadable.insert(file);
  scan();
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(imports / "processed" / file.filename()));
  EXPECT_TRUE(imported.empty());
  // The same importer must succeed on its next scan, which shows that the failed read left no mark
  // that would exclude the file.
  unreadable.clear();
  scan();
  EXPECT_EQ(imported, std::vector<std::string>{"Shop"});
  EXPECT_TRUE(fs::exists(imports / "processed" / file.filename()));
}

// The log names each watched folder with the descriptor its events arrive on.
TEST_F(ImporterTest, TheLogNamesEachWatchersDescriptor) {
  importer.handleBecameLeader();
  main.runDue();
  auto log = base::readFile(folders().logFile);
  ASSERT_TRUE(log);
  for (const auto& folder : {imports, core::AgentPaths::legacyCursorImportsDirectory()}) {
    const std::string opening = "] 👀 Watching: " + folder.string() + " (FD: ";
    auto at = log->find(opening);
    // Has to stop here when nothing is found, as the offset arithmetic below means nothing with
    // npos.
    ASSERT_NE(at, std::string::npos) << *log;
    // Takes what lies between the opening and the end of its line. With an opening of 40
    // characters found at 100 and the newline at 143, that is 3 characters from 140, such as
    // "12)".
    auto rest = log->substr(at + opening.size(), log->find('\n', at) - at - opening.size());
    // The whole remainder must match, so a negative descriptor or further text after the bracket
    // fails.
    EXPECT_TRUE(std::regex_match(rest, std::regex("[0-9]+\\)"))) << rest;
  }
  importer.handleResignedLeader();
}

model::ToolboxItemPtr command(core::BuiltInCommand c) {
  auto interaction = std::make_shared<model::BuiltInInteraction>();
  interaction->setCommand(c);
  return model::ToolboxItem::make("BUILT IN", interaction);
}

TEST(ImportedScaffold, OnlyTheFullFrameIsStripped) {
  using C = core::BuiltInCommand;
  auto tap = model::ToolboxItem::make("TAP", std::make_shared<model::TapInteraction>());
  struct Case {
    const char* name;
    model::ToolboxItems steps;
    std::size_t remaining;
  };
  // Three steps are below the minimum of four and stay. Four steps around a tap shrink to the tap.
  // Opening a URL is not opening the application, so that frame stays whole although its ends
  // match.
  for (const auto& c : std::vector<Case>{
           {"frame of three",
            {command(C::terminateApplication), command(C::openApplication), command(C::terminateApplication)},
            3},
           {"frame around a tap",
            {command(C::terminateApplication), command(C::openApplication), tap, command(C::terminateApplication)}, 1},
           {"opens a URL",
            {command(C::terminateApplication), command(C::openUrl), tap, command(C::terminateApplication)},
            4},
       }) {
    SCOPED_TRACE(c.name);
    auto test = model::Test::make(base::Uuid::random(), "T", c.steps, 0);
    AgentTestImporter::stripImportedScaffold(*test);
    EXPECT_EQ(test->toolboxItems().size(), c.remaining);
    // A changed count means that stripping took place, as with 4 steps becoming 1. The flag and
    // the shift must change together with it.
    bool stripped = c.remaining != c.steps.size();
    EXPECT_EQ(test->autoScaffold(), stripped);
    // Two steps are removed in front, so the tap is item 0 here and 2 in the agent's numbering.
    // The removed last step shifts nothing.
    EXPECT_EQ(test->importIndexShift, stripped ? 2 : 0);
  }
}

}  // namespace
}  // namespace quarnel::agent_bridge
