/*
 * Checks how a scheduled run ends, what its progress overlay shows meanwhile and which of several
 * due events goes first. The executor tests fill in a request, call execute and read back the
 * result, the calls the scripted preparation recorded, the runs the window received and the
 * overlay's state. The overlay tests drive the progress model directly, with no executor. Time is
 * manual throughout, so countdowns move when a test advances the main executor, and a run ends
 * inside execute unless a test holds one of its steps.
 */
#include "app/scheduler/scheduler_executor.hpp"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/scheduler/testing/scheduler_rigs.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::scheduler {
namespace {

using projects::ExecutionRequest;
using projects::ExecutionResult;
using projects::ScheduleEvent;
using projects::ScheduleTarget;
using RunStatus = ScheduleEvent::RunStatus;
using Device = RunPreparation::DeviceOutcome;

// The member order matters: the executor is built from preparation, suites and clock, and the
// overlay from main and clock, so those come first. Destruction goes the other way round, so the
// objects referred to outlive their users.
struct ExecutorRig {
  testing::ScriptedRunPreparation preparation;
  testing::FixedSuites suites;
  base::ManualClock clock{base::parseIso8601("2026-03-04T09:30:00Z").value()};
  SchedulerExecutor executor{preparation, &suites, clock};
  testing::ScriptedWindow window;
  quarnel::testing::ManualExecutor main;
  SchedulerProgressViewModel progress{main, clock};

  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    for (const auto& entry : progress.log.value()) lines.push_back(entry.message);
    return lines;
  }

  // Installing the window gives the executor its test provider and its way to run tests; cases
  // below clear one or the other to reach the matching failure. The three tests are Alpha, Beta
  // and Gamma in that order, which the expectations on resolved order rely on.
  ExecutorRig() {
    executor.progress = &progress;
    for (const char* name : {"Alpha", "Beta", "Gamma"}) window.tests.push_back(testing::oneStepTest(name));
    window.install(executor);
  }

  // Suits runs that finish before execute returns, because the callback writes to a local of this
  // function. Runs with a held step build their own request instead. buildFirst defaults to false,
  // so the settings' build switches and project paths play no part unless a test asks for a build.
  ExecutionResult run(ScheduleTarget target, std::optional<bool> buildFirst = false,
                      core::TargetPlatform platform = core::TargetPlatform::iOS,
                      std::optional<std::map<std::string, std::string>> overrides = std::nullopt) {
    ExecutionRequest request;
    request.event.id = base::Uuid::random();
    request.event.name = "Nightly";
    request.event.target = std::move(target);
    request.event.targetPlatform = platform;
    request.buildFirst = buildFirst;
    request.parameterOverrides = std::move(overrides);
    std::optional<ExecutionResult> result;
    executor.execute(request, [&](ExecutionResult answer) { result = std::move(answer); });
    EXPECT_TRUE(result) << "no result";
    if (result) {
      EXPECT_EQ(result->eventId, request.event.id);
    }
    // The expectation above does not stop the test, so a missing answer becomes a default result
    // and the caller's own checks still run.
    return result.value_or(ExecutionResult{});
  }
};

