#include "app/vision/recursive_segmentation.hpp"

#include <gtest/gtest.h>

#include "app/vision/contour_utils.hpp"

namespace quarnel::vision {
namespace {

Contour element(NormalizedRect box, const char* text = nullptr, bool raw = true) {
  Contour c;
  c.boundingBox = box;
  if (raw) c.rawValue = std::make_shared<PlatformContour>();
  if (text) c.ocrResult = OCRResult{box, text, {}};
  return c;
}

GridTile tileOf(std::int64_t id, Contour contour, std::int64_t merged = 1, std::int64_t depth = 0) {
  GridTile t;
  t.id = id;
  t.contour = std::move(contour);
  t.mergedContourCount = merged;
  t.recursionDepth = depth;
  t.localBoundingBox = t.contour.boundingBox;
  t.image = Image::fromPixels(cv::Mat(100, 200, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
  return t;
}

TEST(RecursiveSegmentationDecision, FollowsDepthMergesContainmentAndShortLabels) {
  GridTile deep = tileOf(1, element({0, 0, 0.5, 0.5}), 3, 3);
  EXPECT_FALSE(RecursiveSegmentationService::shouldRecurse(deep, {deep}));
  GridTile override = tileOf(1, element({0, 0, 0.5, 0.5}), 3);
  override.isFromTriangulationOverride = true;
  EXPECT_FALSE(RecursiveSegmentationService::shouldRecurse(override, {override}));

  GridTile inner = tileOf(2, element({0.1, 0.1, 0.1, 0.1}));
  GridTile longWords = tileOf(1, element({0, 0, 0.5, 0.5}, "Notification Settings"), 5);
  EXPECT_FALSE(RecursiveSegmentationService::shouldRecurse(longWords, {longWords, inner}));
  GridTile shortWords = tileOf(1, element({0, 0, 0.5, 0.5}, "Buy now"), 5);
  EXPECT_TRUE(RecursiveSegmentationService::shouldRecurse(shortWords, {shortWords, inner}));

  std::vector<GridTile> grid{tileOf(1, element({0, 0, 1, 1}))};
  for (int i = 0; i < 35; ++i) grid.push_back(tileOf(10 + i, element({0.01 * i, 0.1, 0.005, 0.005})));
  EXPECT_FALSE(RecursiveSegmentationService::shouldRecurse(grid[0], grid));
  grid.pop_back();
  EXPECT_TRUE(RecursiveSegmentationService::shouldRecurse(grid[0], grid));

  struct Case { const char* text; bool want; };
  // "Cafe\u0301s" is six code points but five characters: the accent combines with its letter.
  for (const auto& [text, want] : std::vector<Case>{{"Go", false},
                                                    {"Buy it now", true},
                                                    {"Buy things", false},
                                                    {"Cafe\u0301s open", true},
                                                    {"Cafe\u0301st open", false}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RecursiveSegmentationService::isShortMultiWordLabel(tileOf(1, element({0, 0, 1, 1}, text))), want);
  }
}

TEST(RecursiveSegmentationSplit, NumbersChildrenFromTheParent) {
  RecursiveSegmentationService service;
  Contour icon = element({0.1, 0.1, 0.1, 0.1}), label = element({0.25, 0.1, 0.2, 0.1}, "Save", false);
  Contour row = ContourUtils::merge(label, icon);
  row.boundingBox = {0.1, 0.1, 0.4, 0.1};
  GridTile parent = tileOf(7, row, 2);
  auto children = service.refineTile(parent, {parent}, std::nullopt);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].id, 70);
  EXPECT_EQ(children[1].id, 71);
  EXPECT_EQ(children[0].parentTileID, 7);
  EXPECT_EQ(children[0].recursionDepth, 1);
  // Without a screenshot the child is cut from the parent's image: a quarter of its width.
  EXPECT_EQ(children[0].image.pixelWidth(), 50);

  GridTile child = children[1];
  child.contour.sourceContours = std::vector<Contour>{element({0.3, 0.1, 0.05, 0.1}), element({0.36, 0.1, 0.05, 0.1})};
  auto grandchildren = service.refineTile(child, {}, std::nullopt);
  ASSERT_EQ(grandchildren.size(), 2u);
  EXPECT_EQ(grandchildren[0].id, 710);
  EXPECT_EQ(grandchildren[1].parentTileID, 71);
  EXPECT_EQ(grandchildren[1].recursionDepth, 2);

  // One child covering 96% of the tile is nothing new.
  Contour big = element({0, 0, 0.98, 0.98});
  Contour wrapper = element({0, 0, 1, 1});
  wrapper.sourceContours = std::vector<Contour>{big};
  EXPECT_TRUE(service.refineTile(tileOf(3, wrapper), {}, std::nullopt).empty());
  EXPECT_TRUE(service.refineTile(tileOf(3, element({0, 0, 1, 1})), {}, std::nullopt).empty());
}

TEST(RecursiveSegmentationDeduplicate, KeepsOneOfNearlyEqualTiles) {
  RecursiveSegmentationService service;
  GridTile large = tileOf(1, element({0, 0, 0.5, 0.2}));        // area 0.10
  GridTile small = tileOf(2, element({0, 0, 0.2, 0.2}));        // area 0.04
  EXPECT_EQ(service.deduplicateTiles({large, small}).size(), 2u);
  GridTile near = tileOf(3, element({0, 0, 0.45, 0.2}, "OK"));  // area 0.09, inside the large one
  auto kept = service.deduplicateTiles({large, near});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].id, 3);
  GridTile nearNoText = tileOf(4, element({0, 0, 0.45, 0.2}));
  EXPECT_EQ(service.deduplicateTiles({nearNoText, large})[0].id, 1);
}

}  // namespace
}  // namespace quarnel::vision
