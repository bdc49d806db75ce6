/*
 * Tests the preflight against a scripted device layer, a temporary home folder and an executor
 * whose time moves only when a test advances it. The fixture wires these together, with a clock
 * derived from the executor's time, so a wait of 20 seconds takes no real time. The identity tests
 * write app bundles into the home folder and look at the reported problem, the adopted simulators
 * and the settings file. The wait tests set what is connected and when, then compare the answer
 * with the connections that were requested.
 */
#include "app/agent_bridge/agent_target_preflight.hpp"

#include <gtest/gtest.h>

#include "base/clock.hpp"
#include "base/files.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::agent_bridge {
namespace {

namespace fs = std::filesystem;
using Problem = AgentTargetReadiness::AppProblem;

// The device layer as the preflight sees it; connecting takes `connectAfter` of the main
// executor's time, or never.
class ScriptedDevices final : public PreflightDevices {
 public:
  explicit ScriptedDevices(testing::ManualExecutor& main) : main_(main) {}

  // Answers inside the call, so the identity check is finished by the time
  // verifySimulatorAppIdentity returns.
  void refreshSimulators(std::function<void(std::vector<platform::SimulatorDevice>)> done) override { done(simulators); }
  std::optional<std::string> resolvedSimulatorUDID(const std::vector<platform::SimulatorDevice>&) override {
    return resolved;
  }
  // Empty, so each iOS wait goes on to the second listing and to resolvedSimulatorUDID.
  std::optional<std::string> pickedOrBuiltSimulatorUDID() override { return std::nullopt; }
  std::optional<std::string> selectedSimulatorUDID() override { return selected; }
  void adoptSimulator(const platform::SimulatorDevice& simulator) override { adopted.push_back(simulator.udid); }
  void listEmulators(std::function<void(std::vector<std::string>, std::set<std::string>)> done) override {
    // The trace AndroidReadsTheAvdListBeforeChoosing looks for.
    asked.push_back("emulators");
    done(avds, running);
  }
  // `connected` plays both parts: having a value means a live connection, and the value is its
  // target key.
  bool isConnected() override { return connected.has_value(); }
  std::optional<std::string> activeTargetKey() override { return connected; }
  void connectSimulator(const platform::SimulatorDevice& simulator, std::function<void()> done) override {
    connect(simulator.udid, std::move(done));
  }
  void connectEmulator(const std::string& avd, std::function<void()> done) override { connect(avd, std::move(done)); }
  void selectPlatform(core::TargetPlatform) override {}

  std::vector<platform::SimulatorDevice> simulators;
  std::optional<std::string> resolved, selected, connected;
  std::vector<std::string> avds;
  std::set<std::string> running;
  std::vector<std::string> adopted, connects, asked;
  // No value means the key is never set; the connection still answers.
  std::optional<std::chrono::milliseconds> connectAfter = std::chrono::milliseconds(0);

 private:
  // Answers `done` without waiting for the key to be set. With a delay of 19 s it is thus the
  // preflight's own polling that has to notice the binding.
  void connect(const std::string& key, std::function<void()> done) {
    connects.push_back(key);
    if (connectAfter) main_.postAfter(*connectAfter, [this, key] { connected = key; });
    done();
  }
  testing::ManualExecutor& main_;
};

// Wall-clock time that runs `rate` times as fast as the main executor's: at 2, every 0.25 s
// wait of the loop takes 0.5 s, as on a main loop slowed by other work.
class ExecutorClock final : public base::Clock {
 public:
  explicit ExecutorClock(const testing::ManualExecutor& main) : main_(main) {}
  // Both times come from the executor, so they cannot drift apart: at rate 2, advancing it by 250
  // ms moves this clock by 500 ms.
  base::Date now() const override {
    return base::Date{} + std::chrono::duration_cast<base::Date::duration>(main_.now() * rate);
  }
  // Returns at once and moves no time.
  bool sleepFor(Duration, const base::CancellationToken& token) override { return !token.isCancelled(); }
  int rate = 1;

 private:
  const testing::ManualExecutor& main_;
};

// Member order matters: the clock and the devices refer to `main`, and the preflight refers to
// everything above it, so it is built after them and destroyed before them.
class PreflightTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  testing::ManualExecutor main;
  ExecutorClock clock{main};
  ScriptedDevices devices{main};
  std::vector<fs::path> announced;
  // Records the file of each announced save; an empty list proves that nothing was stored through
  // the storage.
  projects::ProjectSettingsStorage settings{[this](const fs::path& file, const fs::path&) { announced.push_back(file); }};
  AgentTargetPreflight preflight{main, clock, devices, settings, [this] { return home.home(); }};
  fs::path project = home.root() / "Shop";