// A cancel while the device is found or the app is built ends the run at once; the build is
// told to stop, and the step's late answer starts nothing after it.
TEST(SchedulerExecutor, ACancelWhileTheDeviceIsPreparedOrTheAppBuiltEndsTheRunThere) {
  // The same cancel is tried at both waiting points. With duringBuild false the run is stuck in
  // device preparation and no build is asked for; with true the device is ready and the build is
  // the held step.
  for (bool duringBuild : {false, true}) {
    SCOPED_TRACE(duringBuild ? "during the build" : "while the device is prepared");
    ExecutorRig rig;
    (duringBuild ? rig.preparation.holdBuild : rig.preparation.holdDevice) = true;
    ExecutionRequest request;
    request.event.id = base::Uuid::random();
    request.event.name = "Nightly";
    request.event.target = ScheduleTarget::testsByName({"Alpha"});
    request.event.targetPlatform = core::TargetPlatform::iOS;
    request.buildFirst = duringBuild;
    // The temp folder exists and an identifier is set, so the run passes the configuration check
    // and really gets as far as the held build.
    request.settings.xcodeProjectPath = ::testing::TempDir();
    request.settings.bundleIdentifier = "com.example.shop";
    std::optional<ExecutionResult> result;
    rig.executor.execute(request, [&](ExecutionResult answer) { result = std::move(answer); });
    // These two checks prove the run is waiting at the held step. Without them a run that had
    // already ended for another reason could look like a successful cancel.
    ASSERT_FALSE(result) << result->error.value_or("");
    ASSERT_TRUE(rig.preparation.held);
    // execute received a copy of the request, so cancelling through the original works because
    // both tokens share one state. The result must be there on the next line, before the held step
    // has answered.
    request.cancellation.cancel();
    ASSERT_TRUE(result) << "the run waited for the step";
    EXPECT_EQ(result->error, std::string(kCancelledBeforeTestsText));
    EXPECT_FALSE(result->retriable);
    EXPECT_FALSE(rig.progress.isPresented.value());

    // Delivers the step's late answer after the run is over. A ready device must not lead to a
    // build, and a finished build must not lead to tests, so the call list gains no further step
    // and the window stays without runs.
    rig.preparation.held();
    std::vector<std::string> expected{"device Nightly"};
    if (duringBuild) expected = {"device Nightly", "build", "build cancelled"};
    EXPECT_EQ(rig.preparation.calls, expected);
    EXPECT_TRUE(rig.window.runs.empty());
  }
}

// Each row breaks one thing in an otherwise working rig and states the full outcome. The order of
// the steps shows in the results: an early failure must win before a later step is reached, and in
// no case may the window receive tests.
TEST(SchedulerExecutor, EveryWayARunCanEndBeforeTheTestsRun) {
  struct Case {
    const char* what;
    std::function<void(ExecutorRig&)> arrange;
    std::optional<bool> buildFirst;
    core::TargetPlatform platform;
    std::string error;
    bool retriable, infrastructure;
    bool overlayShown;  // the overlay stays up saying why, or was hidden (or never shown)
  };
  using core::TargetPlatform;
  // Two patterns are worth keeping. The device rows count as infrastructure, and of these a
  // missing or unacquired device may be retried while a missing engine may not. The overlay stays
  // up for no tests, no configuration and no executor, and is down for an outage and the device
  // rows. The "not configured" row is the one that asks for a build, since the rig's settings hold
  // no project.
  for (const auto& c : std::vector<Case>{
           {"outage", [](ExecutorRig& r) { r.preparation.outage = true; }, false, TargetPlatform::iOS,
            "Skipped \u2014 Quarnel is in outage mode", false, false, false},
           {"no window", [](ExecutorRig& r) { r.executor.testProvider = nullptr; }, false, TargetPlatform::iOS,
            "No tests found for target", false, false, true},
           {"no device", [](ExecutorRig& r) { r.preparation.device = Device::noDevice; }, false, TargetPlatform::android,
            "No Android device available \u2014 none running, none could be booted, or multiple running ambiguously.", true, true, false},
           {"no engine", [](ExecutorRig& r) { r.preparation.device = Device::engineUnavailable; }, false, TargetPlatform::iOS,
            std::string(kEngineUnavailableText), false, true, false},
           {"not configured", [](ExecutorRig&) {}, true, TargetPlatform::iOS, "iOS project not configured for automation", false, false, true},
           {"not acquired", [](ExecutorRig& r) { r.preparation.activationFailure = "cannot change target while a test run is active"; },
            false, TargetPlatform::iOS, "Couldn't acquire the run device \u2014 cannot change target while a test run is active",
            true, true, false},
           {"no executor", [](ExecutorRig& r) { r.executor.onExecuteTests = nullptr; }, false, TargetPlatform::iOS,
            "Test executor not configured", false, false, true},
       }) {
    SCOPED_TRACE(c.what);
    ExecutorRig rig;
    c.arrange(rig);
    // The all-suites target matches the rig's three tests, so an error about missing tests can
    // come from the arranged cause and not from the target.
    auto result = rig.run(ScheduleTarget::allSuites(), c.buildFirst, c.platform);
    EXPECT_EQ(result.status, RunStatus::failed);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.retriable, c.retriable);
    EXPECT_EQ(result.wasInfrastructure, c.infrastructure);
    EXPECT_EQ(result.testsRun, 0);
    EXPECT_TRUE(rig.window.runs.empty());
    EXPECT_EQ(rig.progress.isPresented.value(), c.overlayShown);
    if (c.overlayShown) {
      // An overlay left open has to explain itself, so the same text appears as the stage, as the
      // detail and, marked as an error, as the last log line.
      EXPECT_EQ(rig.progress.stage.value(), SchedulerRunStage::failed(c.error));
      EXPECT_EQ(rig.progress.detailMessage.value(), c.error);
      EXPECT_EQ(rig.progress.log.value().back().type, SchedulerLogEntry::Type::error);
    }
  }
  // The agent side recognises these by substring.
  EXPECT_NE(noDeviceText(core::TargetPlatform::iOS).find(kNoDeviceMarker), std::string::npos);
  EXPECT_NE(notConfiguredText(core::TargetPlatform::iOS).find(kNotConfiguredMarker), std::string::npos);
}

