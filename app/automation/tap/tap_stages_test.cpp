// The automatic region of interest and the AI tile identification over small made-up grids,
// with answers from the loopback inference backend.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>

#include "app/automation/tap/tap_road.hpp"
#include "app/automation/tap/tap_triangulation.hpp"
#include "app/automation/testing/automation_rig.hpp"

namespace quarnel::automation {
namespace {

using testing::InferenceBackend;

// x and y place the top left corner of a box 0.02 wide and 0.01 high, so the centre lies at (x +
// 0.01, y + 0.005). The tile carries no OCR text, so nothing here can be matched by label.
vision::GridTile tileAt(std::int64_t id, double x, double y) {
  vision::GridTile tile;
  tile.id = id;
  tile.image = vision::Image::fromPixels(cv::Mat(12, 12, CV_8UC4, cv::Scalar(40, 120, 200, 255)));
  tile.contour.boundingBox = {x, y, 0.02, 0.01};
  return tile;
}

// The engine is built from ai's client and tracker and from world, so it is declared after both
// and destroyed before them. gtest makes a fresh fixture for each test, but the cases looped over
// inside one test share the engine and its status.
struct Stages : ::testing::Test {
  inference::test::InferenceFixture ai;
  rig::EngineWorld world;
  std::unique_ptr<AutomationCommandCenter> engine;
  ImagePtr portrait = rig::sharedImage(inference::test::InferenceFixture::screenshot(100, 200));