  PreflightTest() {
    fs::create_directories(project);
    // The order counts: AAAA-1111 is the "first listed" the wait falls back to, and BBBB-2222 is
    // shut down, which must not keep it from being adopted.
    devices.simulators = {{"AAAA-1111", "iPhone 15", "iOS 18.2", platform::SimulatorDevice::DeviceState::booted, {}},
                          {"BBBB-2222", "iPhone 16", "iOS 18.2", platform::SimulatorDevice::DeviceState::shutdown, {}}};
  }

  // Lays out the folders isAppInstalledOnSimulator walks, with one container, and a property list
  // that holds nothing but the identifier.
  void install(const std::string& udid, const std::string& bundle) {
    auto app = home.home() / "Library/Developer/CoreSimulator/Devices" / udid /
               "data/Containers/Bundle/Application/C1" / "Shop.app";
    fs::create_directories(app);
    base::writeFileAtomically(app / "Info.plist",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                              "<key>CFBundleIdentifier</key><string>" + bundle + "</string></dict></plist>\n");
  }

  std::optional<Problem> verify(std::optional<std::string> udid, std::optional<std::string> bundle) {
    // Two levels of optional: the outer one tells whether `done` was called at all, the inner one
    // whether it brought a problem. The capture by reference holds because the scripted devices
    // answer before this method returns.
    std::optional<std::optional<Problem>> answer;
    preflight.verifySimulatorAppIdentity(udid, bundle, project, [&](std::optional<Problem> p) { answer = p; });
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(std::nullopt);
  }
};