// The outage check comes before any device work, even when a build is requested: the preparation's
// call list stays empty. The second half takes a run up to a failing build and checks how the
// failure is reported.
TEST(SchedulerExecutor, AnOutageTouchesNoDeviceAndABuildFailureSaysWhy) {
  ExecutorRig rig;
  rig.preparation.outage = true;
  rig.run(ScheduleTarget::allSuites(), true);
  EXPECT_TRUE(rig.preparation.calls.empty());

  ExecutorRig building;
  building.preparation.buildFailure = "xcodebuild exited 65";
  building.executor.testProvider = [&] { return building.window.tests; };
  ExecutionRequest request;
  request.event.target = ScheduleTarget::allSuites();
  request.buildFirst = std::nullopt;  // the settings decide
  request.settings.buildBeforeScheduledRuns = true;
  // Configured as the settings know it: an existing project folder and an identifier.
  request.settings.xcodeProjectPath = ::testing::TempDir();
  request.settings.bundleIdentifier = "com.example.shop";
  std::optional<ExecutionResult> result;
  std::vector<bool> phases;
  // The callback hears false once and never true, because a run stopped by its build does not
  // reach the phase in which tests run.
  request.onPhase = [&](bool running) { phases.push_back(running); };
  building.executor.execute(request, [&](ExecutionResult answer) { result = answer; });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error, "Build failed: xcodebuild exited 65");
  EXPECT_EQ(phases, std::vector<bool>{false});
  // The overlay's stage keeps the short text while the result carries the build's description
  // after the marker, which the agent side looks for.
  EXPECT_EQ(building.progress.stage.value(), SchedulerRunStage::failed("Build failed"));
  // The event has no name here, so the recorded device call ends in a bare space. The device is
  // prepared before the build starts.
  EXPECT_EQ(building.preparation.calls, (std::vector<std::string>{"device ", "build"}));
}

