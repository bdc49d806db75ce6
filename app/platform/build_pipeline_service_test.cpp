#include "app/platform/build_pipeline_service.hpp"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "app/platform/held_claims.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/platform/testing/test_runner.hpp"
#include "base/files.hpp"
#include "testing/inline_executor.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/ios_build_tools/ios_build_tools.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::platform {
namespace {

// Stateless: one runner serves every test here.
using platform::testRunner;
namespace fs = std::filesystem;
using Step = BuildPipelineState::Step;
using PipelineKind = BuildPipelineError::Kind;

// Time that passes at once, telling the test each wait it was asked for.
class RecordingClock final : public base::Clock {
 public:
  // Called inside each wait, so a test can act at a known point of the run, such as cancelling
  // while the simulator settles.
  std::function<void(Duration)> onSleep;
  std::vector<Duration> sleeps;
  // Time stands still: waits are recorded but never added to it.
  base::Date now() const override { return base::Date{}; }
  bool sleepFor(Duration duration, const base::CancellationToken&) override {
    sleeps.push_back(duration);
    if (onSleep) onSleep(duration);
    return true;
  }
};

// Drops the connection when told to disconnect, so a later run would find nothing connected and
// skip that branch.
class FakePreview : public SimulatorPreviewConnection {
 public:
  bool connected = false;
  int disconnects = 0;
  bool isSimulatorConnected() const override { return connected; }
  void disconnect() override {
    ++disconnects;
    connected = false;
  }
};

// The constructor's body may use project although it is declared last, because all members are
// initialised before the body runs.
class IOSBuild : public ::testing::Test {
 protected:
  IOSBuild() {
    tools.setState(testing::IOSBuildToolsStandIn::typicalState());
    fs::create_directories(project / "Shop.xcodeproj");
    base::writeFileAtomically(project / "Shop.xcodeproj" / "project.pbxproj",
                              "\t\t\t\tIPHONEOS_DEPLOYMENT_TARGET = \"17.0\";\n");
  }

  // Reads the state, changes it and writes it back, so that a test names only what differs.
  void setState(const std::function<void(nlohmann::json&)>& change) {
    auto state = tools.state();
    change(state);
    tools.setState(state);
  }

  // Returns the error for the caller to check. A run that succeeds is recorded as a test failure,
  // and the error returned then only fills the return type. Exceptions of other types are not
  // caught.
  BuildPipelineError runFailing(const std::optional<std::string>& bound = std::nullopt) {
    try {
      service.runPipeline(project.string(), "com.example.shop", bound);
    } catch (const BuildPipelineError& error) {
      return error;
    }
    ADD_FAILURE() << "the run did not fail";
    return BuildPipelineError::cancelled();
  }

