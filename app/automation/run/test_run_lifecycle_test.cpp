// A whole run's frame: the test-run claim in a real claims registry, logind's idle inhibitor on
// a private bus, the injector check, the runtime scaffold and the end-of-run reset.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/automation/run/run_sleep_inhibitor.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/distributed_notification_center.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/test.hpp"
#include "testing/logind/logind_standin.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using model::ToolboxItemPtr;

// Keeps every typed text in call order, so a test reads from `typed` which input steps really
// acted; an empty list means that no step reached the device.
class RecordingInjector final : public rig::StubInjector {
 public:
  std::vector<std::string> typed;
  void type(const std::string& text) override { typed.push_back(text); }
};

// The active target, refusing the installed injector when told to.
class Target final : public injection::ActiveTargetCoordination {
 public:
  // Read at each check, so a test can switch it on after SetUp, through the fixture's `target`,
  // and still have the next run refused.
  bool refuse = false;
  std::vector<bool> probes;  // each check's reachability probe, in order
  std::optional<platform::ActiveTarget> current() const override { return std::nullopt; }
  bool isActivating() const override { return false; }
  std::optional<platform::ActiveTarget> defaultTarget() override { return std::nullopt; }
  void activate(const platform::ActiveTarget&, double) override {}
  void deactivate() override {}
  // The probe flag is noted before the refusal is thrown, so a refused check is in `probes` as
  // well.
  void validateActiveInjector(injection::EventInjector&, bool probeReachability) override {
    probes.push_back(probeReachability);
    if (refuse) throw AutomationError::injectorMismatch("emulator Pixel_7", "emulator Pixel_8");
  }
};


