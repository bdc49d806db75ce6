#include "app/platform/avd_config.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::platform {
namespace {

namespace fs = std::filesystem;

struct AVDConfigTest : ::testing::Test {
  testing::TemporaryHome home;
  void SetUp() override { unsetenv("ANDROID_AVD_HOME"); }
  fs::path write(const std::string& name, const std::string& text) {
    auto folder = home.home() / ".android/avd" / (name + ".avd");
    fs::create_directories(folder);
    std::ofstream(folder / "config.ini", std::ios::binary) << text;
    return folder / "config.ini";
  }
};

TEST_F(AVDConfigTest, DisablesSkinsAndTurnsTheFrameOff) {
  auto path = write("Pixel", "hw.lcd.width=1080\n  skin.name=pixel_7\nshowDeviceFrame=yes\n");
  EXPECT_TRUE(AVDConfig::ensureDeviceFrameHidden("Pixel"));
  EXPECT_EQ(base::readFile(path), "hw.lcd.width=1080\n# quarnel-disabled:   skin.name=pixel_7\nshowDeviceFrame=no\n");
}

TEST_F(AVDConfigTest, AddsTheFrameLineKeepingTheFinalLineFeed) {
  auto withFeed = write("A", "hw.ramSize=2048\n");
  auto withoutFeed = write("B", "hw.ramSize=2048");
  EXPECT_TRUE(AVDConfig::ensureDeviceFrameHidden("A"));
  EXPECT_TRUE(AVDConfig::ensureDeviceFrameHidden("B"));
  EXPECT_EQ(base::readFile(withFeed), "hw.ramSize=2048\nshowDeviceFrame=no\n");
  EXPECT_EQ(base::readFile(withoutFeed), "hw.ramSize=2048\nshowDeviceFrame=no");
}

TEST_F(AVDConfigTest, LeavesAHiddenFrameUnwrittenAndAMissingAVDFalse) {
  auto path = write("Done", "showDeviceFrame=no\n");
  fs::last_write_time(path, fs::file_time_type{});
  EXPECT_TRUE(AVDConfig::ensureDeviceFrameHidden("Done"));
  EXPECT_EQ(fs::last_write_time(path), fs::file_time_type{});
  EXPECT_FALSE(AVDConfig::ensureDeviceFrameHidden("Missing"));
  write("Binary", std::string("skin.name=\xff\xfe\n"));
  EXPECT_FALSE(AVDConfig::ensureDeviceFrameHidden("Binary"));
}

TEST_F(AVDConfigTest, AnEmptyAVDHomeVariableMeansTheDefaultFolder) {
  setenv("ANDROID_AVD_HOME", "", 1);
  EXPECT_EQ(AVDConfig::avdHome(), (home.home() / ".android/avd").string());
  setenv("ANDROID_AVD_HOME", "/elsewhere/avd", 1);
  EXPECT_EQ(AVDConfig::avdHome(), "/elsewhere/avd");
  unsetenv("ANDROID_AVD_HOME");
}

}  // namespace
}  // namespace quarnel::platform