  // Compares whole lines, so a message logged with its trailing newline must be given with it.
  bool logHas(const std::string& line) const {
    const auto& lines = service.buildOutput.value();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // The order of these members matters. They are built from top to bottom and destroyed in
  // reverse, so the service goes before the discovery service, clock, preview and executor that it
  // refers to, and home exists before the paths made from it.
  testing::TemporaryHome home;
  testing::IOSBuildToolsStandIn tools;
  // The claims get a clock of their own, so clock.sleeps holds only waits of the pipeline and the
  // discovery service.
  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  instances::ClaimsRegistry& claims = claimsInstance.registry;
  RecordingClock clock;
  testing::InlineExecutor main;
  SimulatorDiscoveryService simulators{testRunner, claims, clock, main};
  FakePreview preview;
  BuildPipelineService service{testRunner, simulators, clock, preview, main};
  fs::path project = home.root() / "Shop";
};

TEST(BuildPipelineValues, TextsAndEquality) {
  struct Case {
    BuildPipelineError error;
    const char* text;
  };
  for (const auto& [error, text] : std::vector<Case>{
           {BuildPipelineError::projectNotFound("/p"), "iOS project not found at: /p"},
           {BuildPipelineError::xcodeProjectNotFound("/p"), "No .xcodeproj found in: /p"},
           {BuildPipelineError::noCompatibleSimulator("17.0"), "No simulator found compatible with iOS 17.0+"},
           {BuildPipelineError::simulatorBootFailed("m"), "Failed to boot simulator: m"},
           {BuildPipelineError::buildFailed(""), "Build failed: "},
           {BuildPipelineError::installFailed("m"), "Failed to install app: m"},
           {BuildPipelineError::commandFailed("simctl list runtimes", -1, ""), "Command 'simctl list runtimes' failed (exit -1): "},
           {BuildPipelineError::noSchemesFound(), "No build schemes found in project"},
           {BuildPipelineError::minIOSVersionNotDetected(), "Could not detect minimum iOS version from project"},
           {BuildPipelineError::appBundleNotFound(), "Built .app bundle not found"},
           {BuildPipelineError::cancelled(), "Build pipeline was cancelled"}}) {
    // Both must give the same text, so that a handler that knows only what() shows the same
    // message.
    EXPECT_EQ(error.errorDescription(), text);
    EXPECT_STREQ(error.what(), text);
  }
  EXPECT_EQ(BuildPipelineState::failedWith(BuildPipelineError::cancelled()).progressText(), "Failed: Build pipeline was cancelled");
  EXPECT_EQ(BuildPipelineState{}.progressText(), "Ready");
  EXPECT_EQ((BuildPipelineState{Step::buildingApp, std::nullopt}.progressText()), "Compiling iOS app...");
  // The two differ only in the exit code, so equality must take it into account, and a failed
  // state must compare its error and not just its step.
  auto a = BuildPipelineError::commandFailed("x", 1, "e"), b = BuildPipelineError::commandFailed("x", 2, "e");
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(BuildPipelineState::failedWith(a) == BuildPipelineState::failedWith(b));
  EXPECT_EQ(BuildPipelineState::failedWith(a), BuildPipelineState::failedWith(a));
}

TEST_F(IOSBuild, RunsFromStartToEndAgainstTheTools) {
  // Makes preCleanup take the branch that disconnects and waits 250 ms.
  preview.connected = true;
  std::vector<std::string> states;
  // The expected list below begins with the first step and has no "Ready", so subscribing must not
  // deliver the current value.
  auto subscription = service.state.subscribe([&states](const BuildPipelineState& s) { states.push_back(s.progressText()); });
  auto result = service.runPipeline(project.string(), "com.example.shop", std::nullopt);

  // 18.2 is the newest runtime, and among its available iPhones the 16 Pro scores highest, with
  // 1615.
  SimulatorInfo expected{"B2B2B2B2-0000-4000-8000-000000000003", "iPhone 16 Pro", "18.2"};
  EXPECT_EQ(result.simulator, expected);
  EXPECT_EQ(result.appName, "Shop Dev");
  EXPECT_EQ(result.appBundlePath, (project / "build/Build/Products/Debug-iphonesimulator/Shop.app").string());
  EXPECT_EQ(result.bundleIdentifier, "com.example.shop");  // not the app's own identifier
  EXPECT_EQ(service.state.value().step, Step::readyToRun);
  EXPECT_EQ(service.progressMessage.value(), "Ready to run tests on iPhone 16 Pro");
  ASSERT_TRUE(service.lastResult());
  EXPECT_EQ(service.lastResult()->simulator, result.simulator);
  EXPECT_EQ(states, (std::vector<std::string>{"Analyzing project requirements...", "Selecting compatible simulator...",
                                              "Preparing simulator...", "Compiling iOS app...", "Locating built app...",
                                              "Installing app...", "Launching Simulator...", "Ready to run tests"}));
  EXPECT_EQ(preview.disconnects, 1);
  using namespace std::chrono_literals;
  // In order: after the preview's disconnect, after the shutdown, after the boot, and after
  // opening the Simulator application. The discovery service shares this clock, so a wait of its
  // own would show up here.
  EXPECT_EQ(clock.sleeps, (std::vector<base::Clock::Duration>{250ms, 1s, 3s, 2s}));

  std::string udid = result.simulator.udid;
  std::string xcodeproj = (project / "Shop.xcodeproj").string();
  auto calls = tools.invocations();
  // Compares the full argument list, so an extra, missing or reordered argument fails.
  auto called = [&calls](const std::vector<std::string>& call) { return std::find(calls.begin(), calls.end(), call) != calls.end(); };
  EXPECT_TRUE(called({"xcrun", "simctl", "shutdown", "all"}));
  EXPECT_TRUE(called({"xcrun", "simctl", "boot", udid}));
  EXPECT_TRUE(called({"xcodebuild", "-project", xcodeproj, "-scheme", "Shop", "-destination", "id=" + udid, "-configuration",
                      "Debug", "-derivedDataPath", project.string() + "/build", "build"}));
  EXPECT_TRUE(called({"xcrun", "simctl", "uninstall", udid, "com.example.shop"}));
  EXPECT_TRUE(called({"xcrun", "simctl", "install", udid, result.appBundlePath}));
  EXPECT_TRUE(called({"open", "-a", "Simulator"}));
  // No tool may run before the shutdown, not even a listing.
  EXPECT_EQ(tools.invocations().front(), (std::vector<std::string>{"xcrun", "simctl", "shutdown", "all"}));

  for (const char* line : {"\xE2\x96\xB6 xcrun simctl list runtimes", "\xE2\x9C\x93 Found iOS 18.2 runtime",
                           "\xE2\x9C\x93 Selected: iPhone 16 Pro (iOS 18.2)", "\xE2\x9C\x93 Simulator booted",
                           "Linking Shop", "** BUILD SUCCEEDED **", "\xE2\x9C\x85 Build succeeded",
                           "\xE2\x96\xB6 xcrun simctl install <app>", "\xE2\x9C\x93 App installed successfully"}) {
    EXPECT_TRUE(logHas(line)) << line;
  }
  // Neither line passes the filter: "Prepare" is none of the kept prefixes, and the indented
  // command has no prefix at its start.
  EXPECT_FALSE(logHas("Prepare packages"));
  EXPECT_FALSE(logHas("    cd /Users/me/Shop"));
}

TEST_F(IOSBuild, FailuresEndWithTheirTextAndLeaveTheStepTheyFailedAt) {
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    PipelineKind kind;
    Step step;
    // When empty, only the kind and the step are checked.
    std::string description;
  };
  for (const auto& c : std::vector<Case>{
           {"runtimes", [](nlohmann::json& s) { s["runtimesExit"] = 1; }, PipelineKind::commandFailed, Step::detectingSimulator,
            "Command 'simctl list runtimes' failed (exit 1): CoreSimulatorService connection became invalid.\n"},
           {"old runtimes only", [](nlohmann::json& s) { s["runtimes"] = "iOS 16.4 (16.4 - 20E247) - com.apple.CoreSimulator.SimRuntime.iOS-16-4\n"; },
            PipelineKind::noCompatibleSimulator, Step::detectingSimulator, "No simulator found compatible with iOS 17.0+"},
           {"devices", [](nlohmann::json& s) { s["devicesExit"] = 2; }, PipelineKind::commandFailed, Step::detectingSimulator,
            "Command 'simctl list devices' failed (exit 2): Unable to locate device set.\n"},
           {"boot", [](nlohmann::json& s) { s["devices"]["com.apple.CoreSimulator.SimRuntime.iOS-18-2"][2]["failBoot"] = true; },
            PipelineKind::simulatorBootFailed, Step::bootingSimulator, ""},
           {"scheme list", [](nlohmann::json& s) { s["listExit"] = 66; }, PipelineKind::commandFailed, Step::buildingApp, ""},
           {"no scheme", [](nlohmann::json& s) { s["schemes"] = "Information about project \"Shop\":\n    Schemes:\n\n"; },
            PipelineKind::noSchemesFound, Step::buildingApp, "No build schemes found in project"},
           {"build", [](nlohmann::json& s) { s["buildExit"] = 65; s["buildStdout"] = nlohmann::json::array(); },
            PipelineKind::buildFailed, Step::buildingApp, "Build failed: Build failed with exit code 65"},
           {"build errors",
            [](nlohmann::json& s) {
              // Only the last line makes the message. The capital "ERROR:" passes the log's
              // filter, which ignores case, but not buildApp's later search, which does not; a
              // warning on standard output gets no sign and is not gathered either.
              s["buildExit"] = 65;
              s["buildStdout"] = {"ContentView.swift:3:1: ERROR: capitals pass the filter\n", "a.swift:1:1: warning: unsigned\n",
                                  "/a.swift:1:1: error: cannot find 'x'\n"};
            },
            PipelineKind::buildFailed, Step::buildingApp, "Build failed: /a.swift:1:1: error: cannot find 'x'"},
           {"build warnings on standard error",
            [](nlohmann::json& s) {
              // On standard error a warning does reach the message, because handleStderrChunk puts
              // the sign in front of it. The "note:" line is never logged.
              s["buildExit"] = 65;
              s["buildStdout"] = nlohmann::json::array();
              s["buildStderr"] = {"note: ignored\nxcodebuild: warning: kept with a sign\n"};
            },
            PipelineKind::buildFailed, Step::buildingApp, "Build failed: \xE2\x9A\xA0\xEF\xB8\x8F xcodebuild: warning: kept with a sign"},
           {"no app", [](nlohmann::json& s) { s.erase("appName"); }, PipelineKind::appBundleNotFound, Step::extractingAppName,
            "Built .app bundle not found"},
           {"install", [](nlohmann::json& s) { s["installExit"] = 1; s["installStderr"] = "No space left\n"; },
            PipelineKind::installFailed, Step::installingApp, "Failed to install app: No space left\n"}}) {
    SCOPED_TRACE(c.name);
    // The tools and the service serve all cases in turn, so each one starts again from the typical
    // state.
    tools.setState(testing::IOSBuildToolsStandIn::typicalState());
    // A bundle left by an earlier case would be found by locateBuiltApp even when this case's
    // build makes none.
    fs::remove_all(project / "build");
    setState(c.change);
    auto error = runFailing();
    EXPECT_EQ(error.kind(), c.kind);
    // The step shown is the one that threw, since runPipeline publishes no failed state for these
    // errors.
    EXPECT_EQ(service.state.value().step, c.step);
    if (!c.description.empty()) {
      EXPECT_EQ(error.errorDescription(), c.description);
    }
  }
  // The log still belongs to the last case, because a run empties it only at its start. The
  // newline comes from the tool's standard error and is kept.
  EXPECT_TRUE(logHas("\xE2\x9D\x8C Install failed: No space left\n"));
  // A result is stored only at the end of a run, which none of the cases reached.
  EXPECT_FALSE(service.lastResult());
}

TEST_F(IOSBuild, MissingProjectsAndCancellation) {
  // Must be gone afterwards: the log is emptied before the project folder is checked, so even a
  // run that fails at once clears it.
  service.appendOutput("left from before");
  auto missing = [&] {
    try {
      service.runPipeline((home.root() / "nowhere").string(), "com.example.shop", std::nullopt);
    } catch (const BuildPipelineError& error) {
      return error;
    }
    // Reached only if nothing was thrown; the kind check below then fails.
    return BuildPipelineError::cancelled();
  }();
  EXPECT_EQ(missing.kind(), PipelineKind::projectNotFound);
  EXPECT_EQ(service.state.value(), BuildPipelineState::failedWith(missing));
  EXPECT_TRUE(service.buildOutput.value().empty());

  // The project lies two folders down, one deeper than findXcodeProject looks.
  fs::create_directories(home.root() / "Empty" / "a" / "b" / "Deep.xcodeproj");
  service.progressMessage.set("before");
  try {
    service.runPipeline((home.root() / "Empty").string(), "x", std::nullopt);
    ADD_FAILURE();
  } catch (const BuildPipelineError& error) {
    EXPECT_EQ(error.kind(), PipelineKind::xcodeProjectNotFound);
  }
  EXPECT_EQ(service.state.value().step, Step::failed);  // unchanged from before the run
  EXPECT_EQ(service.progressMessage.value(), "before");

  // Cancelled while the booted simulator settles: the run stops at its next check, builds nothing.
  using namespace std::chrono_literals;
  clock.onSleep = [this](base::Clock::Duration d) {
    // Only bootSimulator waits 3 s, so the length identifies the moment.
    if (d == 3s) service.cancel();
  };
  EXPECT_EQ(runFailing().kind(), PipelineKind::cancelled);
  EXPECT_EQ(service.state.value(), BuildPipelineState::failedWith(BuildPipelineError::cancelled()));
  // Holds because the fixture's project file gives the minimum version; otherwise detecting it
  // would already have called xcodebuild.
  for (const auto& call : tools.invocations()) EXPECT_NE(call[0], "xcodebuild");

  // Cancelled while the Simulator application opens: too late, the run completes.
  clock.onSleep = [this](base::Clock::Duration d) {
    // The 2 s wait belongs to openSimulatorApp, after the last check. The flag left up by the
    // cancelled run must have been lowered at the start of this one, or it would stop at its first
    // check.
    if (d == 2s) service.cancel();
  };
  auto result = service.runPipeline(project.string(), "com.example.shop", std::nullopt);
  EXPECT_EQ(service.state.value().step, Step::readyToRun);
  EXPECT_EQ(result.appName, "Shop Dev");
}

TEST_F(IOSBuild, BoundSimulators) {
  struct Case {
    std::optional<std::string> bound;
    std::string minimum;
    std::string wantUDID;
    std::string warning;
  };
  // In order: an identifier in the other letter case, an iPad, a device below the minimum, one
  // that is not found or not available, and an empty identifier, which means no binding and so
  // gives no warning.
  for (const auto& c : std::vector<Case>{
           {"b2b2b2b2-0000-4000-8000-000000000001", "17.0", "B2B2B2B2-0000-4000-8000-000000000001", ""},
           {"B2B2B2B2-0000-4000-8000-000000000005", "17.0", "B2B2B2B2-0000-4000-8000-000000000005", ""},  // an iPad, bound
           {"A1A1A1A1-0000-4000-8000-000000000001", "18.0", "B2B2B2B2-0000-4000-8000-000000000003",
            "\xE2\x9A\xA0\xEF\xB8\x8F Bound device iPhone 15 Pro Max (iOS 17.5) is below the project minimum iOS 18.0 \xE2\x80\x94 falling back to best available"},
           {"B2B2B2B2-0000-4000-8000-000000000004", "17.0", "B2B2B2B2-0000-4000-8000-000000000003",
            "\xE2\x9A\xA0\xEF\xB8\x8F Bound device B2B2B2B2-0000-4000-8000-000000000004 not found/available \xE2\x80\x94 falling back to best available"},
           {"", "17.0", "B2B2B2B2-0000-4000-8000-000000000003", ""}}) {
    SCOPED_TRACE(c.bound.value_or("none"));
    // Without this a warning from the previous case would be counted for this one.
    service.clearOutput();
    auto chosen = service.selectSimulator(c.minimum, c.bound);
    EXPECT_EQ(chosen.udid, c.wantUDID);
    bool warned = false;
    // Looks for the sign alone, so a warning with unexpected text is caught too.
    for (const auto& line : service.buildOutput.value()) warned = warned || line.starts_with("\xE2\x9A\xA0");
    EXPECT_EQ(warned, !c.warning.empty());
    if (!c.warning.empty()) {
      EXPECT_TRUE(logHas(c.warning));
    }
  }

  setState([](nlohmann::json& s) {
    // Replaces only the devices of 18.2, the target runtime. The iPhone SE has no model number and
    // scores 0, which bestIPhone does not accept, and the iPad is no iPhone. Phones of older
    // runtimes are not tried instead.
    s["devices"]["com.apple.CoreSimulator.SimRuntime.iOS-18-2"] = {
        {{"udid", "SE"}, {"name", "iPhone SE (3rd generation)"}, {"isAvailable", true}},
        {{"udid", "IPAD"}, {"name", "iPad Air"}, {"isAvailable", true}}};
  });
  try {
    service.selectSimulator("17.0", std::nullopt);
    ADD_FAILURE();
  } catch (const BuildPipelineError& error) {
    EXPECT_EQ(error.kind(), PipelineKind::noCompatibleSimulator);
  }
  EXPECT_TRUE(logHas("\xE2\x9D\x8C No iPhone simulator found"));
}

TEST(BuildPipelineRules, VersionsSchemesAndTheLog) {
  // The pairs show that missing parts count as 0, that 10 is above 9 as a number though not as
  // text, and that "beta" and an empty part are dropped.
  for (auto [a, b, want] : std::vector<std::tuple<const char*, const char*, int>>{
           {"17", "17.0", 0}, {"17.10", "17.9", 1}, {"18.beta", "18", 0}, {"16.4", "17.0", -1}, {"18..2", "18.2", 0}}) {
    SCOPED_TRACE(std::string(a) + " " + b);
    EXPECT_EQ(BuildPipelineService::compareVersions(a, b), want);
  }
  EXPECT_EQ(BuildPipelineService::firstScheme(testing::IOSBuildToolsStandIn::fixture("xcodebuild_list.txt")), "Shop");
  // Names under another heading must not be taken for schemes.
  EXPECT_EQ(BuildPipelineService::firstScheme("    Targets:\n        Shop\n"), std::nullopt);

  testing::TemporaryHome home;
  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "I"};
  instances::ClaimsRegistry& claims = claimsInstance.registry;
  // Nothing in this test waits, so the clock is never moved on.
  base::ManualClock clock;
  testing::InlineExecutor main;
  SimulatorDiscoveryService simulators{testRunner, claims, clock, main};
  FakePreview preview;
  BuildPipelineService service{testRunner, simulators, clock, preview, main};
  // 200 characters are exactly the limit and stay whole; 201 are cut to 200 plus the dots.
  service.appendOutput(std::string(200, 'a'));
  service.appendOutput(std::string(201, 'b'));
  std::string accents;
  for (int i = 0; i < 201; ++i) accents += "e\xCC\x81";  // one character of two code points each
  service.appendOutput(accents);
  EXPECT_EQ(service.buildOutput.value()[0], std::string(200, 'a'));
  EXPECT_EQ(service.buildOutput.value()[1], std::string(200, 'b') + "...");
  // Each accented letter takes three bytes, so 200 characters end at byte 600. Counting code
  // points instead would have cut at byte 300.
  EXPECT_EQ(service.buildOutput.value()[2], accents.substr(0, 600) + "...");
  // Fills the log to exactly 500 lines, which is not yet trimmed; each number equals the line's
  // index.
  for (int i = 3; i < 500; ++i) service.appendOutput("line " + std::to_string(i));
  EXPECT_EQ(service.buildOutput.value().size(), 500u);
  service.appendOutput("line 500");
  EXPECT_EQ(service.buildOutput.value().size(), 401u);
  EXPECT_EQ(service.buildOutput.value().front(), "line 100");
  EXPECT_EQ(service.buildOutput.value().back(), "line 500");