TEST_F(PreflightTest, SimulatorAndBundleChecks) {
  // Installed only on the second simulator, so the search without a UDID has to pass over the
  // first.
  install("BBBB-2222", "com.shop.app");
  struct Case {
    const char* name;
    std::optional<std::string> udid, bundle;
    std::optional<std::string> problem;
    std::vector<std::string> adopted;
  };
  // The cases share one project and run in order, so the settings carry over. The UDID stored goes
  // from BBBB-2222 to AAAA-1111 and back to BBBB-2222; the system app case finds AAAA-1111 already
  // there and saves nothing.
  const std::vector<Case> cases{
      {"lower-case udid, installed", "bbbb-2222", "com.shop.app", std::nullopt, {"BBBB-2222"}},
      {"udid unknown", "CCCC", "com.shop.app", "simulatorUDID 'CCCC' does not match any simulator on this machine.", {}},
      {"not installed there", "aaaa-1111", "com.shop.app",
       "'com.shop.app' is not installed on simulator 'iPhone 15' (AAAA-1111).", {}},
      {"bundle without a dot is ignored", "AAAA-1111", "shop", std::nullopt, {"AAAA-1111"}},
      {"system apps need no install", "AAAA-1111", "com.apple.Preferences", std::nullopt, {"AAAA-1111"}},
      {"no udid: the first simulator holding it", std::nullopt, "com.shop.app", std::nullopt, {"BBBB-2222"}},
      {"no udid, dotless bundle", std::nullopt, "shop", std::nullopt, {}},
      {"no udid, installed nowhere", std::nullopt, "com.other.app",
       "'com.other.app' is not installed on any simulator on this machine.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devices.adopted.clear();
    auto problem = verify(c.udid, c.bundle);
    // Only the problem's text is compared, not its remedy.
    EXPECT_EQ(problem ? std::optional(problem->problem) : std::nullopt, c.problem);
    EXPECT_EQ(devices.adopted, c.adopted);
  }
  EXPECT_EQ(loadSettingsOrDefault(project).simulatorUDID, "BBBB-2222");  // the last one adopted
  // Stored as the settings store stores them: announced to the window and the other instances.
  ASSERT_FALSE(announced.empty());
  EXPECT_EQ(announced.back(), project / "settings.json");
}

TEST_F(PreflightTest, AdoptingTheSimulatorTheSettingsNameLeavesThemUntouched) {
  projects::ProjectSettings settings;
  settings.simulatorUDID = "AAAA-1111";
  // Written directly, not through the storage, so `announced` starts empty and the compact text
  // would show a rewrite in another layout.
  base::writeFileAtomically(project / "settings.json", "{\"simulatorUDID\":\"AAAA-1111\"}");
  auto before = fs::last_write_time(project / "settings.json");
  // No bundle identifier: the simulator alone is checked, and no app needs to be installed.
  EXPECT_FALSE(verify("AAAA-1111", std::nullopt));
  EXPECT_EQ(fs::last_write_time(project / "settings.json"), before);
  EXPECT_EQ(*base::readFile(project / "settings.json"), "{\"simulatorUDID\":\"AAAA-1111\"}");
  EXPECT_TRUE(announced.empty());
}

TEST_F(PreflightTest, DeviceWaitChoosesConnectsAndGivesUpAfterTwentySeconds) {
  struct Case {
    const char* name;
    core::TargetPlatform platform;
    std::optional<std::string> settingsUdid, settingsAvd, selected, alreadyConnected;
    std::optional<std::chrono::milliseconds> connectAfter;
    std::vector<std::string> wantConnects;
    bool want;
    int clockRate = 1;
  };
  using std::chrono::milliseconds;
  // At rate 1 the loop's 19 s lie inside the wait and 21 s outside it. At rate 2 the same limit
  // falls at 10 s of loop time, so 9 s (18 s of wall clock) is in time.
  const std::vector<Case> cases{
      {"already connected", core::TargetPlatform::iOS, "BBBB-2222", {}, {}, "bbbb-2222", milliseconds(0), {}, true},
      {"stale settings fall to the selection", core::TargetPlatform::iOS, "GONE", {}, "BBBB-2222", {}, milliseconds(0),
       {"BBBB-2222"}, true},
      {"nothing named: the first listed", core::TargetPlatform::iOS, {}, {}, {}, {}, milliseconds(0), {"AAAA-1111"}, true},
      {"connects after 21 s", core::TargetPlatform::iOS, {}, {}, {}, {}, milliseconds(21'000), {"AAAA-1111"}, false},
      {"connects after 19 s", core::TargetPlatform::iOS, {}, {}, {}, {}, milliseconds(19'000), {"AAAA-1111"}, true},
      // The 20 s are of wall clock, not a count of checks: on a loop whose waits run twice as
      // long, a device bound after 30 s of wall clock (15 s of loop time) comes too late.
      {"slow loop: too late by the wall clock", core::TargetPlatform::iOS, {}, {}, {}, {}, milliseconds(15'000),
       {"AAAA-1111"}, false, 2},
      {"slow loop: in time by the wall clock", core::TargetPlatform::android, {}, "Pixel_8", {}, {}, milliseconds(9'000),
       {"Pixel_8"}, true, 2},
      {"trimmed AVD name", core::TargetPlatform::android, {}, "  Pixel_8 \n", {}, {}, milliseconds(0), {"Pixel_8"}, true},
      {"AVD name trimmed of no-break spaces and line separators", core::TargetPlatform::android, {},
       "\u00a0\vPixel_8\u2028\f", {}, {}, milliseconds(0), {"Pixel_8"}, true},
      {"AVD name of white space alone: the first listed", core::TargetPlatform::android, {}, "\u00a0\u2028",
       {}, {}, milliseconds(0), {"Other_AVD"}, true},
      {"AVD keys compare exactly", core::TargetPlatform::android, {}, "Pixel_8", {}, "pixel_8", milliseconds(0),
       {"Pixel_8"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devices.connects.clear();
    devices.selected = c.selected;
    // Set anew for each case, which also drops the binding left by the case before.
    devices.connected = c.alreadyConnected;
    devices.connectAfter = c.connectAfter;
    devices.avds = {"Other_AVD"};
    clock.rate = c.clockRate;
    projects::ProjectSettings settings;
    settings.simulatorUDID = c.settingsUdid;
    settings.avdName = c.settingsAvd;
    std::optional<bool> answer;
    preflight.waitForAgentTargetDevice(c.platform, settings, [&](bool ready) { answer = ready; });
    // Longer than the wait at either rate, so an answer must have come. It also lets the
    // connection due at 21 s happen here instead of leaking into the next case.
    main.advance(std::chrono::seconds(25));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.want);
    EXPECT_EQ(devices.connects, c.wantConnects);
  }
}

// The emulator tool's list and the running set are read first even when the settings already
// name the AVD.
TEST_F(PreflightTest, AndroidReadsTheAvdListBeforeChoosing) {
  projects::ProjectSettings named;
  named.avdName = "Pixel_8";
  // Already bound to the named AVD, so the answer comes without the executor being advanced.
  devices.connected = "Pixel_8";
  std::optional<bool> answer;
  preflight.waitForAgentTargetDevice(core::TargetPlatform::android, named, [&](bool ready) { answer = ready; });
  EXPECT_EQ(answer, true);
  EXPECT_EQ(devices.asked, std::vector<std::string>{"emulators"});
}

TEST_F(PreflightTest, AndroidWithoutAnyAvdHasNoDevice) {
  std::optional<bool> answer;
  // Default settings, nothing running and an empty list leave no candidate, and the refusal comes
  // at once instead of after the wait.
  preflight.waitForAgentTargetDevice(core::TargetPlatform::android, {}, [&](bool ready) { answer = ready; });
  EXPECT_EQ(answer, false);
}

}  // namespace
}  // namespace quarnel::agent_bridge
