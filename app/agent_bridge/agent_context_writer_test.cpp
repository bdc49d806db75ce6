/*
 * Checks two layers against real files under a temporary home: the functions that assemble
 * project, test, suite, template, history and device contexts, and the writer that publishes the
 * result as one JSON file. The assembly tests lay out metadata, settings, steps and runs on disk,
 * call one function and compare the values it returns. The writer tests put two instances in one
 * process, both driven by one manual executor and one manual clock, so the settling delay is
 * stepped by hand. There a writer must first take over the leader's role; then a request has to
 * settle for a second before the file changes.
 */
#include "app/agent_bridge/agent_context_writer.hpp"

#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/agent_bridge/agent_context_assembly.hpp"
#include "app/history/run_record.hpp"
#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/distributed_notification_center.hpp"
#include "app/instances/instance_identity.hpp"
#include "base/clock.hpp"
#include "core/target_platform.hpp"
#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/exploration_synopsis.hpp"
#include "testing/instances/log_capture.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::agent_bridge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Parent folders are made first, so a test can name a deeply nested path without preparing the
// tree.
void writeJson(const fs::path& file, const json& value) {
  fs::create_directories(file.parent_path());
  base::writeFileAtomically(file, value.dump());
}

// The file clock may count from another epoch than the system clock, so the date is converted
// rather than passed on.
void setModified(const fs::path& file, base::Date date) {
  fs::last_write_time(file, std::chrono::file_clock::from_sys(date));
}

// The type sits at the top level of a step while the prompt is nested under "interaction"; the
// assembly has to look in both places.
json stepJson(std::string type, std::string prompt) {
  return {{"interactionType", std::move(type)}, {"interaction", {{"prompt", std::move(prompt)}}}};
}

// Everything but status and time keeps its default, so a case that needs more, such as an
// infrastructure failure, sets it on the returned record.
history::TestRunRecord run(history::TestRunStatus status, base::Date at) {
  history::TestRunRecord record;
  record.status = status;
  record.timestamp = at;
  return record;
}

// Each call replaces the whole history of the test. The folder is named by the test's id, not by
// its own folder: the test in "test_1" with id "T1" has its runs in History/T1.
void writeRuns(const fs::path& project, const std::string& testId, const std::vector<history::TestRunRecord>& runs) {
  json array = json::array();
  for (const auto& record : runs) array.push_back(history::toJson(record));
  writeJson(project / "History" / testId / "runs.json", array);
}