// Members are built top to bottom and each uses earlier ones: the bus needs the identity, the
// registry needs the bus and the clock. They go in reverse, so `execution` is destroyed before the
// engine it refers to, and the registry outlives both.
struct RunLifecycle : ::testing::Test, rig::EngineWorld {
  fs::path root = home.root() / "Quarnel";
  instances::InstanceIdentity identity = instances::InstanceIdentity::make(::getpid());
  instances::DistributedNotificationCenter center{root / "Bus", identity.id.string()};
  instances::CrossProcessBus crossBus{center, identity};
  base::ManualClock registryClock{base::dateFromUnixSeconds(1'800'000'000)};
  instances::ClaimsRegistry registry{root, identity, crossBus, registryClock};
  quarnel::testing::PrivateBus bus;
  // Held by pointer so that a test can take the service off the bus early while the bus itself
  // keeps running.
  std::unique_ptr<quarnel::testing::LogindInhibitService> logind =
      std::make_unique<quarnel::testing::LogindInhibitService>(bus.address());

  std::shared_ptr<RecordingInjector> injector = std::make_shared<RecordingInjector>();
  // Not owned: the engine holds the coordinator, and this pointer is only good for as long as the
  // engine keeps it.
  Target* target = nullptr;
  std::unique_ptr<AutomationCommandCenter> engine;
  std::unique_ptr<TestExecution> execution;
  fs::path project = home.root() / "Projects" / "Shop";
  // The run reads this and `lastBuild` through lambdas at the time it asks, so a test may change
  // either after SetUp.
  core::TargetPlatform platform = core::TargetPlatform::android;
  std::optional<std::string> lastBuild;

  void SetUp() override {
    // The bus is started before the registry that was built on it.
    crossBus.start();
    registry.start();
    auto deps = dependencies();
    // The raw pointer is taken before ownership passes to the engine; after the return `made` is
    // empty and only `target` still leads to the object.
    deps.makeActiveTargetCoordinator = [this](injection::ActiveTargetCommandCenter&) {
      auto made = std::make_unique<Target>();
      target = made.get();
      return made;
    };
    engine = std::make_unique<AutomationCommandCenter>(std::move(deps));
    engine->setEventInjector(injector);
    // Tests use `target` without a null check. A fatal failure here keeps googletest from running
    // the test body, while TearDown still stops the registry.
    ASSERT_NE(engine->activeTargetCoordinator(), nullptr);
    fs::create_directories(project);
    engine->configureProjectDirectory(project);
    TestExecution::Dependencies run{.authoring = rig::noAuthoring()};
    run.claims = &registry;
    run.sleepInhibitor = std::make_shared<LogindIdleInhibitor>(LogindIdleInhibitor::Options{bus.address()});
    run.currentPlatform = [this] { return platform; };
    run.lastBuiltAppIdentifier = [this](core::TargetPlatform) { return lastBuild; };
    execution = std::make_unique<TestExecution>(*engine, std::move(run));
  }
  void TearDown() override { registry.stop(); }

  // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
  // text is written out before the next line of a test reads the settings.
  void writeSettings(const std::string& text) { std::ofstream(project / "settings.json") << text; }
};

TEST_F(RunLifecycle, HoldsClaimAndInhibitorForTheRunAndReleasesBoth) {
  // The two trailing spaces are deliberate: the claim's payload and the inhibitor's reason are
  // both expected to carry the name untrimmed.
  auto test = model::Test::make(base::Uuid::random(), "Checkout  ", {rig::typingStep("a"), rig::typingStep("b")}, 0);
  std::vector<instances::ClaimHolderInfo> holdersDuringRun;
  std::optional<base::Uuid> runIdDuringRun;
  // The claim and the run id exist only while the run is under way, so they are copied from inside
  // this callback. It is also called with an empty stack; returning then keeps the values seen
  // during the run from being overwritten.
  engine->setOnExecutionStackChanged([&](const auto& stack) {
    if (stack.empty()) return;
    holdersDuringRun = registry.holders(instances::ClaimKind::testRun);
    runIdDuringRun = engine->activeRun().currentTestRunId;
    EXPECT_FALSE(logind->released(0));
  });
  EXPECT_TRUE(execution->runTest(test, nullptr, {}));
  EXPECT_EQ(injector->typed, (std::vector<std::string>{"a", "b"}));

  ASSERT_EQ(holdersDuringRun.size(), 1u);
  const auto& claim = holdersDuringRun[0];
  // `rfind(prefix, 0) == 0` is a starts-with test: the key opens with the instance id, then the
  // test id, each followed by a hyphen.
  EXPECT_EQ(claim.key.rfind(identity.id.string() + "-" + test->id().string() + "-", 0), 0u);
  // Three ids of 36 characters and two hyphens make 110. The third id is held to its length only,
  // since the test has nothing to compare it with.
  EXPECT_EQ(claim.key.size(), 36u * 3 + 2);
  EXPECT_EQ(claim.payload, (instances::ClaimPayload{{"instanceLabel", identity.label},
                                                    {"testName", "Checkout  "},
                                                    {"testId", test->id().string()}}));
  // Fatal on purpose, because the next line indexes the first call.
  ASSERT_EQ(logind->calls().size(), 1u);
  const auto call = logind->calls()[0];
  EXPECT_EQ(call.what, "idle");
  EXPECT_EQ(call.why, "Quarnel test run: Checkout  ");
  EXPECT_EQ(call.mode, "block");

  // From here on the run has returned: the claim is gone, the inhibitor let go and the run id
  // cleared.
  EXPECT_TRUE(registry.holders(instances::ClaimKind::testRun).empty());
  EXPECT_TRUE(logind->released(0));
  // Shows that an id was there during the run; without this, the check below would also hold for a
  // run that never set one.
  ASSERT_TRUE(runIdDuringRun);
  EXPECT_FALSE(engine->activeRun().currentTestRunId);
}

// A whole test asks once, at its start, whether the device still answers; the checks before
// each step's input only look at the installed injector.
TEST_F(RunLifecycle, TheRunsStartProbesTheDeviceAndItsStepsDoNot) {
  auto test = model::Test::make(base::Uuid::random(), "Probe", {rig::typingStep("a"), rig::typingStep("b")}, 0);
  EXPECT_TRUE(execution->runTest(test, nullptr, {}));
  // One check for the run's start and at least one for each of the two steps make three. The
  // assertion also guards `front()` on an empty list.
  ASSERT_GE(target->probes.size(), 3u);
  EXPECT_TRUE(target->probes.front());
  // With the first probe true and only one true in the list, every later check was made without
  // probing.
  EXPECT_EQ(std::count(target->probes.begin(), target->probes.end(), true), 1);
}

TEST_F(RunLifecycle, TheWrongTargetsInjectorRunsNothingAndReleasesEverything) {
  target->refuse = true;
  auto test = model::Test::make(base::Uuid::random(), "Refused", {rig::typingStep("a")}, 0);
  // Scaffolding is switched on so that the count of one step further down means something: a run
  // that got as far as wrapping would have added steps.
  test->setAutoScaffold(true);
  // A run that gets going resets its steps. Finding this status unchanged afterwards shows that
  // the refusal comes before that reset.
  test->toolboxItems()[0]->setRunningStatus(model::RunningStatus::success);  // the last run's
  EXPECT_FALSE(execution->runTest(test, nullptr, {}));
  EXPECT_TRUE(injector->typed.empty());
  EXPECT_EQ(test->toolboxItems()[0]->runningStatus(), model::RunningStatus::success);
  EXPECT_EQ(test->toolboxItems().size(), 1u);  // no scaffold either
  EXPECT_TRUE(test->endedWithHardFailure());
  ASSERT_TRUE(test->startTime());
  // The refused run still gets both times, and they are equal, so it reads as a run of no length
  // and not as one that is still going.
  EXPECT_EQ(test->startTime(), test->endTime());
  EXPECT_TRUE(registry.holders(instances::ClaimKind::testRun).empty());
  // The inhibitor is requested even for a run that is then refused, so this early way out has to
  // release it too.
  ASSERT_EQ(logind->calls().size(), 1u);
  EXPECT_TRUE(logind->released(0));
  EXPECT_FALSE(engine->activeRun().currentTestRunId);
}

TEST_F(RunLifecycle, RunsWithoutAnInhibitorWhenNoLogindAnswers) {
  // Destroys the service but leaves the bus up, so the inhibitor can connect and finds nobody to
  // answer. The run must treat that as no reason to fail.
  logind.reset();
  auto test = model::Test::make(base::Uuid::random(), "No logind", {rig::typingStep("a")}, 0);
  EXPECT_TRUE(execution->runTest(test, nullptr, {}));
  EXPECT_EQ(injector->typed, (std::vector<std::string>{"a"}));
}

TEST_F(RunLifecycle, WrapsAnAutoScaffoldTestForTheRunAndRemovesTheScaffoldBeforeReturning) {
  // Both identifiers are present so that the choice shows: the fixture's platform is Android, and
  // the open step must carry the `applicationId`.
  writeSettings(R"({"applicationId": "com.example.shop", "bundleIdentifier": "com.example.ios"})");
  auto authored = std::vector<ToolboxItemPtr>{rig::typingStep("a"), rig::typingStep("b")};
  auto test = model::Test::make(base::Uuid::random(), "Scaffolded", authored, 0);
  test->setAutoScaffold(true);
  model::ToolboxItems duringRun;
  // Copies the list at each change while something is running; the last copy is what the
  // assertions look at, since the run takes the scaffold away before it returns.
  engine->setOnExecutionStackChanged([&](const auto& stack) {
    if (!stack.empty()) duringRun = test->toolboxItems();
  });
  execution->runTest(test, nullptr, {});

  // Five steps: terminate, open, the two authored ones, terminate.
  ASSERT_EQ(duringRun.size(), 5u);
  // The cast is unchecked, so this may only be called for a position known to hold a built-in
  // step, here 0, 1 and 4.
  const auto command = [&](std::size_t i) {
    return static_cast<const model::BuiltInInteraction&>(*duringRun[i]->interaction()).command();
  };
  EXPECT_EQ(command(0), core::BuiltInCommand::terminateApplication);
  EXPECT_EQ(command(1), core::BuiltInCommand::openApplication);
  EXPECT_EQ(duringRun[1]->interaction()->prompt(), "com.example.shop");
  EXPECT_EQ(duringRun[1]->title(), "BUILT IN");
  // Compares pointers: the run wraps the authored steps themselves, not copies, so their results
  // land in the test.
  EXPECT_EQ(duringRun[2], authored[0]);
  EXPECT_EQ(duringRun[3], authored[1]);
  EXPECT_EQ(command(4), core::BuiltInCommand::terminateApplication);
  for (auto i : {0u, 1u, 4u}) EXPECT_TRUE(duringRun[i]->isRuntimeScaffold);
  // Gone when the run returns, so it cannot strip the scaffold of a run started right after.
  EXPECT_EQ(test->toolboxItems(), authored);
}

TEST_F(RunLifecycle, LeavesAScaffoldAlreadyThereAndRemovesItAfterwards) {
  // The factory marks its step as scaffold, as a run that never cleaned up would have left it.
  auto leftOver = TestExecution::makeTerminateAppStep();
  auto handMade = TestExecution::makeTerminateAppStep();
  handMade->isRuntimeScaffold = false;  // a built-in step the author added
  auto test = model::Test::make(base::Uuid::random(), "Left over", {leftOver, rig::typingStep("a"), handMade}, 0);
  test->setAutoScaffold(true);
  std::size_t countDuringRun = 0;
  engine->setOnExecutionStackChanged([&](const auto& stack) {
    if (!stack.empty()) countDuringRun = test->toolboxItems().size();
  });
  execution->runTest(test, nullptr, {});
  // Still the three steps it began with: finding scaffold in place, the run adds no second set.
  EXPECT_EQ(countDuringRun, 3u);
  ASSERT_EQ(test->toolboxItems().size(), 2u);
  // `leftOver` and `handMade` run the same command, yet only the first is removed. The scaffold
  // flag decides, not the kind of step.
  EXPECT_EQ(test->toolboxItems()[1], handMade);
}

TEST_F(RunLifecycle, ClearsTheDurationsOfTheFirstTwoLevelsAndLeavesDeeperStepsTheirs) {
  auto grandchild = rig::typingStep("c");
  auto child = rig::typingStep("b");
  child->setChildren({grandchild});
  auto top = rig::typingStep("a");
  top->setChildren({child});
  for (const auto& step : {top, child, grandchild}) step->lastRunDuration = 4.5;
  auto test = model::Test::make(base::Uuid::random(), "Depth", {top}, 0);
  // Each starts at the opposite of what is expected: 0 where the run must leave nothing, nothing
  // where it must leave 4.5. A callback that never ran would therefore fail all three checks.
  std::optional<double> topAtStart = 0, childAtStart = 0, grandchildAtStart;
  engine->setOnExecutionStackChanged([&](const auto& stack) {
    if (stack.empty()) return;
    topAtStart = top->lastRunDuration;
    childAtStart = child->lastRunDuration;
    grandchildAtStart = grandchild->lastRunDuration;
  });
  execution->runTest(test, nullptr, {});
  EXPECT_FALSE(topAtStart);
  EXPECT_FALSE(childAtStart);
  EXPECT_EQ(grandchildAtStart, 4.5);
}

TEST_F(RunLifecycle, NamesTheAppOfTheOpenStep) {
  // With neither a last build nor a project identifier the placeholder itself comes back.
  EXPECT_EQ(execution->appNameForBuiltInSteps(platform, std::nullopt), "{{APP_NAME}}");
  // A last build of blanks counts as none, so the project's identifier is used, with its spaces
  // and newline trimmed off.
  lastBuild = "   ";
  EXPECT_EQ(execution->appNameForBuiltInSteps(platform, std::string("  com.example.app\n")), "com.example.app");
  // When both are known, the last build wins over the project's identifier.
  lastBuild = "com.example.built";
  EXPECT_EQ(execution->appNameForBuiltInSteps(platform, std::string("com.example.app")), "com.example.built");
}

TEST_F(RunLifecycle, ReadsTheAppIdentifierFromTheProjectSettings) {
  EXPECT_FALSE(execution->projectAppIdentifier(true));  // no settings file
  // Malformed JSON gives no identifier, just as a missing file does; nothing is thrown.
  writeSettings("{ not json");
  EXPECT_FALSE(execution->projectAppIdentifier(true));
  writeSettings(R"({"applicationId": "com.example.shop", "bundleIdentifier": "com.example.ios"})");
  // True picks `applicationId`, false picks `bundleIdentifier`.
  EXPECT_EQ(execution->projectAppIdentifier(true), "com.example.shop");
  EXPECT_EQ(execution->projectAppIdentifier(false), "com.example.ios");
}

TEST_F(RunLifecycle, TheEndOfAnOlderRunLeavesTheNewerRunsState) {
  const auto older = base::Uuid::random(), newer = base::Uuid::random();
  engine->update(&ActiveRun::currentTestRunId, newer);
  // Any value but 0 would do: the reset puts 0 here, so 4 tells an untouched state from a reset
  // one.
  engine->update(&ActiveRun::tapValidationSequence, 4);
  // Only the id of the current run may reset the state. An end that arrives late, after another
  // run has begun, must change nothing.
  execution->endTestRun(older);
  EXPECT_EQ(engine->activeRun().currentTestRunId, newer);
  EXPECT_EQ(engine->activeRun().tapValidationSequence, 4);
  execution->endTestRun(newer);
  EXPECT_FALSE(engine->activeRun().currentTestRunId);
  EXPECT_EQ(engine->activeRun().tapValidationSequence, 0);
}

TEST_F(RunLifecycle, TheEndOfARunMakesNoInventoryThatWasNeverUsed) {
  const auto run = base::Uuid::random();
  engine->update(&ActiveRun::currentTestRunId, run);
  execution->endTestRun(run);
  EXPECT_FALSE(engine->activeRun().currentTestRunId);
  // The end of a run tidies up an inventory only if one was made; asking for the service just to
  // reset it would create it.
  EXPECT_FALSE(engine->hasCollectionInventoryService());
}

}  // namespace
}  // namespace quarnel::automation
