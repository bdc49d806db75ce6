/*
 * Checks a ledger that keeps one file per marker in a folder under the data home and lists markers
 * by prefix with that prefix cut off, and the separate rule that sorts recorded ids into stale
 * ones and ones to shut down.
 */
#include "app/platform/boot_ledger.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temporary_home.hpp"

namespace quarnel::platform {
namespace {

namespace fs = std::filesystem;

TEST(BootLedger, KeepsMarkersAsFilesAndListsThemByPrefix) {
  testing::TemporaryHome home;
  EXPECT_TRUE(BootLedger::entries("avd-").empty());  // no folder yet
  BootLedger::record("avd-Pixel_7");
  BootLedger::record("sim-1111-2222");
  // Recording a marker twice leaves one file, so the folder count below is 2.
  BootLedger::record("avd-Pixel_7");
  EXPECT_EQ(BootLedger::folder(), (home.dataHome() / "Quarnel" / "BootLedger").string());
  EXPECT_EQ(std::distance(fs::directory_iterator(BootLedger::folder()), fs::directory_iterator()), 2);
  EXPECT_EQ(BootLedger::entries("avd-"), std::vector<std::string>{"Pixel_7"});
  BootLedger::remove("avd-Pixel_7");
  BootLedger::remove("avd-never-recorded");
  EXPECT_TRUE(BootLedger::entries("avd-").empty());
  EXPECT_EQ(BootLedger::entries("sim-"), std::vector<std::string>{"1111-2222"});
}

TEST(BootLedger, PartitionsRecordedIds) {
  // Only "gone" is missing from the second list, so it is stale; "held" and "kept" are spared by
  // the last two arguments.
  auto partition = BootLedger::partitionMarkers({"gone", "held", "kept", "orphan"}, {"held", "kept", "orphan"},
                                                {"held"}, std::string("kept"));
  EXPECT_EQ(partition.stale, std::vector<std::string>{"gone"});
  EXPECT_EQ(partition.toShutDown, std::vector<std::string>{"orphan"});
  // With an empty second list even "a", which the third list names, is stale.
  auto nothingRuns = BootLedger::partitionMarkers({"a", "b"}, {}, {"a"}, std::nullopt);
  EXPECT_EQ(nothingRuns.stale, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(nothingRuns.toShutDown.empty());
}

}  // namespace
}  // namespace quarnel::platform