  Stages() {
    ai.tracker->setMainExecutor(world.main);
    engine = world.make(ai.client, ai.tracker);
    engine->setEventInjector(std::make_shared<rig::StubInjector>());
  }
  // Puts a grid straight into the analysis state, with no capture or detection. The black picture
  // does not show the tiles; it only gives the map an image.
  void grid(std::vector<vision::GridTile> tiles) {
    auto image = rig::sharedImage(vision::Image::fromPixels(cv::Mat(20, 20, CV_8UC4, cv::Scalar(0, 0, 0, 255))));
    engine->update(&ScreenAnalysis::lastVisionMap,
                   TileMap{image, std::make_shared<const std::vector<vision::GridTile>>(std::move(tiles))});
  }
  // Reads through lastVisionMap unchecked, so grid() has to run first.
  std::size_t tiles() const { return engine->analysis().lastVisionMap->tiles->size(); }
  // Counts over the whole life of the fixture, so a caller wanting one step's requests subtracts
  // an earlier count. The quotes in the search keep a longer name that merely contains this one
  // from counting.
  std::size_t calls(const std::string& promptType) const {
    std::size_t count = 0;
    for (const auto& request : ai.stand.functionRequests())
      if (request.body.find("\"" + promptType + "\"") != std::string::npos) ++count;
    return count;
  }
};

// Tiles spread evenly down the screen, centres at (i + 0.5) / n.
std::vector<vision::GridTile> column(int n) {
  std::vector<vision::GridTile> out;
  // Half the box height, 0.005, is taken off to turn the wanted centre into a top edge. With n =
  // 40 the centres run 0.0125, 0.0375 and so on to 0.9875; those from 0.0875 (id 4) to 0.9125 (id
  // 37) lie within 0.075 to 0.925, which makes 34.
  for (int i = 0; i < n; ++i) out.push_back(tileAt(i + 1, 0.5, (i + 0.5) / n - 0.005));
  return out;
}

// The request count tells where a case stopped: the first two are turned away before the AI is
// asked, the last two only after it answered. Fifteen tiles are not more than
// kAutoRegionMinimumTiles, and a confidence of 0.7 is still enough.
TEST_F(Stages, TheRegionOfInterestNarrowsOnlyACrowdedGridOnAConfidentAnswerThatLeavesEnoughTiles) {
  struct Case {
    const char* name;
    std::vector<vision::GridTile> tiles;
    core::RegionOfInterest region;
    std::string answer;
    std::size_t requests, kept;
  } cases[] = {
      {"exactly fifteen tiles", column(15), core::RegionOfInterest::all, R"({"roi":"content","confidence":0.9})", 0, 15},
      {"a narrow step region", column(40), core::RegionOfInterest::top20, R"({"roi":"content","confidence":0.9})", 0, 40},
      // The content band padded by 0.05 of the taller side: centres from 0.075 to 0.925.
      {"content at 0.7", column(40), core::RegionOfInterest::all, R"({"roi":"content","confidence":0.7})", 1, 34},
      {"content at 0.69", column(40), core::RegionOfInterest::all, R"({"roi":"content","confidence":0.69})", 1, 40},
      {"a region outside the step's", column(40), core::RegionOfInterest::content, R"({"roi":"top20","confidence":0.9})",
       1, 40},
  };
  for (auto& c : cases) {
    ai.stand.script("regionOfInterestSelection", {InferenceBackend::answer(c.answer)});
    const auto before = calls("regionOfInterestSelection");
    // Laid afresh for each case, since an accepted answer replaces the grid with a narrower one.
    grid(c.tiles);
    world.onEngine([&] {
      engine->tap().applyAutoRegionOfInterest("Save", c.region, portrait);
      return 0;
    });
    EXPECT_EQ(calls("regionOfInterestSelection") - before, c.requests) << c.name;
    EXPECT_EQ(tiles(), c.kept) << c.name;
  }
  // Read after two refused answers, so it also shows that they leave the focus set by the accepted
  // one: 0.125 - 0.05 = 0.075.
  EXPECT_NEAR(engine->status().currentFocusROI->y, 0.075, 1e-12);
}

TEST_F(Stages, TooFewTilesInTheAnsweredRegionLeaveTheGridAsItWas) {
  // 33 tiles in the status bar, 7 in the content band: the minimum of 40 tiles is 8.
  std::vector<vision::GridTile> tiles;
  // Centres at y = 0.015, above the padded content band that begins at 0.075.
  for (int i = 0; i < 33; ++i) tiles.push_back(tileAt(i + 1, i * 0.03, 0.01));
  for (int i = 0; i < 7; ++i) tiles.push_back(tileAt(34 + i, 0.1 * i, 0.5));
  // The confidence is well over 0.7, so only the number of tiles left, 7 against 8, can refuse
  // this answer.
  ai.stand.script("regionOfInterestSelection", {InferenceBackend::answer(R"({"roi":"content","confidence":0.95})")});
  // Passed as a copy, so the local list still holds the full count to compare with below.
  grid(tiles);
  world.onEngine([&] {
    engine->tap().applyAutoRegionOfInterest("Save", core::RegionOfInterest::all, portrait);
    return 0;
  });
  EXPECT_EQ(tiles.size(), this->tiles());
  EXPECT_FALSE(engine->status().currentFocusROI);
}

TEST_F(Stages, AnswersNamingNoCandidateAreReportedAndEndWithoutATapWhenThereIsNoFallback) {
  const std::vector<vision::GridTile> candidates{tileAt(1, 0.1, 0.1), tileAt(2, 0.5, 0.5)};
  grid(candidates);
  // A copy of the map, so the candidates handed in do not depend on later updates of the analysis
  // state.
  const TileMap map = *engine->analysis().lastVisionMap;
  struct Case {
    const char* name;
    std::string answer;
    std::string analysis;
    // The case expecting no reason runs first, while the engine has none from an earlier case.
    std::optional<std::string> reason;
  } cases[] = {
      {"hallucinated", R"({"description":"x","tileIds":[9,12]})",
       "[BEDROCK] wide hallucinated id(s) [9, 12] outside candidate set [1, 2]", std::nullopt},
      {"abstained", R"({"description":"x","tileIds":[],"userFacingReason":"There is no Save button."})",
       "[BEDROCK] wide pass abstained (no unique winner) among candidate set [1, 2]", "There is no Save button."},
  };
  for (const auto& c : cases) {
    ai.stand.script("itemIdentification", {InferenceBackend::answer(c.answer)});
    // The empty triangulation outcome brings no consensus to fall back on, so an answer without a
    // usable id has to end in false.
    const bool tapped =
        world.onEngine([&] { return engine->tap().identifyAndTapTile({}, map, "Save", 1, false, nullptr); });
    EXPECT_FALSE(tapped) << c.name;
    EXPECT_EQ(engine->status().lastAnalysisResult, c.analysis) << c.name;
    EXPECT_EQ(engine->status().pendingStepFailureReason, c.reason) << c.name;
  }
}

// The shares are 0.0625 / 0.125 = 50% for the first region and 0.06 / 0.125 = 48% for the second.
// The first region's numbers are exact binary fractions, so rounding does not disturb the boundary
// case.
TEST_F(Stages, TheSegmentationGridKeepsRegionsLyingAtLeastHalfInTheStepsBand) {
  const auto png = *vision::ImageUtils::pngData(*portrait);
  // The content band starts at 0.125: the first region has half its height in it, the second less.
  const std::vector<vision::ColorRegion> regions{{"#FF0000", {0, 0.0625, 0.25, 0.125}, 100, {}},
                                                 {"#00FF00", {0.5, 0.06, 0.25, 0.125}, 100, {}}};
  // Looks tiles up by their top edge, not by id or order; the tolerance is far below the 0.0025
  // between the two regions.
  const auto hasBoxAt = [](const TileMap& map, double y) {
    for (const auto& tile : *map.tiles)
      if (std::abs(tile.contour.boundingBox.y - y) < 1e-9) return true;
    return false;
  };
  const auto content = engine->buildSegmentationGrid(png, regions, {}, core::RegionOfInterest::content);
  ASSERT_TRUE(content && content->tiles);
  EXPECT_TRUE(hasBoxAt(*content, 0.0625));
  EXPECT_FALSE(hasBoxAt(*content, 0.06));
  // The same regions without a band: the 48% one is back, so it was the band that dropped it.
  const auto all = engine->buildSegmentationGrid(png, regions, {}, core::RegionOfInterest::all);
  ASSERT_TRUE(all && all->tiles);
  EXPECT_TRUE(hasBoxAt(*all, 0.06));
  // Bytes that do not decode as a picture give no grid instead of an exception.
  EXPECT_FALSE(engine->buildSegmentationGrid("not an image", regions, {}, core::RegionOfInterest::all));
}

}  // namespace
}  // namespace quarnel::automation