  // Marks where the handlers' lines begin. The few added below stay far under 500, so no trimming
  // moves this index.
  const auto before = service.buildOutput.value().size();
  // The indented line, "noise" and the empty line are dropped. On standard output "WARNING:"
  // passes in capitals, on standard error it does not.
  service.handleStdoutChunk("Linking Shop\n  Linking indented\nCompileC x\nnoise\nA: WARNING: loud\n\nBUILD FAILED here\n");
  service.handleStderrChunk("plain\nx warning: y\nX WARNING: no\n");
  const auto& lines = service.buildOutput.value();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
            (std::vector<std::string>{"Linking Shop", "CompileC x", "A: WARNING: loud", "BUILD FAILED here",
                                      "\xE2\x9A\xA0\xEF\xB8\x8F x warning: y"}));
}

TEST_F(IOSBuild, ReadingTheXcodeProject) {
  // A project in a subfolder must lose to the one at the top level.
  fs::create_directories(project / "sub" / "Other.xcodeproj");
  EXPECT_EQ(service.findXcodeProject(project.string()), (project / "Shop.xcodeproj").string());
  // With none at the top level, the one a single folder down is taken.
  fs::create_directories(home.root() / "Nested" / "ios" / "App.xcodeproj");
  EXPECT_EQ(service.findXcodeProject((home.root() / "Nested").string()), (home.root() / "Nested/ios/App.xcodeproj").string());

  struct Case {
    std::string pbxproj;
    std::string settings;
    std::string want;
  };
  // The second case passes over a commented line, one with SETTING_NAME, an unresolved variable
  // and "17", which has no minor part, before it reaches 17.4. In the last case the build settings
  // offer only "16", which is refused for the same reason, so the default applies.
  for (const auto& c : std::vector<Case>{
           {"IPHONEOS_DEPLOYMENT_TARGET = \"16.0\";\n", "", "16.0"},
           {"/* IPHONEOS_DEPLOYMENT_TARGET = 15.0 */\nSETTING_NAME IPHONEOS_DEPLOYMENT_TARGET 14.0\n"
            "IPHONEOS_DEPLOYMENT_TARGET = $(RECOMMENDED);\nIPHONEOS_DEPLOYMENT_TARGET = 17;\nIPHONEOS_DEPLOYMENT_TARGET = 17.4;\n",
            "", "17.4"},
           {"nothing here\n", "    IPHONEOS_DEPLOYMENT_TARGET = 16.2\n", "16.2"},
           // Not UTF-8 text (a Latin-1 byte in a comment): the file counts as unreadable.
           {"/* caf\xE9 */\nIPHONEOS_DEPLOYMENT_TARGET = 16.0;\n", "    IPHONEOS_DEPLOYMENT_TARGET = 15.5\n", "15.5"},
           {"nothing here\n", "    IPHONEOS_DEPLOYMENT_TARGET = 16\n", "17.0"}}) {
    SCOPED_TRACE(c.pbxproj);
    base::writeFileAtomically(project / "Shop.xcodeproj" / "project.pbxproj", c.pbxproj);
    // Answers -showBuildSettings, which is reached only when the project file yields no version.
    setState([&c](nlohmann::json& s) { s["buildSettings"] = c.settings; });
    // Cleared so that the message of an earlier case cannot be mistaken for one of this case.
    service.progressMessage.set("");
    EXPECT_EQ(service.detectMinimumIOSVersion((project / "Shop.xcodeproj").string()), c.want);
    // The message must appear exactly when the default is used. This works because no case finds
    // 17.0 in a file or in the settings.
    EXPECT_EQ(service.progressMessage.value() == "Could not detect min iOS version, defaulting to 17.0", c.want == "17.0");
  }

  // Nothing has been built here, so neither products folder exists.
  EXPECT_THROW(service.locateBuiltApp(project.string()), BuildPipelineError);
  // The second of the two places searched; the first, under "build", is still absent and is passed
  // over.
  fs::path products = project / "Build/Products/Debug-iphonesimulator";
  // Skipped because its Info.plist does not parse, so Named.app is the answer in whatever order
  // the folder lists the two.
  fs::create_directories(products / "Broken.app");
  base::writeFileAtomically(products / "Broken.app" / "Info.plist", "not a plist");
  fs::create_directories(products / "Named.app");
  // Has no CFBundleDisplayName, so CFBundleName is used, ahead of the "Named" that the file name
  // would give.
  base::writeFileAtomically(products / "Named.app" / "Info.plist",
                            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key><string>Named Shop</string></dict></plist>");
  auto [name, path] = service.locateBuiltApp(project.string());
  EXPECT_EQ(name, "Named Shop");
  EXPECT_EQ(path, (products / "Named.app").string());
}

}  // namespace
}  // namespace quarnel::platform
