// Where a tap lands inside a tile, and the numbers a narrowed set of tiles is shown with.
#include "app/automation/tap/tap_refinement.hpp"

#include <limits>
#include <set>

#include <gtest/gtest.h>

namespace quarnel::automation {
namespace {

vision::GridTile refinementTile(std::int64_t id, base::NormalizedRect box, std::optional<std::int64_t> parent = {}) {
  vision::GridTile tile;
  tile.id = id;
  tile.parentTileID = parent;
  tile.contour.boundingBox = box;
  return tile;
}

TEST(NearestPoint, SnapsOnlyToAUniqueNearPoint) {
  const base::NormalizedRect tile{0, 0, 0.4, 0.2};  // radius 0.1
  using Kind = NearestPoint::Kind;
  struct Case {
    const char* name;
    std::vector<base::NormalizedPoint> points;
    Kind kind;
    std::size_t index;
  } cases[] = {
      {"none", {}, Kind::noPoints, 0},
      {"the nearer of two within the radius", {{0.3, 0.1}, {0.12, 0.1}}, Kind::within, 1},
      {"the only one, too far", {{0.3, 0.1}}, Kind::tooFar, 0},
      {"two at the same distance", {{0.05, 0.1}, {0.15, 0.1}}, Kind::tie, 0},
  };
  for (const auto& c : cases) {
    const auto found = nearestPoint(c.points, {0.1, 0.1}, tile);
    EXPECT_EQ(found.kind, c.kind) << c.name;
    if (c.kind == Kind::within || c.kind == Kind::tooFar) {
      EXPECT_EQ(found.index, c.index) << c.name;
    }
  }
}

TEST(BestColorRegion, TakesARegionCoveringAtLeastThreeTenthsAndNoMoreThanThreeTimesTheTile) {
  const base::NormalizedRect tile{0, 0, 0.1, 0.1};
  struct Case {
    const char* name;
    base::NormalizedRect region;
    bool taken;
  } cases[] = {
      {"31 % of the tile", {0, 0, 0.031, 0.1}, true},
      {"29 % of the tile", {0, 0, 0.029, 0.1}, false},
      {"covers it but is more than three times its area", {0, 0, 0.2, 0.2}, false},
      {"elsewhere", {0.5, 0.5, 0.1, 0.1}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bestColorRegion({vision::ColorRegion{"#FF0000", c.region, 10, {}}}, tile).first.has_value(), c.taken)
        << c.name;
  }
}

TEST(OcrSubstringRect, GivesTheQuotedTargetsSpanOnlyInsideALongerLine) {
  auto tile = refinementTile(1, {0.1, 0.1, 0.4, 0.05});
  tile.contour.ocrResult = vision::OCRResult{{0.1, 0.1, 0.4, 0.05}, "Forgot Password?", {}};
  const auto span = ocrSubstringRect(tile, "tap 'password'");
  ASSERT_TRUE(span);
  EXPECT_GT(span->minX(), 0.1);
  EXPECT_LE(span->maxX(), 0.5 + 1e-9);
  EXPECT_FALSE(ocrSubstringRect(tile, "tap 'forgot password?'"));  // the whole line: tapped as a whole
  EXPECT_FALSE(ocrSubstringRect(tile, "tap password"));            // nothing quoted
}

TEST(OcrSubstringRect, ComparesLettersBeyondAsciiInEitherCase) {
  auto tile = refinementTile(1, {0.1, 0.1, 0.4, 0.05});
  tile.contour.ocrResult = vision::OCRResult{{0.1, 0.1, 0.4, 0.05}, "ÜBER UNS und Kontakt", {}};
  const auto span = ocrSubstringRect(tile, "tap 'über uns'");
  ASSERT_TRUE(span);
  EXPECT_DOUBLE_EQ(span->minX(), 0.1);
  EXPECT_LT(span->maxX(), 0.5);
  EXPECT_FALSE(ocrSubstringRect(tile, "tap 'über uns und kontakt'"));  // the whole line, in another case
}

TEST(NarrowedTiles, KeepTheirOneLevelDownNumbersUnlessTwoTilesWouldShareOne) {
  // Tile 3 split in two; tile 7 kept: it comes back as 70 under its old number.
  auto narrowed = numberNarrowedTiles({refinementTile(30, {0, 0, .1, .1}, 3), refinementTile(31, {.1, 0, .1, .1}, 3)},
                                      {refinementTile(7, {0, .5, .2, .1})});
  ASSERT_EQ(narrowed.size(), 3u);
  EXPECT_EQ(narrowed[2].id, 70);
  EXPECT_EQ(narrowed[2].parentTileID, 7);
  EXPECT_EQ(narrowed[2].recursionDepth, 1);

  // Tile 3 split into twelve (30 … 41) and tile 4 kept (40): 40 would name two tiles.
  std::vector<vision::GridTile> subRegions;
  for (int k = 0; k < 12; ++k) subRegions.push_back(refinementTile(30 + k, {0.05 * k, 0, 0.05, 0.05}, 3));
  narrowed = numberNarrowedTiles(subRegions, {refinementTile(4, {0, 0.5, 0.2, 0.1})});
  ASSERT_EQ(narrowed.size(), 13u);
  std::set<std::int64_t> ids;
  for (const auto& tile : narrowed) ids.insert(tile.id);
  EXPECT_EQ(ids.size(), 13u);
  EXPECT_EQ(narrowed.back().parentTileID, 4);  // what a tile is does not change with its number
  EXPECT_EQ(narrowed.front().parentTileID, 3);
}

TEST(FiniteOffset, DropsAPointThatIsNoNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(finiteOffset(base::NormalizedPoint{nan, 0.5}));
  EXPECT_FALSE(finiteOffset(base::NormalizedPoint{0.5, std::numeric_limits<double>::infinity()}));
  EXPECT_TRUE(finiteOffset(base::NormalizedPoint{1.4, -0.2}));  // out of range is clamped where it is used
}

}  // namespace
}  // namespace quarnel::automation