// Without an explicit choice an event builds by its own platform's switch of the settings.
TEST(SchedulerExecutor, AnEventBuildsByItsOwnPlatformsSwitch) {
  using core::TargetPlatform;
  struct Case {
    TargetPlatform platform;
    bool iosSwitch, androidSwitch, builds;
  };
  // Each platform appears once with its own switch on and once with the other's. Android with iOS
  // off and Android on must build; Android with iOS on and Android off must not. Reading the wrong
  // switch, or accepting either one, fails at least two rows.
  for (const auto& c : std::vector<Case>{{TargetPlatform::android, false, true, true},
                                         {TargetPlatform::android, true, false, false},
                                         {TargetPlatform::iOS, true, false, true},
                                         {TargetPlatform::iOS, false, true, false}}) {
    SCOPED_TRACE(std::string(core::displayName(c.platform)) + (c.iosSwitch ? " iOS switch" : "") +
                 (c.androidSwitch ? " Android switch" : ""));
    ExecutorRig rig;
    ExecutionRequest request;
    request.event.name = "Nightly";
    request.event.target = ScheduleTarget::testsByName({"Alpha"});
    request.event.targetPlatform = c.platform;
    request.settings.buildBeforeScheduledRuns = c.iosSwitch;
    request.settings.androidBuildBeforeScheduledRuns = c.androidSwitch;
    request.settings.xcodeProjectPath = ::testing::TempDir();
    request.settings.bundleIdentifier = "com.example.shop";
    // Both platforms are fully configured in every row, so the switch alone decides and no row can
    // end early as not configured.
    request.settings.androidProjectPath = ::testing::TempDir();
    request.settings.applicationId = "com.example.shop";
    std::optional<ExecutionResult> result;
    rig.executor.execute(request, [&](ExecutionResult answer) { result = answer; });
    ASSERT_TRUE(result);
    auto calls = rig.preparation.calls;
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "build") != calls.end(), c.builds);
    auto lines = rig.logLines();
    // The skip line must be absent exactly when a build happened: not finding it gives true, which
    // has to equal builds.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Skipping build: Build before runs disabled") == lines.end(), c.builds);
  }
}

// Follows one overlay through two runs in a row, since the model is shared and the state of the
// first run must not leak into the second.
TEST(SchedulerExecutor, TheOverlayFollowsABuiltRunAndDismissesItself) {
  ExecutorRig rig;
  rig.preparation.buildFailure.reset();
  ExecutionRequest request;
  request.event.name = "Nightly";
  request.event.target = ScheduleTarget::testsByName({"Alpha"});
  request.buildFirst = true;
  request.settings.xcodeProjectPath = ::testing::TempDir() + "Shop.xcodeproj";
  // The project path has to exist on disk to count as configured, so the folder is created first.
  // The log then shows just its last part, Shop.xcodeproj.
  std::filesystem::create_directories(*request.settings.xcodeProjectPath);
  request.settings.bundleIdentifier = "com.example.shop";
  std::optional<ExecutionResult> result;
  rig.executor.execute(request, [&](ExecutionResult answer) { result = answer; });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, RunStatus::success);
  EXPECT_EQ(rig.logLines(), (std::vector<std::string>{
                                "Starting scheduled run: Nightly", "Resolving target: Test: Alpha", "Found 1 test(s)",
                                "Building iOS app...", "  Project: Shop.xcodeproj", "  Bundle ID: com.example.shop",
                                "Build completed: Shop", "Starting 1 test(s)...", "Tests started"}));
  // The completed stage means the tests were handed over, not that they ended, as the detail text
  // says. Its number is the count of tests started, and the dismiss countdown begins from here.
  EXPECT_EQ(rig.progress.stage.value(), SchedulerRunStage::completed(1));
  EXPECT_EQ(rig.progress.detailMessage.value(), "Tests are now running");
  EXPECT_TRUE(rig.progress.isPresented.value());
  EXPECT_EQ(rig.progress.autoDismissCountdown.value(), SchedulerProgressViewModel::kAutoDismissSeconds);
  // Stops one second short of the end, leaving the old countdown at 1 with the overlay still open
  // when the next run begins.
  rig.main.advance(std::chrono::seconds(SchedulerProgressViewModel::kAutoDismissSeconds - 1));
  EXPECT_EQ(rig.progress.autoDismissCountdown.value(), 1);
  EXPECT_TRUE(rig.progress.isPresented.value());

  // The next run starts before the countdown ends: the old countdown must not close its overlay.
  rig.preparation.device = Device::ready;
  // The completion callback is never called, so this run stays unfinished. The overlay must still
  // count down and close, because it follows the launch and not the end of the tests.
  rig.executor.onExecuteTests = [](const projects::TestList&, base::CancellationToken, std::function<void()>) {};  // still running
  request.buildFirst = false;
  request.event.target = ScheduleTarget::allSuites();
  rig.executor.execute(request, [](ExecutionResult) {});
  // This is the second at which the first run's countdown would have gone from 1 to 0 and closed
  // the overlay.
  rig.main.advance(std::chrono::seconds(1));
  EXPECT_TRUE(rig.progress.isPresented.value());
  EXPECT_EQ(rig.logLines().front(), "Starting scheduled run: Nightly");
  EXPECT_EQ(rig.logLines().at(3), "Skipping build: Build before runs disabled");
  rig.main.advance(std::chrono::seconds(SchedulerProgressViewModel::kAutoDismissSeconds));
  EXPECT_FALSE(rig.progress.isPresented.value());
  EXPECT_EQ(rig.progress.autoDismissCountdown.value(), 0);
  // The countdown's end resets the model for the next run.
  EXPECT_EQ(rig.progress.stage.value(), SchedulerRunStage::idle());
  EXPECT_TRUE(rig.progress.log.value().empty());
}

