/*
 * Checks the preset table, its storage and the scroll speed mapping of DelayConfiguration against
 * values written out again here, so a changed number in the code has to be changed in this file
 * too. The fixture gives a test its own folder with a defaults file. Tests build a configuration
 * over that file and then inspect both the fields in memory and the stored text, since some calls
 * change only the former.
 */
#include "app/platform/delay_configuration.hpp"

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "base/files.hpp"

namespace quarnel::platform {
namespace {

namespace fs = std::filesystem;

struct Column {
  DelayPreset preset;
  std::vector<double> pauses;  // in field order
};

// The order must match both the rows of kColumns and the names in the value setters; a swap here
// would compare one pause with another's number.
std::vector<double> pausesOf(const DelayConfiguration& c) {
  return {c.postTapDelay,         c.postGoHomeDelay,     c.postTerminateDelay, c.testStartDelay,
          c.scrollUntilPostScrollDelay, c.scrollRecoveryDelay, c.preGptSubTileDelay, c.postImportDelay};
}

// Rows stand in the order of the DelayPreset enumerators because tests index them by enumerator
// value: 1 is balanced, 2 is fast and 3 is aggressive.
const std::vector<Column> kColumns{
    {DelayPreset::conservative, {2.0, 2.0, 2.0, 1.5, 1.5, 0.6, 0.15, 6.0}},
    {DelayPreset::balanced, {1.5, 1.5, 1.5, 1.0, 1.0, 0.5, 0.1, 5.0}},
    {DelayPreset::fast, {0.6, 1.0, 1.0, 0.5, 0.6, 0.3, 0.08, 5.0}},
    {DelayPreset::aggressive, {0.5, 0.6, 0.6, 0.3, 0.4, 0.2, 0.05, 2.0}},
};

class DelayConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture do not see each other's stored
    // preset. Anything an earlier run left under the same path is removed before the folder is
    // made.
    folder_ = fs::temp_directory_path() / ("delays-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                          "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // Each call builds a new object over the same path, so a check does not read through the object
  // that the configuration holds.
  base::UserDefaults defaults() const { return base::UserDefaults(folder_ / "defaults.json"); }
  fs::path folder_;
};

TEST_F(DelayConfigurationTest, EachPresetSetsItsColumnAndStoresItsRawValue) {
  for (const auto& [preset, pauses] : kColumns) {
    SCOPED_TRACE(std::string(rawValue(preset)));
    DelayConfiguration configuration(defaults());
    configuration.applyPreset(preset);
    // Exact comparison of doubles works because both sides come from the same literals with no
    // arithmetic in between.
    EXPECT_EQ(pausesOf(configuration), pauses);
    EXPECT_EQ(configuration.currentPreset, preset);
    EXPECT_EQ(defaults().string("delayPreset"), std::string(rawValue(preset)));
    EXPECT_DOUBLE_EQ(DelayConfiguration::scrollSpeedDelays(core::ScrollSpeed::normal).dragDelay, 0.015);
  }
}

TEST_F(DelayConfigurationTest, NoStoredPresetKeepsBalancedAndWritesNothing) {
  DelayConfiguration configuration(defaults());
  EXPECT_EQ(configuration.currentPreset, DelayPreset::balanced);
  EXPECT_EQ(pausesOf(configuration), kColumns[1].pauses);
  // Starting up balanced by default must not look like a choice the user made, so the key stays
  // absent.
  EXPECT_FALSE(defaults().contains("delayPreset"));
  EXPECT_EQ(pausesOf(DelayConfiguration{}), kColumns[1].pauses);
}

TEST_F(DelayConfigurationTest, OnlyAnExactRawValueIsApplied) {
  struct Case {
    const char* stored;
    DelayPreset want;
  };
  for (auto [stored, want] : std::vector<Case>{{"Fast", DelayPreset::fast},
                                                {"fast", DelayPreset::balanced},
                                                {"AGGRESSIVE", DelayPreset::balanced},
                                                {"Turbo", DelayPreset::balanced}}) {
    SCOPED_TRACE(stored);
    // The file persists across the loop, and each round overwrites the previous name. The
    // configuration is new each time, so "fast" after "Fast" gives balanced rather than the fast
    // pauses of the round before.
    defaults().setString("delayPreset", stored);
    DelayConfiguration configuration(defaults());
    EXPECT_EQ(configuration.currentPreset, want);
    EXPECT_EQ(pausesOf(configuration), kColumns[static_cast<int>(want)].pauses);
    EXPECT_EQ(defaults().string("delayPreset"), stored);  // left as it was, or written back the same
  }
}

TEST_F(DelayConfigurationTest, ValueFunctionsLeaveThePresetAndTheStoreAlone) {
  DelayConfiguration configuration(defaults());
  configuration.applyAggressiveValues();
  EXPECT_EQ(pausesOf(configuration), kColumns[3].pauses);
  // The pauses are now aggressive while the preset still says balanced: only applyPreset keeps the
  // two in step.
  EXPECT_EQ(configuration.currentPreset, DelayPreset::balanced);
  EXPECT_FALSE(defaults().contains("delayPreset"));
}

TEST(DelayConfigurationSpeeds, MapEverySpeedToItsDragDelay) {
  struct Case {
    core::ScrollSpeed speed;
    double dragDelay;
  };
  for (auto [speed, dragDelay] : std::vector<Case>{{core::ScrollSpeed::auto_, 0.015},
                                                    {core::ScrollSpeed::ultraSlow, 0.03},
                                                    {core::ScrollSpeed::slow, 0.02},
                                                    {core::ScrollSpeed::normal, 0.015},
                                                    {core::ScrollSpeed::fast, 0.01},
                                                    {core::ScrollSpeed::ultraFast, 0.005}}) {
    EXPECT_DOUBLE_EQ(DelayConfiguration::scrollSpeedDelays(speed).dragDelay, dragDelay);
  }
}

TEST(DelayPresetRawValues, RoundTripExactly) {
  for (const auto& column : kColumns) EXPECT_EQ(delayPresetFromRawValue(rawValue(column.preset)), column.preset);
  // The lower-case spelling guards against a match that ignores case.
  EXPECT_EQ(delayPresetFromRawValue("balanced"), std::nullopt);
}

}  // namespace
}  // namespace quarnel::platform
