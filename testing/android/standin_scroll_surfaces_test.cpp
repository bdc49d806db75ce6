// Lists of the stand-in device scroll by the swipe's length, stop at their ends and clip their
// rows; two surfaces of one screen scroll apart.
#include "testing/android/standin_scroll_surfaces.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/platform/process_runner.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/standin_device.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::testing::android {
namespace {

using nlohmann::json;
const platform::ProcessRunner runner;

std::vector<std::string> numbered(const std::string& stem, int count) {
  std::vector<std::string> rows;
  for (int i = 1; i <= count; ++i) rows.push_back(stem + " " + std::to_string(i));
  return rows;
}

// A 60-row list under a title bar, and beside it on a second screen two columns.
json scenario() {
  auto list = scrollingListSurface("rows", numbered("Row", 60), {0, 200, 1080, 2000}, 200);
  json listElements = list["elements"];
  listElements.push_back({{"id", "title"}, {"text", "Settings"}, {"rect", {0, 0, 1080, 200}}});
  auto left = scrollingListSurface("left", numbered("Left", 20), {0, 200, 540, 1000}, 200);
  auto right = scrollingListSurface("right", numbered("Right", 20), {540, 200, 540, 1000}, 200);
  json columns = left["elements"];
  for (const auto& e : right["elements"]) columns.push_back(e);
  return {{"width", 1080},
          {"height", 2400},
          {"start", "list"},
          {"screens",
           {{"list", {{"elements", listElements}, {"scrollSurfaces", {{"rows", list["surface"]}}}}},
            {"columns",
             {{"elements", columns}, {"scrollSurfaces", {{"left", left["surface"]}, {"right", right["surface"]}}}}}}}};
}

struct ScrollSurfaces : ::testing::Test {
  TemporaryHome home;
  AndroidStandIn android;
  std::string serial;
  void SetUp() override {
    auto avd = AndroidStandIn::uniqueAVDName("Pixel");
    android.defineAVD(avd, {{"scenario", android.writeScenario("list.json", scenario())}});
    serial = android.addRunningDevice(avd);
  }
  // Through the stand-in adb, as the engine's injector sends it.
  void shell(const std::string& line) {
    auto result = runner.runCommand("adb", {"-s", serial, "shell", line});
    ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  }
  std::vector<std::string> drawn() {
    StateLock lock;
    std::vector<std::string> texts;
    for (const auto& element : takeScreencap(serial).elements) texts.push_back(element.text);
    return texts;
  }
  std::string firstRow() { return drawn().front(); }
};

TEST_F(ScrollSurfaces, ASwipeMovesTheListByItsLengthWithinItsEnds) {
  EXPECT_EQ(drawn().size(), 11u);  // ten whole rows and the title
  EXPECT_EQ(firstRow(), "Row 1");
  shell("input swipe 540 1800 540 1400 300");  // 400 pixels: two rows
  EXPECT_EQ(firstRow(), "Row 3");
  shell("input swipe 540 1900 540 1800 300");  // half a row: row 3 is cut, so row 4 shows first
  EXPECT_EQ(firstRow(), "Row 4");
  shell("input swipe 540 400 540 2000");  // back past the top
  EXPECT_EQ(firstRow(), "Row 1");
  for (int i = 0; i < 10; ++i) shell("input swipe 540 2100 540 300 200");
  auto end = drawn();
  EXPECT_EQ(end[end.size() - 2], "Row 60");  // the last row sits at the bottom, no further
  EXPECT_EQ(end.front(), "Row 51");
  shell("input swipe 540 100 540 1000 200");  // a swipe on the title moves nothing
  EXPECT_EQ(drawn().front(), "Row 51");
}

TEST_F(ScrollSurfaces, ATapReachesTheRowDrawnThereNotOneScrolledAway) {
  json withTaps = scenario();
  for (auto& row : withTaps["screens"]["list"]["elements"]) {
    if (row.value("surface", std::string()) == "rows") row["tap"] = {{"goTo", "columns"}};
  }
  withTaps["screens"]["list"]["elements"].back()["rect"] = {0, 0, 300, 200};  // a short title, left
  auto avd = AndroidStandIn::uniqueAVDName("Pixel");
  android.defineAVD(avd, {{"scenario", android.writeScenario("taps.json", withTaps)}});
  serial = android.addRunningDevice(avd);
  shell("input swipe 540 1800 540 1400 300");  // row 2 now lies above the list, beside the title
  shell("input tap 540 100");
  EXPECT_EQ(drawn().front(), "Row 3");  // still the list: the hidden row took no tap
  shell("input tap 540 300");
  EXPECT_EQ(drawn().front(), "Left 1");
}

TEST_F(ScrollSurfaces, TwoColumnsScrollApart) {
  {
    StateLock lock;
    auto device = readJsonFile(deviceRecordPath(serial));
    device["screen"] = "columns";
    writeJsonFile(deviceRecordPath(serial), device);
  }
  shell("input swipe 800 1000 800 400 300");  // the right column, three rows
  auto texts = drawn();
  EXPECT_EQ(texts.front(), "Left 1");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Right 4"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Right 3"), texts.end());
}

}  // namespace
}  // namespace quarnel::testing::android