// Does for a bare progress model what the rig's logLines does, for the tests below that need no
// executor.
std::vector<std::string> messages(const SchedulerProgressViewModel& progress) {
  std::vector<std::string> lines;
  for (const auto& entry : progress.log.value()) lines.push_back(entry.message);
  return lines;
}

// The first five pieces of the error text, split at every line separator; empty pieces count.
TEST(SchedulerProgress, ABuildFailureShowsTheFirstFivePiecesOfItsText) {
  base::ManualClock clock;
  quarnel::testing::ManualExecutor main;
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // In the first row the five pieces are one, an empty one, two, three and four. The empty piece
  // uses up a place but is not logged, so four lines follow the heading and five and six are
  // dropped. Empty text leaves the heading alone.
  for (const auto& [text, lines] : std::vector<Case>{
           {"one\n\ntwo\nthree\nfour\nfive\nsix", {"Build failed", "  one", "  two", "  three", "  four"}},
           {"a\r\nb", {"Build failed", "  a", "  b"}},
           {"x\u2028y\u2029z", {"Build failed", "  x", "  y", "  z"}},
           {"", {"Build failed"}},
       }) {
    SchedulerProgressViewModel progress(main, clock);
    progress.reportBuildFailed(text);
    EXPECT_EQ(messages(progress), lines) << text;
    EXPECT_EQ(progress.stage.value(), SchedulerRunStage::failed("Build failed"));
    EXPECT_EQ(progress.detailMessage.value(), "Build failed");
  }
  EXPECT_EQ(countOfTests(1), "1 test");
  EXPECT_EQ(countOfTests(2), "2 tests");
  EXPECT_EQ(SchedulerRunStage::completed(1).title(), "Running 1 Test");
  // Zero takes the plural, so the singular form is for exactly one.
  EXPECT_EQ(SchedulerRunStage::completed(0).title(), "Running 0 Tests");
  EXPECT_EQ(SchedulerRunStage::preparing("Nightly").title(), "Running: Nightly");
}

TEST(SchedulerProgress, TheLogKeepsItsNewestTwoHundredLines) {
  base::ManualClock clock;
  quarnel::testing::ManualExecutor main;
  SchedulerProgressViewModel progress(main, clock);
  // Appends 0 to 200, one line more than the log holds. The oldest, 0, is dropped, so the front is
  // 1 and the back is 200.
  for (int line = 0; line < 201; ++line) progress.appendLog(std::to_string(line), SchedulerLogEntry::Type::info);
  ASSERT_EQ(progress.log.value().size(), 200u);
  EXPECT_EQ(progress.log.value().front().message, "1");
  EXPECT_EQ(progress.log.value().back().message, "200");
}

