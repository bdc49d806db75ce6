#include "app/platform/android_screen_metrics.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/platform/process_runner.hpp"
#include "app/platform/testing/test_runner.hpp"
#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::platform {
namespace {

// Stateless: one runner serves every test here.
using platform::testRunner;
namespace fs = std::filesystem;

constexpr PixelSize kPhone{1080, 2400};

std::string source(const char* type, const char* frame, bool visible, const char* side) {
  return std::string("      InsetsSource id=1a2b0001 type=") + type + " frame=" + frame +
         " visible=" + (visible ? "true" : "false") + " flags= sideHint=" + side + "\n";
}

TEST(StableInsetsParsing, ReadsSourcesThenTheInsetsLineThenTheStableFrame) {
  const std::string statusBar = source("statusBars", "[0,0][1080,63]", true, "TOP");
  const std::string navigationBar = source("navigationBars", "[0,2274][1080,2400]", true, "BOTTOM");
  struct Case {
    const char* name;
    std::string dump;
    std::optional<StableInsetsPayload> expected;
  } cases[] = {
      {"status and navigation bars", statusBar + navigationBar, StableInsetsPayload{1080, 2400, 63, 126, 0, 0}},
      {"invisible source ignored, taller top kept",
       statusBar + source("statusBars", "[0,0][1080,80]", true, "TOP") +
           source("navigationBars", "[0,2000][1080,2400]", false, "BOTTOM"),
       StableInsetsPayload{1080, 2400, 80, 0, 0, 0}},
      {"cutout on the left", source("displayCutout", "[0,0][90,2400]", true, "LEFT"),
       StableInsetsPayload{1080, 2400, 0, 0, 90, 0}},
      {"right side measured from the screen width", source("navigationBars", "[960,0][1080,2400]", true, "RIGHT"),
       StableInsetsPayload{1080, 2400, 0, 0, 0, 120}},
      {"other source types do not count", source("ime", "[0,1500][1080,2400]", true, "BOTTOM"), std::nullopt},
      {"side hint on the next line does not count",
       "InsetsSource id=1 type=statusBars frame=[0,0][1080,63] visible=true\n sideHint=TOP\n", std::nullopt},
      {"stable insets line after zero sources",
       source("statusBars", "[0,0][1080,0]", true, "TOP") +
           "    mStableInsets=Insets{left=0, top=63, right=0, bottom=126}\n",
       StableInsetsPayload{1080, 2400, 63, 126, 0, 0}},
      {"stable frame line", "    mDisplayFrames w=1080 h=2400 stable=[0,63,0,126] rot=0\n",
       StableInsetsPayload{1080, 2400, 63, 126, 0, 0}},
      {"nothing known", "WINDOW MANAGER WINDOWS (dumpsys window windows)\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AndroidScreenMetrics::parseStableInsets(c.dump, kPhone), c.expected);
  }
}

TEST(FirstExistingPath, TakesTheFirstFileOrFolderInOrder) {
  testing::TemporaryHome home;
  fs::create_directories(home.root() / "folder");
  base::writeFileAtomically(home.root() / "file", "x");
  const auto folder = (home.root() / "folder").string(), file = (home.root() / "file").string();
  const auto missing = (home.root() / "missing").string();
  EXPECT_EQ(AndroidScreenMetrics::firstExistingPath({missing, folder, file}), folder);
  EXPECT_EQ(AndroidScreenMetrics::firstExistingPath({file, folder}), file);
  EXPECT_EQ(AndroidScreenMetrics::firstExistingPath({missing}), std::nullopt);
  EXPECT_EQ(AndroidScreenMetrics::firstExistingPath({}), std::nullopt);
}

// An adb that answers "wm size" and "dumpsys window" from files, exits with the status kept
// in a file, and logs every argument list it got.
struct ScreenMetricsTest : ::testing::Test {
  testing::TemporaryHome home;
  fs::path adb = home.root() / "adb";
  std::optional<std::string> savedAdb;

  void SetUp() override {
    if (const char* value = std::getenv("QUARNEL_ADB_PATH")) savedAdb = value;
    std::ofstream script(adb);
    script << "#!/bin/sh\n"
              "dir=$(dirname \"$0\")\n"
              "echo \"$*\" >> \"$dir/calls\"\n"
              "if [ \"$1\" = -s ]; then shift 2; fi\n"
              "case \"$*\" in\n"
              "  'shell wm size') cat \"$dir/size\"; exit $(cat \"$dir/size.status\") ;;\n"
              "  'shell dumpsys window') cat \"$dir/window\"; exit $(cat \"$dir/window.status\") ;;\n"
              "esac\n"
              "exit 1\n";
    script.close();
    fs::permissions(adb, fs::perms::owner_all);
    answer("size", "Physical size: 1080x2400\nOverride size: 720x1600\n", 0);
    answer("window", "      mStableInsets=Insets{left=0, top=63, right=0, bottom=126}\n", 0);
    setenv("QUARNEL_ADB_PATH", adb.c_str(), 1);
  }
  void TearDown() override {
    if (savedAdb) setenv("QUARNEL_ADB_PATH", savedAdb->c_str(), 1);
    else unsetenv("QUARNEL_ADB_PATH");
  }
  void answer(const std::string& name, const std::string& output, int status) {
    base::writeFileAtomically(home.root() / name, output);
    base::writeFileAtomically(home.root() / (name + ".status"), std::to_string(status) + "\n");
  }
  std::string calls() {
    std::ifstream file(home.root() / "calls");
    return {std::istreambuf_iterator<char>(file), {}};
  }
};

TEST_F(ScreenMetricsTest, ReadsThePhysicalSizeAndTheInsetsOfTheDefaultDevice) {
  EXPECT_EQ(AndroidScreenMetrics::screenSize(testRunner), kPhone);
  EXPECT_EQ(AndroidScreenMetrics::stableInsets(testRunner), (StableInsetsPayload{1080, 2400, 63, 126, 0, 0}));
  EXPECT_EQ(calls(), "shell wm size\nshell wm size\nshell dumpsys window\n");
}

TEST_F(ScreenMetricsTest, AddressesTheDeviceWithTheGivenSerial) {
  EXPECT_EQ(AndroidScreenMetrics::screenSize(testRunner, "emulator-5556"), kPhone);
  EXPECT_EQ(AndroidScreenMetrics::stableInsets(testRunner, "emulator-5556"), (StableInsetsPayload{1080, 2400, 63, 126, 0, 0}));
  EXPECT_EQ(calls(), "-s emulator-5556 shell wm size\n-s emulator-5556 shell wm size\n-s emulator-5556 shell dumpsys window\n");
}

TEST_F(ScreenMetricsTest, AFailingCommandGivesNothingAndAFailedSizeStartsNoDump) {
  answer("window", "      mStableInsets=Insets{left=0, top=63, right=0, bottom=126}\n", 1);
  EXPECT_EQ(AndroidScreenMetrics::stableInsets(testRunner), std::nullopt);
  answer("size", "Physical size: 1080x2400\n", 255);
  EXPECT_EQ(AndroidScreenMetrics::screenSize(testRunner), std::nullopt);
  EXPECT_EQ(AndroidScreenMetrics::stableInsets(testRunner), std::nullopt);
  EXPECT_EQ(calls(), "shell wm size\nshell dumpsys window\nshell wm size\nshell wm size\n");
}

TEST_F(ScreenMetricsTest, WithoutAdbNothingRuns) {
  setenv("QUARNEL_ADB_PATH", (home.root() / "no-adb").c_str(), 1);
  EXPECT_EQ(AndroidScreenMetrics::screenSize(testRunner), std::nullopt);
  EXPECT_EQ(AndroidScreenMetrics::stableInsets(testRunner), std::nullopt);
  EXPECT_EQ(calls(), "");
}

}  // namespace
}  // namespace quarnel::platform