// Gives each test an empty home and a fixed present. The two helpers return the folder they
// filled, so that settings, steps or tests can be put inside it.
class AssemblyTest : public ::testing::Test {
 protected:
  // Declared before `projects`, whose initializer asks it for the root.
  testing::TemporaryHome home;
  fs::path projects = home.root() / "Projects";
  base::Date now = base::dateFromUnixSeconds(1'800'000'000);

  fs::path project(const std::string& folder, const json& metadata) {
    writeJson(projects / folder / "metadata.json", metadata);
    return projects / folder;
  }
  fs::path test(const fs::path& project, const std::string& folder, const json& metadata) {
    writeJson(project / folder / "metadata.json", metadata);
    return project / folder;
  }
};

TEST_F(AssemblyTest, ProjectsAreListedByNameWithTheirActivePlatformsSettings) {
  // Folder "b" is made before "a", and a project without a "name" stands between them, so neither
  // creation order nor the number of folders gives the expected list.
  project("b", {{"name", "beta"}});
  project("nameless", {{"title", "x"}});
  auto alpha = project("a", {{"name", "Alpha"}});
  // The two build flags disagree on purpose: with Android active the result must be true, and
  // reading the other platform's key would give false.
  writeJson(alpha / "settings.json", {{"activePlatform", "android"},
                                      {"applicationId", "com.shop/app:1"},
                                      {"bundleIdentifier", "com.shop.ios"},
                                      {"buildBeforeScheduledRuns", false},
                                      {"androidBuildBeforeScheduledRuns", true},
                                      {"xcodeProjectPath", "/nowhere/Shop.xcodeproj"}});
  // The Android identifier names the world map, with "/" and ":" folded.
  writeJson(core::ExplorationSynopsisStore::synopsisDirectory() / "com.shop_app_1.json",
            json::array({{{"screenHash", "h1"}, {"screenSummary", "Login screen"}, {"lastTouched", 0}}}));

  auto contexts = projectContexts(projects, now);
  // Three folders, two contexts: the one whose metadata has no name is passed over.
  ASSERT_EQ(contexts.size(), 2u);
  const auto& android = contexts[0];
  EXPECT_EQ(android.name, "Alpha");
  EXPECT_EQ(android.platform, "android");
  // The iOS identifier is carried even though Android is the active platform.
  EXPECT_EQ(android.bundleIdentifier, "com.shop.ios");
  EXPECT_EQ(android.buildBeforeScheduledRuns, true);
  EXPECT_EQ(android.iosBuildConfigured, false);  // the Xcode project is missing
  EXPECT_EQ(android.androidBuildConfigured, false);
  ASSERT_TRUE(android.worldMap);
  EXPECT_EQ(*android.worldMap, "Explored screens (most recent first):\n• Login screen");

  const auto& plain = contexts[1];  // no settings file: the defaults, on the platform that runs here
  EXPECT_EQ(plain.name, "beta");
  EXPECT_EQ(plain.platform, core::storedString(core::kPlatformThatRunsHere));
  EXPECT_EQ(plain.buildBeforeScheduledRuns, false);
  EXPECT_FALSE(plain.bundleIdentifier || plain.applicationId || plain.worldMap);
  EXPECT_TRUE(plain.suites.empty() && plain.tests.empty());
}

// Names are ordered as the user's language orders them, letter case aside: an accented
// initial sorts with its letter, not after "z".
TEST_F(AssemblyTest, ProjectsAndTestsAreOrderedByTheLocalesCollation) {
  // The folder names run in another order than the project names. Plain byte order would give
  // "Banana", "apple", "zebra", "Émile", so it fails both on letter case and on the accent.
  for (const auto& [folder, name] : std::vector<std::pair<std::string, std::string>>{
           {"p1", "zebra"}, {"p2", "Émile"}, {"p3", "apple"}, {"p4", "Banana"}}) {
    auto made = project(folder, {{"name", name}});
    if (folder == "p1") {
      test(made, "test_1", {{"id", "T1"}, {"name", "Ösen"}});
      test(made, "test_2", {{"id", "T2"}, {"name", "zoom"}});
      test(made, "test_3", {{"id", "T3"}, {"name", "Oben"}});
    }
  }
  auto contexts = projectContexts(projects, now);
  std::vector<std::string> names;
  for (const auto& context : contexts) names.push_back(context.name);
  EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "Émile", "zebra"}));
  ASSERT_EQ(contexts.size(), 4u);
  std::vector<std::string> tests;
  // "zebra" sorts last, so index 3 is the project in folder p1, the one that was given tests. Byte
  // order would put "zoom" before "Ösen".
  for (const auto& test : contexts[3].tests) tests.push_back(test.name);
  EXPECT_EQ(tests, (std::vector<std::string>{"Oben", "Ösen", "zoom"}));
}