TEST(SchedulerProgress, BuildLinesAreKeptWhenTheySaySomething) {
  struct Case {
    const char* line;
    bool kept;
  };
  // The rows come in near pairs that mark the limits. A compiler warning after a file position is
  // dropped while a line starting with "Warning:" is kept, and "build" in lower case inside a
  // linker path is not enough although "BUILD SUCCESSFUL" is.
  for (const auto& [line, kept] : std::vector<Case>{
           {"CompileSwift normal arm64 Compiling Cart.swift", true},
           {"main.swift:3: warning: 'foo' is deprecated", false},
           {"Warning: unused variable", true},
           {"> Task :app:assembleDebug", true},
           {"\u2705 Installed", true},
           {"\u26A0\uFE0F slow", true},
           {"ld -o build/Shop -L/usr/lib", false},
           {"BUILD SUCCESSFUL in 12s", true},
           {"error: no such module", true},
       })
    EXPECT_EQ(SchedulerProgressViewModel::classifyBuildLine(line), kept) << line;
}

// During the build step the stage follows the pipeline of the run's platform; the Android
// states are shown as the iOS steps they stand for, with the Android detail text. Outside the
// build step a pipeline's state changes nothing; its output lines are logged once each.
TEST(SchedulerProgress, TheBuildStepFollowsEitherPipeline) {
  base::ManualClock clock;
  quarnel::testing::ManualExecutor main;
  SchedulerProgressViewModel progress(main, clock);
  using Step = platform::BuildPipelineState::Step;
  // No build has begun, so a state from either pipeline must leave the stage idle and the log
  // empty. Builds started elsewhere in the app would otherwise show up in a scheduled run's
  // overlay.
  progress.handleBuildPipelineState({Step::buildingApp, std::nullopt});
  progress.handleAndroidBuildState({platform::AndroidBuildState::Kind::startingEmulator, std::nullopt});
  EXPECT_EQ(progress.stage.value(), SchedulerRunStage::idle());
  EXPECT_TRUE(progress.log.value().empty());

  progress.beginBuild(platform::TargetPlatform::android, "/work/Shop/android", "com.example.shop");
  EXPECT_EQ(messages(progress), (std::vector<std::string>{"Building Android app...", "  Project: android",
                                                          "  Bundle ID: com.example.shop"}));
  {
    // A path as an agent may hand it in, with a closing "/": still the folder's own name.
    SchedulerProgressViewModel other(main, clock);
    // The closing slashes are ignored before the last path part is taken; otherwise the project
    // name would come out empty.
    other.beginBuild(platform::TargetPlatform::android, "/work/Shop/android//", "com.example.shop");
    EXPECT_EQ(messages(other).at(1), "  Project: android");
  }
  // Starting the emulator shows as the booting simulator step, so the stage needs one set of steps
  // for both platforms. The Android wording survives in the detail text and the log.
  const platform::AndroidBuildState starting{platform::AndroidBuildState::Kind::startingEmulator, std::nullopt};
  progress.handleAndroidBuildState(starting);
  EXPECT_EQ(progress.stage.value(), SchedulerRunStage::building({Step::bootingSimulator, std::nullopt}));
  EXPECT_EQ(progress.detailMessage.value(), starting.progressText());
  EXPECT_EQ(messages(progress).back(), "Starting Android emulator...");

  // Each call passes the build's whole output so far, and the model remembers how many lines it
  // has seen. Two are seen here and one is kept. The empty list and the one-line list do not
  // exceed two, so they log nothing. The last list has one new line, BUILD FAILED, which makes two
  // kept lines.
  progress.handleBuildOutput({"noise", "> Task :app:compileDebugKotlin"});
  progress.handleBuildOutput({});  // a new build empties its list: nothing is lowered
  progress.handleBuildOutput({"error: a"});
  progress.handleBuildOutput({"noise", "> Task :app:compileDebugKotlin", "BUILD FAILED"});
  EXPECT_EQ(progress.buildOutputLines(), 2);
  EXPECT_EQ(messages(progress).back(), "BUILD FAILED");

  // Cancel stops both pipelines and marks the run; the engine's next call moves it on.
  int cancelled = 0;
  progress.cancelBuilds = [&] { ++cancelled; };
  // The stage becomes failed, yet the log line is a warning, because the user chose to stop. The
  // counter shows that the cancel hook is called once.
  progress.cancelRun();
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(progress.stage.value(), SchedulerRunStage::failed("Cancelled by user"));
  EXPECT_EQ(progress.detailMessage.value(), "Run cancelled");
  EXPECT_EQ(progress.log.value().back().type, SchedulerLogEntry::Type::warning);

  // Opens the overlay by hand so that dismiss has something to close.
  progress.isPresented.set(true);
  progress.dismiss();
  EXPECT_FALSE(progress.isPresented.value());
  EXPECT_TRUE(progress.log.value().empty());
  // The seen count must return to zero along with the log; a leftover count would make the next
  // build's first lines look already logged.
  EXPECT_EQ(progress.lastBuildOutputCount(), 0u);
}

