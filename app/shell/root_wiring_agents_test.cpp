// What the root hands the agent bridge, proven through what an agent reads and what the device
// receives: the activity snapshot during a run, cancel_run stopping that run on the device, the
// badge of the window while an agent drives, and the application's version and device in the
// published workspace context.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/agent_bridge/agent_target_preflight.hpp"
#include "app/agent_bridge/agent_test_importer.hpp"
#include "app/agent_bridge/engine_target_devices.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/environment/environment.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/platform/android_build_pipeline_service.hpp"
#include "app/shell/testing/whole_application.hpp"
#include "core/agent_paths.hpp"
#include "testing/gradle/gradle_standin.hpp"
#include "testing/ios_build_tools/ios_build_tools.hpp"
#include "testing/scoped_environment.hpp"

namespace quarnel::shell {
namespace {

// Manual time in which one slow step's delay holds the engine's worker until the run is
// cancelled (or the test lets it go), so the test looks at the program while the run is on it.
class HoldingClock final : public base::Clock {
 public:
  static constexpr std::chrono::seconds kHeldDelay{25};

  explicit HoldingClock(base::Date start) : manual_(start) {}

  base::Date now() const override { return manual_.now(); }
  bool sleepFor(Duration duration, const base::CancellationToken& token) override {
    if (duration != kHeldDelay) return manual_.sleepFor(duration, token);
    std::unique_lock lock(mutex_);
    holding_ = true;
    while (!released_ && !token.isCancelled()) wake_.wait_for(lock, std::chrono::milliseconds(5));
    holding_ = false;
    return !token.isCancelled();
  }
  bool holding() const {
    std::lock_guard lock(mutex_);
    return holding_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
  }

 private:
  base::ManualClock manual_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool holding_ = false;
  bool released_ = false;
};

model::ToolboxItemPtr delayOf(std::chrono::seconds seconds) {
  auto delay = std::make_shared<model::DelayInteraction>();
  delay->setSeconds(static_cast<double>(seconds.count()));
  delay->updatePrompt();
  return model::ToolboxItem::make("DELAY", delay);
}

nlohmann::json readJson(const fs::path& file) {
  auto text = base::readFile(file);
  if (!text) return nlohmann::json::object();
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json::object() : parsed;
}

class AgentRoot : public EngineRuns {
 protected:
  ApplicationInputs agentInputs() {
    ApplicationInputs in = engineInputs();
    in.clock = holding;
    in.bundle.infoDictionary["CFBundleShortVersionString"] = "7.3.1";
    return in;
  }

  // Waits as serveUntil does, for at most `seconds`: a step that is never stopped fails here.
  bool serveFor(std::chrono::seconds seconds, const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + seconds;
    return serveUntil([&] { return done() || std::chrono::steady_clock::now() > giveUp; }) && done();
  }


  // The project "Shop" on disk holding `test`, as the window stores it.
  void storeShop(ApplicationServices& app, const model::TestPtr& test) {
    const fs::path shop = projects::currentProjectsRoot() / "Shop";
    projects::Project project{base::Uuid::random(), "Shop", shop, {test}};
    app.projects().projectFiles().saveData(project.encoded(), shop / "metadata.json");
    projects::writeTestFolder(*test, shop, app.projects().projectFiles());
  }