// Mixes usable step files with ones to be ignored. Numbers decide the order: 2 comes before 10,
// although as text "toolboxItem_10" sorts first. The file whose suffix is no number comes last,
// and the .txt file and the unparsable one are left out.
TEST_F(AssemblyTest, TestsCarryTheirMetadataAndStepsInStepNumberOrder) {
  auto shop = project("shop", {{"name", "Shop"}});
  auto login = test(shop, "test_1", {{"id", "T1"}, {"name", "login"}, {"testDescription", ""},
                                     {"parameterValues", {{"b", "1"}, {"a", "2"}}}, {"autoScaffold", true}});
  test(shop, "test_2", {{"id", "T2"}, {"name", "Checkout"}, {"parameterValues", json::object()}, {"testDescription", "Pays"}});
  // A test without an id is not listed, which is why two contexts are expected from three folders.
  test(shop, "test_3", {{"name", "no id"}});
  json parent = stepJson("Tap", "Open menu");
  json grandchild = stepJson("Tap", "deep");
  json first = stepJson("Tap", "Settings");
  first["previousStepCondition"] = "previousSucceeded";
  first["children"] = json::array({grandchild});
  json second = {{"title", "Fallback title"}, {"interaction", json::object()}, {"previousStepCondition", "previousFailed"}};
  // The string between the two steps is dropped without costing its neighbours, so two children
  // remain.
  parent["children"] = json::array({first, "not a step", second});
  writeJson(login / "toolboxItem_10.json", stepJson("Input", "ten"));
  writeJson(login / "toolboxItem_2.json", parent);
  // An empty object is still a step: it shows up with the type "unknown" and an empty description.
  writeJson(login / "toolboxItem_x.json", json::object());
  writeJson(login / "toolboxItem_3.txt", stepJson("Tap", "ignored"));
  base::writeFileAtomically(login / "toolboxItem_4.json", "not json");

  auto tests = testContexts(shop);
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_EQ(tests[0].name, "Checkout");
  EXPECT_EQ(tests[0].description, "Pays");
  // An empty parameter object reads as no parameters at all, not as an empty list.
  EXPECT_FALSE(tests[0].parameterNames);
  const auto& t = tests[1];
  // The metadata holds an empty description, which is treated like a missing one.
  EXPECT_FALSE(t.description);
  // The names are the keys of "parameterValues"; the values "1" and "2" are not carried.
  EXPECT_EQ(t.parameterNames, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(t.autoScaffold, true);
  EXPECT_EQ(t.verified, false);  // no history
  // With no runs file there is no score at all. A file holding an empty array is different: it
  // gives a score of 0.0, as the run history test shows.
  EXPECT_FALSE(t.flakinessScore || t.isFlaky || t.lastFailure);
  ASSERT_EQ(t.steps.size(), 3u);
  EXPECT_EQ(t.steps[0].description, "Open menu");
  EXPECT_FALSE(t.steps[0].previousStepCondition);
  ASSERT_TRUE(t.steps[0].children);
  ASSERT_EQ(t.steps[0].children->size(), 2u);
  EXPECT_EQ((*t.steps[0].children)[0].previousStepCondition, "previousSucceeded");
  EXPECT_FALSE((*t.steps[0].children)[0].children);  // grandchildren are not listed
  // This child has no prompt, so its title stands in; it has no "interactionType" either, hence
  // the type "unknown".
  EXPECT_EQ((*t.steps[0].children)[1].description, "Fallback title");
  EXPECT_EQ((*t.steps[0].children)[1].type, "unknown");
  EXPECT_EQ(t.steps[1].description, "ten");
  EXPECT_EQ(t.steps[2].type, "unknown");
  EXPECT_EQ(t.steps[2].description, "");
}

TEST_F(AssemblyTest, TheRunHistoryGivesScoreFailureAndVerification) {
  using S = history::TestRunStatus;
  auto shop = project("shop", {{"name", "Shop"}});
  auto folder = test(shop, "test_1", {{"id", "T1"}, {"name", "login"}});
  auto edited = now - 100h;
  // Done after the metadata is written, since writing the file would set its time to the present
  // again. This time is the edit that a passing run must follow to verify the test.
  setModified(folder / "metadata.json", edited);
  // Hours count from the edit, so a negative number is a run of the test as it was before.
  auto at = [&](int hours) { return edited + std::chrono::hours(hours); };

  struct Case {
    const char* name;
    std::vector<history::TestRunRecord> runs;
    double score;
    bool flaky;
    bool verified;
  };
  auto cancelled = run(S::passed, at(9));
  cancelled.status = S::cancelled;
  // The status stays passed; just the flag keeps this run out of the score.
  auto infrastructure = run(S::passed, at(8));
  infrastructure.infrastructureFailure = true;
  // The score is the share of neighbouring runs whose results differ. Pass, fail, pass has 2
  // changes in 2 pairs, which gives 1.0. Two runs score 0.0 even though they differ, so one pair
  // is too little to judge by. Verification is separate: it asks for a pass after the edit,
  // whatever the score says.
  std::vector<Case> cases{
      {"pass fail pass", {run(S::passed, at(3)), run(S::failed, at(2)), run(S::passed, at(1))}, 1.0, true, true},
      {"two runs", {run(S::passed, at(2)), run(S::failed, at(1))}, 0.0, false, true},
      {"a history without runs", {}, 0.0, false, false},
      {"passed only before the edit", {run(S::passed, at(-2)), run(S::failed, at(1))}, 0.0, false, false},
      {"cancelled only", {cancelled, run(S::failed, at(1))}, 0.0, false, false},
      // Left out of the score, a pass flagged as an infrastructure failure still proves the test.
      {"uncounted pass", {cancelled, infrastructure, run(S::failed, at(1))}, 0.0, false, true},
      // 8 runs, 1 change of 7 pairs: 0.142857 reads 0.14
      {"rounded", {run(S::passed, at(8)), run(S::passed, at(7)), run(S::passed, at(6)), run(S::passed, at(5)),
                   run(S::passed, at(4)), run(S::passed, at(3)), run(S::passed, at(2)), run(S::failed, at(1))},
       0.14, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeRuns(shop, "T1", c.runs);
    auto verdict = historyVerdict(shop, folder, "T1");
    // Must hold for the empty history too, so the score is checked for presence before its value
    // is compared.
    ASSERT_TRUE(verdict.flakinessScore);
    EXPECT_DOUBLE_EQ(*verdict.flakinessScore, c.score);
    EXPECT_EQ(verdict.isFlaky, c.flaky);
    EXPECT_EQ(verdict.verified, c.verified);
  }

  // Only the most recent failing run is looked at for the failing step.
  auto recent = run(S::failed, at(5));
  recent.stepResults = {history::StepResult{.stepTitle = "ok", .status = history::StepStatus::passed}};
  auto older = run(S::failed, at(4));
  older.stepResults = {history::StepResult{.stepTitle = "Tap Pay", .status = history::StepStatus::failed,
                                           .errorMessage = "not found"}};
  // The older run is put first in the file: code that took the first failing entry would report
  // "Tap Pay" here.
  writeRuns(shop, "T1", {older, recent});
  EXPECT_FALSE(historyVerdict(shop, folder, "T1").lastFailure);
  // With the newer run gone, the same older run does supply the failing step.
  writeRuns(shop, "T1", {older});
  auto failure = historyVerdict(shop, folder, "T1").lastFailure;
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->stepTitle, "Tap Pay");
  EXPECT_EQ(failure->errorMessage, "not found");
}

TEST_F(AssemblyTest, SuitesAndTemplatesAreReadTolerantly) {
  auto shop = project("shop", {{"name", "Shop"}});
  writeJson(shop / "Suites" / "suites.json",
            // An element of another kind is passed over; the rest of its array still counts.
            {{"suites", json::array({{{"id", "S1"}, {"name", "Smoke"}}, "not a suite", {{"name", "no id"}},
                                     {{"id", "S2"}, {"name", "Empty"}}})},
             {"memberships", json::array({42, {{"suiteId", "S1"}, {"testIds", json::array({"T1", 7, "T2"})}}})}});
  auto suites = suiteMemberships(shop);
  // Of four elements, the string and the suite without an id are passed over.
  ASSERT_EQ(suites.size(), 2u);
  // The number among the test ids is skipped and the ids around it stay in their order.
  EXPECT_EQ(suites[0].testIds, (std::vector<std::string>{"T1", "T2"}));
  EXPECT_EQ(suites[1].name, "Empty");
  // No membership names S2, yet the suite is still listed, with no tests.
  EXPECT_TRUE(suites[1].testIds.empty());

  auto library = home.root() / "UserDefinedInteractions";
  EXPECT_FALSE(userDefinedInteractionContexts(library));  // cannot be listed
  fs::create_directories(library);
  EXPECT_FALSE(userDefinedInteractionContexts(library));  // no template: left out, not empty
  // Has a title but no prompt, to tell template steps from a test's steps, where the title would
  // be used.
  json titled = {{"title", "Has a title"}, {"interactionType", "Tap"}, {"interaction", json::object()}};
  writeJson(library / "template_1.json", {{"id", "U1"}, {"name", "zeta"}, {"extractedParameters", json::array({"b", "a"})},
                                          {"toolboxItems", json::array({titled})}, {"sourceProjectName", "Shop"}});
  writeJson(library / "template_2.json", {{"id", "U2"}, {"name", "Alpha"}, {"extractedParameters", json::array()}});
  writeJson(library / "template_3.json", {{"name", "no id"}});
  // A template's array with one element of another kind is of another kind as a whole.
  writeJson(library / "template_4.json", {{"id", "U5"}, {"name", "mixed"}, {"extractedParameters", json::array({"b", 3, "a"})},
                                          {"toolboxItems", json::array({titled, "not a step"})}});
  // Its content would make a valid template; the file name alone keeps it out.
  writeJson(library / "other.json", {{"id", "U4"}, {"name", "not a template file"}});
  auto templates = userDefinedInteractionContexts(library);
  ASSERT_TRUE(templates);
  // Five files leave three templates: template_3 has no id and other.json is not named as a
  // template. The three come sorted by name with case aside, so "Alpha", "mixed", "zeta".
  ASSERT_EQ(templates->size(), 3u);
  EXPECT_EQ((*templates)[0].name, "Alpha");
  // An empty parameter array gives no value, the same as a missing one.
  EXPECT_FALSE((*templates)[0].parameterNames);
  const auto& mixed = (*templates)[1];
  EXPECT_EQ(mixed.name, "mixed");
  // Neither "b" and "a" nor the valid step is salvaged, in contrast to the suites file above,
  // where the good elements of a mixed array count.
  EXPECT_FALSE(mixed.parameterNames);
  EXPECT_TRUE(mixed.steps.empty());
  const auto& zeta = (*templates)[2];
  // Stored as "b", "a" and returned sorted.
  EXPECT_EQ(zeta.parameterNames, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(zeta.steps.size(), 1u);
  EXPECT_EQ(zeta.steps[0].type, "Tap");
  EXPECT_EQ(zeta.steps[0].description, "");  // no fallback to the title for template steps
  EXPECT_EQ(zeta.sourceProjectName, "Shop");
}

// For Android the selected AVD is enough for a device, and its state follows from comparing names
// with the running emulator. For a simulator the name and state come from the list entry whose
// UDID matches, so a selection missing from the list gives no device.
TEST(DeviceContext, TheSelectedDeviceAsThePreviewHoldsIt) {
  // An emulator is running, but not the selected one, so the device counts as shut down.
  DeviceSelection android{.platform = core::TargetPlatform::android, .selectedAVDName = "Pixel", .runningEmulator = "Other"};
  auto device = deviceContext(android);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->state, "shutdown");
  EXPECT_FALSE(device->udid);
  android.runningEmulator = "Pixel";
  EXPECT_EQ(deviceContext(android)->state, "booted");

  DeviceSelection ios{.selectedSimulatorUDID = "U-2", .availableSimulators = {{"U-1", "iPhone 15", "booted"}}, .connected = true};
  EXPECT_FALSE(deviceContext(ios));  // no longer listed
  ios.availableSimulators.push_back({"U-2", "iPad", "shutdown"});
  device = deviceContext(ios);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->name, "iPad");
  EXPECT_EQ(device->udid, "U-2");
  EXPECT_TRUE(device->connected);
  // With nothing selected on either platform there is no device.
  EXPECT_FALSE(deviceContext(DeviceSelection{}));
}