// The order of the result comes from the window's list, never from the target or the suite, and a
// test named twice runs once.
TEST(SchedulerExecutor, TargetsResolveAmongTheWindowsTestsInItsOrder) {
  ExecutorRig rig;
  auto& tests = rig.window.tests;
  projects::Suite parent{base::Uuid::random(), "Smoke", "", {}, std::nullopt};
  rig.suites.list = {parent};
  // The members are listed as Gamma, then Alpha, on purpose: the suite targets below must still
  // give Alpha, Gamma.
  rig.suites.members[parent.id] = {tests[2]->id(), tests[0]->id()};  // the child suite's test too

  auto names = [&](const ScheduleTarget& target) {
    std::vector<std::string> out;
    for (const auto& test : rig.executor.resolveTests(target, std::nullopt)) out.push_back(test->name());
    return out;
  };
  using V = std::vector<std::string>;
  // Names match without regard to case, so both spellings find the same Alpha once, and an unknown
  // name is passed over without failing the target.
  EXPECT_EQ(names(ScheduleTarget::testsByName({"alpha", "ALPHA", "nothing"})), V{"Alpha"});
  EXPECT_EQ(names(ScheduleTarget::testsByName({"gamma", "alpha"})), (V{"Alpha", "Gamma"}));
  EXPECT_EQ(names(ScheduleTarget::singleTest(tests[1]->id())), V{"Beta"});
  EXPECT_EQ(names(ScheduleTarget::suiteByName("smoke")), (V{"Alpha", "Gamma"}));
  EXPECT_EQ(names(ScheduleTarget::suite(parent.id)), (V{"Alpha", "Gamma"}));
  EXPECT_TRUE(names(ScheduleTarget::suiteByName("Regression")).empty());
  EXPECT_EQ(names(ScheduleTarget::allSuites()), (V{"Alpha", "Beta", "Gamma"}));

  // An unknown suite resolves to an empty list, and a run with nothing to do ends as a failure,
  // not as a success with zero tests.
  auto result = rig.run(ScheduleTarget::suiteByName("Regression"));
  EXPECT_EQ(result.error, "No tests found for target");
}

TEST(SchedulerExecutor, OverridesRunOnCopiesAndLeaveTheProjectsTestsAlone) {
  ExecutorRig rig;
  auto test = rig.window.tests[0];
  test->setParameterValues({{"env", "prod"}, {"user", "a"}});
  // Overrides are laid over the stored values key by key: env changes from prod to staging, and
  // user keeps its value because no override names it.
  auto resolved = rig.executor.resolveTests(ScheduleTarget::singleTest(test->id()), std::map<std::string, std::string>{{"env", "staging"}});
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_NE(resolved[0], test);
  EXPECT_EQ(resolved[0]->parameterValues(), (model::ParameterValues{{"env", "staging"}, {"user", "a"}}));
  EXPECT_EQ(test->parameterValues(), (model::ParameterValues{{"env", "prod"}, {"user", "a"}}));
  // Without overrides the very same object comes back, so what the run records on the test is seen
  // by the window.
  EXPECT_EQ(rig.executor.resolveTests(ScheduleTarget::singleTest(test->id()), std::nullopt)[0], test);
}