  std::shared_ptr<HoldingClock> holding = std::make_shared<HoldingClock>(base::SystemClock().now());
};

// An agent's run of a test whose second step is slow, with the project's window open and the
// tester signed in: while the
// step runs, the activity snapshot names the request as the holder of the run gate and the
// emulator it runs on, and the window shows the badge; cancel_run then stops the run there —
// the device receives nothing after the cancel, the envelope ends cancelled, the badge goes.
TEST_F(AgentRoot, CancelRunStopsTheRunningTestAtItsStepWhileTheSnapshotAndTheBadgeTellWhoDrives) {
  ApplicationServices app(agentInputs());
  const auto avd = defineLoginEmulator();
  signInAsTheAccountPanelDoes(app);
  auto slow = model::Test::make(base::Uuid::random(), "Log in",
                                {tapOn("Email"), delayOf(HoldingClock::kHeldDelay), tapOn("Log in")}, 0);
  storeShop(app, slow);
  auto window = app.makeWindow();
  window->shown();
  app.startAgentServices();
  ASSERT_TRUE(serveUntil([&] { return app.agents().bridge()->watcher().isWatching(); }));

  const std::string id = "cccccccc-2222-4333-8444-555566667777";
  auto file = requestLogInRun(id);
  ASSERT_TRUE(serveFor(std::chrono::seconds(60), [&] { return holding->holding(); }));

  auto activity = [] { return readJson(core::AgentPaths::agentActivityFile()); };
  ASSERT_TRUE(serveFor(std::chrono::seconds(10), [&] { return activity().contains("device"); }))
      << activity().dump(2);
  auto during = activity();
  SCOPED_TRACE(during.dump(2));
  EXPECT_EQ(during["active"]["requestId"], id);
  EXPECT_EQ(during["active"]["kind"], "run");
  EXPECT_EQ(during["schedulerBusy"], true);
  EXPECT_EQ(during["authoringActive"], false);
  EXPECT_EQ(during["device"]["platform"], "android");
  EXPECT_EQ(during["device"]["name"], avd);
  // The preview's flag alone, as in the workspace context: this process shows no preview, so
  // the device the engine drives is not reported as connected.
  EXPECT_EQ(during["device"]["connected"], false);

  auto badge = [&]() -> std::optional<std::string> {
    for (const auto& item : window->presentation().toolbarItems())
      if (item.kind == projects::ToolbarItemKind::agentControlBadge) return item.text;
    return std::nullopt;
  };
  EXPECT_EQ(badge(), "Claude Code");

  const auto serial = app.platform().emulators().serialForAVD(avd).value_or("");
  ASSERT_EQ(deviceLog(serial), std::vector<std::string>{"tap"});
  std::ofstream(core::AgentPaths::agentRunRequestsDirectory() / (id + ".cancel")).close();
  ASSERT_TRUE(serveFor(std::chrono::seconds(20), [&] {
    auto result = core::AgentRunResult::read(file);
    return result && result->terminal();
  })) << base::readFile(file).value_or("");
  auto envelope = core::AgentRunResult::read(file);
  EXPECT_EQ(envelope->status(), "cancelled");
  EXPECT_EQ(envelope->message(), "Cancelled by cancel_run during execution.");
  EXPECT_TRUE(serveFor(std::chrono::seconds(10), [&] { return !badge(); }));
  // The engine has left the step, and nothing after it reached the device.
  EXPECT_TRUE(serveFor(std::chrono::seconds(10), [&] { return !holding->holding(); }));
  EXPECT_EQ(deviceLog(serial), std::vector<std::string>{"tap"});
  holding->release();
  window->gone();
  app.shutDown();
}

// An authoring session under way while an agent's run holds the engine at its slow step:
// cancel_run stops that session too, as the window's Stop would — it is asked to stop, shows
// "Stopping…", its stop handler ends it — so the tracker counts nothing, the activity snapshot
// reads no authoring, and the run's envelope ends cancelled.
TEST_F(AgentRoot, CancelRunStopsTheAuthoringSessionUnderWayWhileTheRequestRuns) {
  ApplicationServices app(agentInputs());
  defineLoginEmulator();
  signInAsTheAccountPanelDoes(app);
  storeShop(app, model::Test::make(base::Uuid::random(), "Log in",
                                   {tapOn("Email"), delayOf(HoldingClock::kHeldDelay), tapOn("Log in")}, 0));
  auto window = app.makeWindow();
  window->shown();
  app.startAgentServices();
  ASSERT_TRUE(serveUntil([&] { return app.agents().bridge()->watcher().isWatching(); }));

  const std::string id = "abababab-2222-4333-8444-555566667777";
  auto file = requestLogInRun(id);
  ASSERT_TRUE(serveFor(std::chrono::seconds(60), [&] { return holding->holding(); }));

  // The session registers with the engine's tracker on the main loop, as every session does
  // (the loop is served on this thread alone); once asked to stop, its handler ends it, as a
  // session's worker does when its goal is cancelled.
  auto& tracker = *app.engine().authoringSessions();
  auto session = exploration::AuthoringSessionState::make(tracker, loop.get());
  session->stopHandler = [weak = std::weak_ptr(session)] {
    if (auto running = weak.lock()) running->markFinished();
  };
  std::vector<std::string> labels;
  auto shown = session->activityLabel.subscribe([&](const std::string& label) {
    if (!label.empty()) labels.push_back(label);
  });
  session->markStarted();
  auto activity = [] { return readJson(core::AgentPaths::agentActivityFile()); };
  ASSERT_TRUE(serveFor(std::chrono::seconds(10), [&] {
    auto now = activity();
    return now.value("authoringActive", false) && now.contains("active");
  })) << activity().dump(2);
  EXPECT_EQ(activity()["active"]["requestId"], id);
  ASSERT_EQ(tracker.runningSessionState().get(), session.get());

  std::ofstream(core::AgentPaths::agentRunRequestsDirectory() / (id + ".cancel")).close();
  ASSERT_TRUE(serveFor(std::chrono::seconds(20), [&] {
    auto result = core::AgentRunResult::read(file);
    return result && result->terminal();
  })) << base::readFile(file).value_or("");
  EXPECT_EQ(core::AgentRunResult::read(file)->status(), "cancelled");
  EXPECT_TRUE(serveFor(std::chrono::seconds(10), [&] { return tracker.sessionsUnderWay() == 0; }))
      << "the session still runs after the cancel";
  EXPECT_TRUE(session->isStopRequested.value());
  EXPECT_EQ(labels, std::vector<std::string>{"Stopping…"});
  EXPECT_FALSE(session->isRunning.value());
  EXPECT_EQ(tracker.activeSessionCount.value(), 0);
  EXPECT_EQ(tracker.runningSessionState().get(), nullptr);
  EXPECT_TRUE(serveFor(std::chrono::seconds(10), [&] {
    auto now = activity();
    return now.contains("authoringActive") && !now["authoringActive"].get<bool>() && !now.contains("active");
  })) << activity().dump(2);
  holding->release();
  window->gone();
  app.shutDown();
}

// cancel_run while the request builds its app: the run ends at once, cancelled, while the
// Gradle build is still held; the build then stops at its next checkpoint, so nothing is
// installed on the device and nothing reaches it.
TEST_F(AgentRoot, CancelRunWhileTheRequestBuildsEndsTheRunAndNothingFollowsTheBuild) {
  ApplicationServices app(agentInputs());
  const auto avd = defineLoginEmulator();
  const fs::path jdk = home.root() / "jdk";
  testing::makeStandInJDK(jdk);
  testing::ScopedEnvironment javaHome{"JAVA_HOME", jdk.string()};
  const fs::path sources = home.root() / "ShopApp";
  const fs::path hold = home.root() / "gradle-hold";
  std::ofstream(hold).close();
  testing::makeGradleProject(sources, {{"applicationId", "com.example.shop"}, {"holdWhile", hold.string()}});
  signInAsTheAccountPanelDoes(app);
  storeShop(app, model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email")}, 0));
  projects::ProjectSettings settings;
  settings.activePlatform = core::TargetPlatform::android;
  settings.androidProjectPath = sources.string();
  settings.applicationId = "com.example.shop";
  settings.avdName = avd;
  app.projects().projectSettings().save(settings, projects::currentProjectsRoot() / "Shop");
  auto window = app.makeWindow();
  window->shown();
  app.startAgentServices();
  ASSERT_TRUE(serveUntil([&] { return app.agents().bridge()->watcher().isWatching(); }));

  const std::string id = "ffffffff-2222-4333-8444-555566667777";
  const auto file = requestLogInRun(id, true);
  ASSERT_TRUE(serveFor(std::chrono::seconds(120), [&] { return fs::exists(hold.string() + ".waiting"); }))
      << base::readFile(file).value_or("");

  std::ofstream(core::AgentPaths::agentRunRequestsDirectory() / (id + ".cancel")).close();
  auto terminal = [&] {
    auto result = core::AgentRunResult::read(file);
    return result && result->terminal();
  };
  ASSERT_TRUE(serveFor(std::chrono::seconds(10), terminal)) << base::readFile(file).value_or("");
  EXPECT_TRUE(fs::exists(hold)) << "the run waited for the build to end";
  auto envelope = core::AgentRunResult::read(file);
  EXPECT_EQ(envelope->status(), "cancelled");
  EXPECT_EQ(envelope->message(), "Cancelled by cancel_run during execution.");
  EXPECT_TRUE(serveFor(std::chrono::seconds(10), [&] { return !app.scheduling().scheduler().isExecuting.value(); }));

  // The build goes on to its next checkpoint and stops there.
  fs::remove(hold);
  auto& builds = app.devices().androidBuilds();
  ASSERT_TRUE(serveFor(std::chrono::seconds(60), [&] {
    return builds.state.value().kind == platform::AndroidBuildState::Kind::failed;
  }));
  const auto serial = app.platform().emulators().serialForAVD(avd).value_or("");
  auto installed = android.deviceState(serial).value("installed", nlohmann::json::array());
  EXPECT_EQ(std::find(installed.begin(), installed.end(), "com.example.shop"), installed.end()) << installed.dump();
  EXPECT_TRUE(deviceLog(serial).empty());
  EXPECT_EQ(core::AgentRunResult::read(file)->status(), "cancelled");
  window->gone();
  app.shutDown();
}

// An agent's device wait for a project that pins an AVD while another emulator already runs:
// over the window's own devices, the pinned one is booted beside it and becomes the target.
TEST_F(AgentRoot, TheDeviceWaitBootsThePinnedAvdBesideAnotherRunningEmulator) {
  ApplicationServices app(agentInputs());
  const auto other = defineLoginEmulator();
  const auto pinned = defineLoginEmulator();
  android.addRunningDevice(other);
  loop->post([&] { app.platform().configuration().setCurrentPlatform(core::TargetPlatform::android); });
  agent_bridge::EngineTargetDevices devices{{*loop, app.platform().processRunner(), app.platform().simulators(),
                                             app.platform().emulators(), app.platform().configuration(),
                                             app.engine().activeTarget(), app.engine().previewConnection()}};
  base::SystemClock clock;
  agent_bridge::AgentTargetPreflight preflight{*loop, clock, devices, app.projects().projectSettings(),
                                               [this] { return home.home(); }};
  projects::ProjectSettings settings;
  settings.activePlatform = core::TargetPlatform::android;
  settings.avdName = pinned;
  std::optional<bool> ready;
  loop->post([&] { preflight.waitForAgentTargetDevice(core::TargetPlatform::android, settings, [&](bool bound) { ready = bound; }); });
  ASSERT_TRUE(serveFor(std::chrono::seconds(60), [&] { return ready.has_value(); }));
  EXPECT_TRUE(*ready);
  EXPECT_TRUE(app.platform().emulators().serialForAVD(pinned)) << "the pinned AVD was not booted";
  ASSERT_TRUE(app.engine().activeTarget().current());
  EXPECT_EQ(app.engine().activeTarget().current()->key, pinned);
  app.shutDown();
}

// A run request taken while a sign-in is stored but its user's storage is not yet in force (right
// after launch) waits for it, and then finds the project among the user's, rather than
// answering at once that no such project exists.
TEST_F(AgentRoot, ARunRequestWaitsForTheSignedInUsersStorage) {
  ApplicationServices app(agentInputs());
  const auto avd = defineLoginEmulator();
  signIn(app);  // the account panel has not put the user's storage in force yet
  const auto userId = app.account().auth().storedUserId();
  ASSERT_TRUE(userId);
  const fs::path shop = environment::dataRoot() / "Users" / *userId / "Projects" / "Shop";
  auto login = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email")}, 0);
  projects::Project project{base::Uuid::random(), "Shop", shop, {login}};
  app.projects().projectFiles().saveData(project.encoded(), shop / "metadata.json");
  projects::writeTestFolder(*login, shop, app.projects().projectFiles());
  app.projects().editor()->tests = {login};
  app.startAgentServices();
  ASSERT_TRUE(serveUntil([&] { return app.agents().bridge()->watcher().isWatching(); }));

  auto file = requestLogInRun("dddddddd-2222-4333-8444-555566667777");
  ASSERT_TRUE(serveFor(std::chrono::seconds(10), [&] { return core::AgentRunResult::read(file).has_value(); }));
  const auto received = std::chrono::steady_clock::now();
  EXPECT_FALSE(serveFor(std::chrono::seconds(1), [&] { return core::AgentRunResult::read(file)->terminal(); }))
      << base::readFile(file).value_or("");
  activateUser(app);
  ASSERT_TRUE(serveFor(std::chrono::seconds(60), [&] { return core::AgentRunResult::read(file)->terminal(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - received, std::chrono::seconds(15));  // not the whole 20 s
  auto envelope = nlohmann::json::parse(*base::readFile(file));
  EXPECT_EQ(envelope["status"], "passed") << envelope.dump(2);
  EXPECT_EQ(deviceLog(app.platform().emulators().serialForAVD(avd).value_or("")), std::vector<std::string>{"tap"});
  app.shutDown();
}

// The published workspace context carries the application's version, and, while no device is
// bound, the emulator the tester picked in the preview.
TEST_F(AgentRoot, TheContextCarriesTheVersionAndThePreviewsPickWhileNothingIsBound) {
  ApplicationServices app(agentInputs());
  const auto avd = defineLoginEmulator();
  app.startAgentServices();
  auto context = [] { return readJson(core::AgentPaths::agentContextFile()); };
  ASSERT_TRUE(serveFor(std::chrono::seconds(20), [&] { return context().contains("appVersion"); }))
      << context().dump(2);
  EXPECT_EQ(context()["appVersion"], "7.3.1");
  EXPECT_FALSE(context().contains("device"));

  loop->post([&] {
    app.platform().configuration().setCurrentPlatform(core::TargetPlatform::android);
    app.engine().previewConnection().selectedAVDName.set(avd);
  });
  ASSERT_TRUE(serveFor(std::chrono::seconds(20), [&] { return context().contains("device"); })) << context().dump(2);
  EXPECT_EQ(context()["device"]["platform"], "android");
  EXPECT_EQ(context()["device"]["name"], avd);
  EXPECT_EQ(context()["device"]["connected"], false);
  app.shutDown();
}

// An agent names a simulator and its app: the preflight adopts it the way the tester's pick
// would be made — the preview shows it picked, the project's settings keep it (written through
// the settings store), and the published context names it while nothing is bound.
TEST_F(AgentRoot, AnAdoptedSimulatorIsThePreviewsPickAndTheProjectsChoice) {
  const std::string udid = "6F1D2B0C-3A4E-4C5D-9E8F-0A1B2C3D4E5F";
  xcrun.setSimulators({{"devices",
                        {{testing::kStandinRuntime,
                          {{{"udid", udid}, {"name", "iPhone 15"}, {"state", "Shutdown"}, {"isAvailable", true}}}}}}});
  const fs::path app_ = home.home() / "Library/Developer/CoreSimulator/Devices" / udid /
                        "data/Containers/Bundle/Application/C1/Phone.app";
  fs::create_directories(app_);
  base::writeFileAtomically(app_ / "Info.plist",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>CFBundleIdentifier</key><string>com.example.phone</string></dict></plist>\n");
  ApplicationServices app(agentInputs());
  const fs::path phone = projects::currentProjectsRoot() / "Phone";
  fs::create_directories(phone);
  app.startAgentServices();
  std::optional<std::optional<agent_bridge::AgentTargetReadiness::AppProblem>> answer;
  loop->post([&] {
    app.platform().configuration().setCurrentPlatform(core::TargetPlatform::iOS);
    app.agents().bridge()->readiness().verifySimulatorAppIdentity(
        udid, std::string("com.example.phone"), phone, [&](auto problem) { answer = problem; });
  });
  ASSERT_TRUE(serveFor(std::chrono::seconds(30), [&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer) << (*answer)->problem;
  EXPECT_EQ(app.engine().previewConnection().selectedSimulatorUDID.value(), udid);
  EXPECT_EQ(app.projects().projectSettings().load(phone).simulatorUDID, udid);
  auto context = [] { return readJson(core::AgentPaths::agentContextFile()); };
  ASSERT_TRUE(serveFor(std::chrono::seconds(20), [&] { return context().contains("device"); })) << context().dump(2);
  EXPECT_EQ(context()["device"]["udid"], udid);
  EXPECT_EQ(context()["device"]["name"], "iPhone 15");
  app.shutDown();
}

// An agent's test file built with Gradle before its run: the next run of any test opens the
// app that build made, as after a build the window asked for.
TEST_F(AgentRoot, AnImportBuildNamesTheAppTheNextRunOpens) {
  const auto avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  android.defineAVD(avd);
  android.addRunningDevice(avd);
  ApplicationServices app(agentInputs());
  const fs::path jdk = home.root() / "jdk";
  testing::makeStandInJDK(jdk);
  testing::ScopedEnvironment javaHome{"JAVA_HOME", jdk.string()};
  const fs::path sources = home.root() / "ShopApp";
  testing::makeGradleProject(sources, {{"applicationId", "com.example.shop"}});
  auto& execution = app.engine().testExecution();
  ASSERT_EQ(execution.appNameForBuiltInSteps(core::TargetPlatform::android, std::string("com.example.settings")),
            "com.example.settings");

  nlohmann::json terminate{{"type", "builtIn"}, {"description", ""}, {"parameters", {{"command", "terminateApplication"}}}};
  nlohmann::json file{{"version", "1"},
                      {"projectName", "Shop"},
                      {"createdAt", "2026-12-16T10:00:00Z"},
                      {"requestId", "6A0C1E52-1D7B-4F38-9E2A-7C5B3D4F6A81"},
                      {"targetPlatform", "android"},
                      {"androidProjectPath", sources.string()},
                      {"applicationId", "com.example.shop"},
                      {"tests", nlohmann::json::array({{{"name", "Buy"},
                                                        {"index", 0},
                                                        {"interactions", nlohmann::json::array({terminate,
                                                                                                {{"type", "builtIn"},
                                                                                                 {"description", "{{APP_NAME}}"},
                                                                                                 {"parameters", {{"command", "openApplication"}}}},
                                                                                                terminate})}}})}};
  fs::create_directories(core::AgentPaths::agentImportsDirectory());
  base::writeFileAtomically(core::AgentPaths::agentImportsDirectory() / "Shop-Buy.quarnel.json", file.dump());
  app.startAgentServices();
  // The project window takes the imported project in; here nothing runs the imported test.
  auto* importer = app.agents().bridge()->importer();
  ASSERT_NE(importer, nullptr);
  loop->post([importer] {
    importer->startWatching([](const projects::Project&, std::function<void(bool)> done) { done(true); },
                            [](const projects::TestList&) {});
    importer->handleBecameLeader();
  });
  EXPECT_TRUE(serveFor(std::chrono::seconds(120), [&] {
    return execution.appNameForBuiltInSteps(core::TargetPlatform::android, std::string("com.example.settings")) ==
           "com.example.shop";
  }));
  app.shutDown();
}

// An agent's iOS import over the stand-in Xcode tools, with the project's window open: the
// project's sources, and the simulator the preview has selected before the file arrives.
class IOSImportRoot : public AgentRoot {
 protected:
  IOSImportRoot() {
    tools.setState(testing::IOSBuildToolsStandIn::typicalState());
    fs::create_directories(sources / "Shop.xcodeproj");
    base::writeFileAtomically(sources / "Shop.xcodeproj" / "project.pbxproj",
                              "\t\t\t\tIPHONEOS_DEPLOYMENT_TARGET = \"17.0\";\n");
  }

  // Drops an import of "Shop" that builds for iOS (with the file's own simulator, if any) once
  // the preview has selected `selected`, and serves the loop until `done` holds.
  bool importWithThePreviewOn(ApplicationServices& app, const std::string& selected,
                              const std::optional<std::string>& fileSimulator, const std::function<bool()>& done) {
    auto window = app.makeWindow();
    window->shown();
    app.startAgentServices();
    if (!serveFor(std::chrono::seconds(30), [&] {
          auto* importer = app.agents().bridge()->importer();
          return importer && importer->isWatchingForImports();
        }))
      return false;
    loop->post([&] {
      app.platform().configuration().activeSimulatorUDID = std::nullopt;
      app.engine().previewConnection().selectedSimulatorUDID.set(selected);
    });
    // The launch scaffold alone, which the test validator accepts.
    nlohmann::json terminate{{"type", "builtIn"}, {"description", ""}, {"parameters", {{"command", "terminateApplication"}}}};
    nlohmann::json open{{"type", "builtIn"}, {"description", "{{APP_NAME}}"}, {"parameters", {{"command", "openApplication"}}}};
    nlohmann::json file{{"version", "1"},
                        {"projectName", "Shop"},
                        {"createdAt", "2026-12-16T10:00:00Z"},
                        {"requestId", "eeeeeeee-2222-4333-8444-555566667777"},
                        {"targetPlatform", "iOS"},
                        {"iosProjectPath", sources.string()},
                        {"bundleIdentifier", "com.example.shop"},
                        {"tests", nlohmann::json::array({{{"name", "Buy"}, {"index", 0}, {"interactions", {terminate, open, terminate}}}})}};
    if (fileSimulator) file["simulatorUDID"] = *fileSimulator;
    base::writeFileAtomically(core::AgentPaths::agentImportsDirectory() / "Shop-Buy.quarnel.json", file.dump());
    const bool met = serveFor(std::chrono::seconds(60), done);
    window->gone();
    return met;
  }

  bool booted(const std::string& udid) const {
    auto calls = tools.invocations();
    return std::find(calls.begin(), calls.end(), std::vector<std::string>{"xcrun", "simctl", "boot", udid}) != calls.end();
  }

  testing::IOSBuildToolsStandIn tools;
  fs::path sources = home.root() / "ShopApp";
  // Neither the simulator the pipeline picks by itself nor the other one of these tests.
  const std::string previewsPick = "A1A1A1A1-0000-4000-8000-000000000001";
};

// Without a simulator of the file's, a bound one or an active one, the build runs on the
// simulator the preview has selected.
TEST_F(IOSImportRoot, AnIOSImportBuildsOnThePreviewsSimulator) {
  ApplicationServices app(agentInputs());
  EXPECT_TRUE(importWithThePreviewOn(app, previewsPick, std::nullopt, [&] { return booted(previewsPick); }))
      << nlohmann::json(tools.invocations()).dump();
  app.shutDown();
}

// After the build the preview selects the simulator it ran on.
TEST_F(IOSImportRoot, AfterAnIOSImportsBuildThePreviewSelectsTheBuiltSimulator) {
  ApplicationServices app(agentInputs());
  const std::string built = "B2B2B2B2-0000-4000-8000-000000000003";
  EXPECT_TRUE(importWithThePreviewOn(app, previewsPick, built, [&] {
    return app.engine().previewConnection().selectedSimulatorUDID.value() == built;
  })) << nlohmann::json(tools.invocations()).dump();
  EXPECT_TRUE(booted(built));
  EXPECT_EQ(app.platform().configuration().activeSimulatorUDID, built);
  app.shutDown();
}

// An import that is not built opens the app the iOS build service built last, also when a
// scheduled or editor run asked for that build: the app's name, not the bundle identifier.
TEST_F(IOSImportRoot, AnUnbuiltImportOpensTheAppThatARunsBuildMade) {
  ApplicationServices app(agentInputs());
  projects::ProjectSettings settings;
  settings.xcodeProjectPath = sources.string();
  settings.bundleIdentifier = "com.example.shop";
  std::optional<bool> built;
  loop->post([&] {
    app.engine().runPreparation().build(settings, core::TargetPlatform::iOS, base::CancellationToken(),
                                        [&](const auto& result) { built = result.has_value(); });
  });
  ASSERT_TRUE(serveFor(std::chrono::seconds(60), [&] { return built.has_value(); }));
  ASSERT_TRUE(*built) << nlohmann::json(tools.invocations()).dump();

  nlohmann::json terminate{{"type", "builtIn"}, {"description", ""}, {"parameters", {{"command", "terminateApplication"}}}};
  nlohmann::json open{{"type", "builtIn"}, {"description", "{{APP_NAME}}"}, {"parameters", {{"command", "openApplication"}}}};
  nlohmann::json file{{"version", "1"},
                      {"projectName", "Shop"},
                      {"createdAt", "2026-12-16T10:00:00Z"},
                      {"requestId", "eeeeeeee-2222-4333-8444-555566667778"},
                      {"targetPlatform", "iOS"},
                      {"iosProjectPath", sources.string()},
                      {"bundleIdentifier", "com.example.shop"},
                      {"autoRun", false},
                      {"tests", nlohmann::json::array({{{"name", "Buy"}, {"index", 0}, {"interactions", {terminate, open, terminate}}}})}};
  fs::create_directories(core::AgentPaths::agentImportsDirectory());
  base::writeFileAtomically(core::AgentPaths::agentImportsDirectory() / "Shop-Buy.quarnel.json", file.dump());
  app.startAgentServices();
  auto* importer = app.agents().bridge()->importer();
  ASSERT_NE(importer, nullptr);
  std::optional<std::string> opens;
  loop->post([&] {
    importer->startWatching(
        [&](const projects::Project& project, std::function<void(bool)> done) {
          opens = project.tests.at(0)->toolboxItems().at(1)->interaction()->prompt();
          done(true);
        },
        [](const projects::TestList&) {});
    importer->handleBecameLeader();
  });
  ASSERT_TRUE(serveFor(std::chrono::seconds(60), [&] { return opens.has_value(); }));
  EXPECT_EQ(opens, "Shop Dev");
  app.shutDown();
}

}  // namespace
}  // namespace quarnel::shell
