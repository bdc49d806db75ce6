// The stand-in device must answer like the real tools, or tests against it prove nothing.
#include <gtest/gtest.h>

#include "app/platform/process_runner.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::testing {
namespace {

// Stateless: one runner serves every test here.
const platform::ProcessRunner runner;

using nlohmann::json;
using platform::ProcessRunner;

json loginScenario() {
  return {{"width", 1080}, {"height", 2400}, {"start", "login"}, {"launcher", "home"},
          {"packages", {{"com.example.shop", {{"launch", "login"}}}}},
          {"screens",
           {{"home", {{"package", "com.google.android.apps.nexuslauncher"}, {"elements", json::array()}}},
            {"login",
             {{"package", "com.example.shop"},
              {"elements",
               {{{"id", "user"}, {"text", "Username"}, {"rect", {100, 400, 880, 120}}, {"field", true}},
                {{"id", "go"}, {"text", "Log in"}, {"rect", {100, 700, 880, 140}}, {"fill", {30, 90, 200}},
                 {"textColor", {255, 255, 255}}, {"tap", {{"goTo", "welcome"}}}}}}}},
            {"welcome", {{"package", "com.example.shop"}, {"elements", {{{"id", "hi"}, {"text", "Welcome"}, {"rect", {100, 400, 880, 120}}}}}}}}}};
}

struct StandIn : ::testing::Test {
  TemporaryHome home;
  AndroidStandIn android;
  std::string serial;
  void SetUp() override {
    auto avd = AndroidStandIn::uniqueAVDName("Pixel");
    android.defineAVD(avd, {{"scenario", android.writeScenario("login.json", loginScenario())}});
    serial = android.addRunningDevice(avd);
  }
  platform::ShellCommandResult adb(std::vector<std::string> args) {
    return runner.runCommand("adb", args);
  }
};

TEST_F(StandIn, ListsDevicesLikeAdb) {
  auto result = adb({"devices"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, "List of devices attached\n" + serial + "\tdevice\n\n");
}

TEST_F(StandIn, TapsFieldsTypesAndFollowsButtons) {
  EXPECT_EQ(adb({"-s", serial, "shell", "input", "tap", "540", "460"}).exitCode, 0);
  EXPECT_EQ(adb({"-s", serial, "shell", "input", "text", "a%sb\\&c"}).exitCode, 0);
  EXPECT_EQ(android.deviceState(serial)["fields"]["user"], "a b&c");
  EXPECT_EQ(adb({"-s", serial, "shell", "input", "tap", "540", "770"}).exitCode, 0);
  EXPECT_EQ(android.deviceState(serial)["screen"], "welcome");
  auto commands = android.shellCommands(serial);
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[1], (std::vector<std::string>{"input", "text", "a%sb&c"}));
}

TEST_F(StandIn, RunsThePipelinesOfForegroundQueries) {
  auto launched = adb({"-s", serial, "shell", "monkey", "-p", "'com.example.shop'", "-c", "android.intent.category.LAUNCHER", "1"});
  EXPECT_EQ(launched.exitCode, 0) << launched.stderrText;
  EXPECT_EQ(launched.stdoutText.rfind("Events injected: 1\n", 0), 0u);
  auto result = adb({"shell", "dumpsys window displays | grep -E 'mCurrentFocus|mFocusedApp'"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.stdoutText.find("mCurrentFocus=Window{3b2a1c u0 com.example.shop/"), std::string::npos);
  EXPECT_EQ(result.stdoutText.find("mStable"), std::string::npos);
}

TEST_F(StandIn, FailsLoudlyOnWhatItDoesNotKnow) {
  for (auto args : std::vector<std::vector<std::string>>{{"-s", serial, "shell", "input", "tapp", "1", "2"},
                                                          {"-s", serial, "reboot"},
                                                          {"-s", "emulator-9999", "shell", "wm", "size"},
                                                          {"-s", serial, "shell", "rm", "-rf", "/"}}) {
    SCOPED_TRACE(args.back());
    auto result = adb(args);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(result.stderrText.empty());
  }
}

TEST_F(StandIn, ScreencapIsAPng) {
  auto result = adb({"-s", serial, "exec-out", "screencap", "-p"});
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_TRUE(result.stdoutData);
  EXPECT_TRUE(result.stdoutData->starts_with("\x89PNG\r\n\x1a\n"));
}

}  // namespace
}  // namespace quarnel::testing