TEST(SchedulerExecutor, ClassifiesHowTheTestsEnded) {
  using S = model::RunningStatus;
  struct Case {
    const char* what;
    std::vector<S> outcomes;
    std::vector<int> infrastructure;  // positions ending in an infrastructure failure
    RunStatus status;
    int passed;
    bool wasInfrastructure;
  };
  // Infrastructure failures alone make the run failed and flagged even with three passes, not
  // partial. One real failure among them, position 3 in the fifth row, clears the flag and gives
  // partial. A test that did not run counts as run but not as passed, so one pass out of two is
  // partial.
  for (const auto& c : std::vector<Case>{
           {"all pass", {S::success, S::success, S::success, S::success, S::success}, {}, RunStatus::success, 5, false},
           {"one fails", {S::success, S::success, S::success, S::success, S::failed}, {}, RunStatus::partial, 4, false},
           {"all fail", {S::failed, S::failed, S::failed, S::failed, S::failed}, {}, RunStatus::failed, 0, false},
           {"infra only", {S::success, S::success, S::success, S::failed, S::failed}, {3, 4}, RunStatus::failed, 3, true},
           {"infra and real", {S::success, S::success, S::success, S::failed, S::failed}, {4}, RunStatus::partial, 3, false},
           {"not run counts only in n", {S::success, S::notRunning}, {}, RunStatus::partial, 1, false},
       }) {
    SCOPED_TRACE(c.what);
    ExecutorRig rig;
    rig.window.tests.clear();
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      std::string name = "T" + std::to_string(i);
      rig.window.tests.push_back(testing::oneStepTest(name));
      // The scripted window looks outcomes up by test name, so the names T0, T1 and so on must
      // stay unique within a case.
      rig.window.outcomes[name] = c.outcomes[i];
    }
    for (int i : c.infrastructure) rig.window.infrastructureFailures.push_back("T" + std::to_string(i));
    auto result = rig.run(ScheduleTarget::allSuites());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.testsRun, static_cast<int>(c.outcomes.size()));
    EXPECT_EQ(result.testsPassed, c.passed);
    EXPECT_EQ(result.wasInfrastructure, c.wasInfrastructure);
    // Failing tests are not a failure of the run itself: once the tests were handed over, there is
    // no error text and no retry, even when all of them failed.
    EXPECT_FALSE(result.error || result.retriable);
  }
}

TEST(SchedulerExecutor, PicksAmongSeveralDueEvents) {
  auto event = [](const char* name, std::optional<std::string> pin = std::nullopt) {
    ScheduleEvent made;
    made.id = base::Uuid::random();
    made.name = name;
    if (pin) made.pinnedDevice = projects::PinnedDevice{*pin, *pin};
    return made;
  };
  // The last event has a pin whose key is empty. It must gain nothing over an event with no pin,
  // so A, listed first, wins against it.
  auto a = event("A"), b = event("B", "SIM-1"), c = event("C", "SIM-2"), empty = event("E", "");
  struct Case {
    const char* what;
    std::vector<ScheduleEvent> due;
    std::optional<std::string> active;
    std::set<std::string> busy;
    std::set<base::Uuid> elsewhere;
    const char* want;
  };
  // The conditions rank events and do not filter them. B wins from second place through its pin to
  // the active device, and C loses first place because SIM-2 is busy. When C is the one candidate
  // it is still chosen, so a due event is not dropped here for a busy device.
  for (const auto& k : std::vector<Case>{
           {"first of equals", {a, empty}, std::nullopt, {}, {}, "A"},
           {"pinned to the active device", {a, b}, "SIM-1", {}, {}, "B"},
           {"busy pin loses", {c, a}, std::nullopt, {"SIM-2"}, {}, "A"},
           {"running elsewhere loses", {a, empty}, std::nullopt, {}, {a.id}, "E"},
           {"one busy event still chosen", {c}, std::nullopt, {"SIM-2"}, {}, "C"},
       }) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(SchedulerExecutor::pickDueEvent(k.due, k.active, k.busy, k.elsewhere).value().name, k.want);
  }
  // An empty list is the case without a choice, so callers must be ready for no event.
  EXPECT_FALSE(SchedulerExecutor::pickDueEvent({}, std::nullopt, {}, {}));
}

}  // namespace
}  // namespace quarnel::scheduler