// Two instances in one process, as the claims registry's own tests stand for several.
using Instance = quarnel::testing::RunningTestInstance;

// Stands in for the application state the writer asks for. The fields are public so that a test
// can change them between writes; a change here notifies nobody, so the test must also make a
// request to the writer.
class Sources final : public AgentContextSources {
 public:
  bool isAuthenticated() const override { return signedIn; }
  std::optional<std::string> currentProjectName() const override { return project; }
  DeviceSelection deviceSelection() const override { return device; }
  bool signedIn = true;
  std::optional<std::string> project = "Shop";
  DeviceSelection device;
};

// Holds what the writers share: one executor, one clock, one set of sources and one user root.
// Writers are locals of each test and refer to these members, so they are gone before the fixture
// is.
class WriterTest : public ::testing::Test {
 protected:
  // Runs after the member initializers, so `userRoot` is already set when the first project is
  // written beneath it.
  WriterTest() { writeJson(userRoot / "Projects" / "shop" / "metadata.json", {{"name", "Shop"}}); }

  // The user root is passed as a function, not a path, so a test can move it later and count how
  // often it is asked for. The same manual executor fills both executor inputs, so work posted
  // there waits until the test drives it.
  std::unique_ptr<AgentContextWriter> makeWriter(Instance& instance) {
    return std::make_unique<AgentContextWriter>(AgentContextWriterInputs{
        main, main, clock, instance.registry, instance.bus, sources,
        [this] {
          ++userRootReads;
          return userRoot;
        },
        "3.2.0"});
  }
  // Returns void because the ASSERT macros need that. It stops as soon as the role is taken,
  // before the settling delay has run out, so callers still have to advance the executor to see
  // the first write.
  void becomeLeader(AgentContextWriter& writer) {
    writer.start();
    // The elector's thread posts the take-over; wait for the main executor to have run it.
    ASSERT_TRUE(main.runUntil([&] { return writer.hasTakenOverRole(); }));
  }
  // Reads the file back from disk, so a test sees what another process would, not what the writer
  // believes it wrote.
  std::optional<core::AgentContext> published() { return core::AgentContext::read(core::AgentPaths::agentContextFile()); }

  // Declaration order matters: `userRoot` and both instances are built from `home` and `clock`,
  // and destruction in reverse order ends the instances before either.
  testing::TemporaryHome home;
  testing::ManualExecutor main;
  base::ManualClock clock{base::dateFromUnixSeconds(1'800'000'000)};
  Sources sources;
  fs::path userRoot = home.root() / "Data";
  int userRootReads = 0;
  // Both instances get the same directory, which is what makes them compete for one role.
  Instance first{home.root() / "Quarnel", clock};
  Instance second{home.root() / "Quarnel", clock};
};

TEST_F(WriterTest, TheLeaderPublishesWhatTheServerReadsOnceABurstSettles) {
  sources.device = {.selectedSimulatorUDID = "U-1", .availableSimulators = {{"U-1", "iPhone 15", "booted"}}};
  auto writer = makeWriter(first);
  becomeLeader(*writer);
  // Taking over the role has already requested a write; one millisecond short of the delay nothing
  // may be on disk.
  main.advance(999ms);
  EXPECT_EQ(writer->writeCount(), 0);
  main.advance(1ms);
  ASSERT_EQ(writer->writeCount(), 1);
  auto context = published();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->appVersion, "3.2.0");
  EXPECT_EQ(context->currentProjectName, "Shop");
  ASSERT_EQ(context->projects.size(), 1u);
  ASSERT_TRUE(context->device);
  EXPECT_EQ(context->device->name, "iPhone 15");

  // A simulator, then an AVD, half a second apart: one write a second after the second.
  writer->deviceSelectionChanged("U-1", std::nullopt);
  main.advance(1s);
  EXPECT_EQ(writer->writeCount(), 1);  // the same content is not written again
  // The sources still hold the same device, so without this new project the coming write would
  // find unchanged content and be skipped.
  writeJson(userRoot / "Projects" / "cart" / "metadata.json", {{"name", "Cart"}});
  writer->deviceSelectionChanged("U-2", std::nullopt);
  // Counting from the first change, a write would be due at 1000 ms. The change at 500 ms moves it
  // to 1500 ms, so the check at 1499 ms still counts one write and the one at 1500 ms counts two.
  main.advance(500ms);
  writer->deviceSelectionChanged("U-2", "Pixel");
  writer->deviceSelectionChanged("U-2", "Pixel");  // a repeated value schedules nothing
  main.advance(999ms);
  EXPECT_EQ(writer->writeCount(), 1);
  main.advance(1ms);
  EXPECT_EQ(writer->writeCount(), 2);
  EXPECT_EQ(published()->projects.size(), 2u);

  // Only the time stamp differs: nothing is written.
  clock.advance(1h);
  writer->scheduleWrite();
  main.advance(1s);
  EXPECT_EQ(writer->writeCount(), 2);
}

TEST_F(WriterTest, ASecondInstanceNeverWritesWhileTheFirstHoldsTheRole) {
  auto leader = makeWriter(first);
  becomeLeader(*leader);
  main.advance(1s);
  ASSERT_EQ(leader->writeCount(), 1);
  // The raw bytes are kept, so even a rewrite with another time stamp would be noticed.
  auto before = base::readFile(core::AgentPaths::agentContextFile());

  auto other = makeWriter(second);
  other->start();
  // These are changes that would lead a leader to write. They go to the second writer alone, so
  // the leader has no reason to touch the file either.
  other->authenticationChanged(false);
  other->deviceSelectionChanged("U-9", "Pixel");
  sources.project = "Elsewhere";
  // Five times the settling delay, so a write that was merely pending would have happened by now.
  main.advance(5s);
  EXPECT_FALSE(other->isLeader());
  EXPECT_EQ(other->writeCount(), 0);
  EXPECT_EQ(base::readFile(core::AgentPaths::agentContextFile()), before);

  // When the leader goes, the other takes over and writes at once although it never wrote.
  leader.reset();
  ASSERT_TRUE(main.runUntil([&] { return other->hasTakenOverRole(); }));
  main.advance(1s);
  // The count belongs to each writer, so the successor's first write makes it 1, not 2.
  EXPECT_EQ(other->writeCount(), 1);
  EXPECT_EQ(published()->currentProjectName, "Elsewhere");
}

// Signed out, the context is the reduced one: the version and the device, no projects, no
// current project and no library, and no folder is read for it; signing in moves the user
// root, and the context follows it.
TEST_F(WriterTest, SignedOutTheContextIsTheReducedOne) {
  sources.signedIn = false;
  sources.device = {.platform = core::TargetPlatform::android, .selectedAVDName = "Pixel"};
  // This template and the project made by the fixture both exist on disk, so their absence from
  // the result comes from being signed out, not from empty folders.
  writeJson(userRoot / "UserDefinedInteractions" / "template_1.json", {{"id", "U1"}, {"name", "Sign in"}});
  auto writer = makeWriter(first);
  becomeLeader(*writer);
  main.advance(1s);
  auto text = base::readFile(core::AgentPaths::agentContextFile());
  ASSERT_TRUE(text);
  // Parsed as plain JSON rather than through the context type, to tell a key that is absent from
  // one that holds an empty value.
  auto stored = json::parse(*text);
  EXPECT_EQ(stored["schemaVersion"], 1);
  EXPECT_EQ(stored["appVersion"], "3.2.0");
  EXPECT_EQ(stored["projects"], json::array());
  EXPECT_FALSE(stored.contains("currentProjectName"));
  EXPECT_FALSE(stored.contains("userDefinedInteractions"));
  EXPECT_EQ(stored["device"]["name"], "Pixel");
  EXPECT_EQ(userRootReads, 0) << "a folder of the workspace was read while signed out";

  // The writer asks for the root anew, so reassigning the member is enough to move it.
  userRoot = home.root() / "Data" / "Users" / "u-1";
  writeJson(userRoot / "Projects" / "cart" / "metadata.json", {{"name", "Cart"}});
  // Set before the notification, so the source and the message agree by the time the write runs.
  sources.signedIn = true;
  writer->authenticationChanged(true);
  main.advance(1s);
  // Just the project under the new root is there; "Shop" stayed under the old one.
  ASSERT_EQ(published()->projects.size(), 1u);
  EXPECT_EQ(published()->projects[0].name, "Cart");
}

TEST_F(WriterTest, AFailedWriteIsRetriedOnTheNextRequestWithoutAChange) {
  // Created before the writer, so it is listening when the write fails and outlives the writer.
  testing::LogCapture log;
  auto writer = makeWriter(first);
  // A folder where the context file belongs makes the atomic replacement fail.
  fs::create_directories(core::AgentPaths::agentContextFile() / "blocker");
  becomeLeader(*writer);
  main.advance(1s);
  // A failed attempt does not count as a write.
  EXPECT_EQ(writer->writeCount(), 0);
  auto lines = log.messages();
  auto said = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.find("Failed to persist context: ") != std::string::npos; });
  // Has to stop the test on failure, because the iterator is dereferenced next.
  ASSERT_NE(said, lines.end());
  // The error's marker, then the writer's own words.
  EXPECT_NE(said->find("\u274C [AgentContext] Failed to persist context: "), std::string::npos) << *said;
  fs::remove_all(core::AgentPaths::agentContextFile());
  // Nothing has changed since the failed attempt. The content must not have been remembered as
  // published, or this request would be skipped as a repeat.
  writer->scheduleWrite();
  main.advance(1s);
  EXPECT_EQ(writer->writeCount(), 1);
  EXPECT_TRUE(published());
}

}  // namespace
}  // namespace quarnel::agent_bridge
