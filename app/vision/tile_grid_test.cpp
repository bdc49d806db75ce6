/*
 * Builds tile grids from ready-made tiles and from screenshots, then checks their sizes and
 * samples single pixels against a layout worked out by hand. Small helpers make solid tiles and
 * read pixels back in B, G, R, A order. The expected numbers follow from the card margins, badge
 * sizes and gaps of the drawing code, so a change to those has to be carried over here. The last
 * test feeds one screen in both as pixels and as PNG bytes and wants identical grids, which needs
 * the remembered images pushed out between encoding and decoding.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/vision/image_utils.hpp"

namespace quarnel::vision {
namespace {

// One point per pixel keeps the golden pixels readable.
constexpr double kScale = 1.0;

// The default colour equals kGreen, so a sample that falls inside the image can be compared with
// it exactly.
Image solidTile(int w, int h, cv::Vec4b bgra = {40, 160, 20, 255}) { return Image::fromPixels(cv::Mat(h, w, CV_8UC4, cv::Scalar(bgra[0], bgra[1], bgra[2], bgra[3]))); }

// Leaving `keywords` out gives no value, which differs from an empty string: a value, even an
// empty one, widens the card to at least 100 points.
GridTile tile(std::int64_t id, Image image, std::int64_t merged = 1, std::optional<std::string> keywords = {}) {
  GridTile t;
  t.id = id;
  t.image = std::move(image);
  t.mergedContourCount = merged;
  t.contour.keywords = std::move(keywords);
  return t;
}

// Takes x before y, while OpenCV's accessor wants the row first. The pixels must be 8-bit with
// four channels and the point inside the bitmap, which release builds of OpenCV do not check.
cv::Vec4b at(const Image& image, int x, int y) { return image.pixels.at<cv::Vec4b>(y, x); }
const cv::Vec4b kWhite{255, 255, 255, 255}, kYellow{0, 255, 255, 255}, kRed{0, 0, 255, 255}, kGreen{40, 160, 20, 255};

// The card is 60 + 2 × 5 = 70 wide and 30 + 94 = 124 high; the 94 is added even when there are no
// keywords. The badge is 32 wide and centred, so it starts at (70 − 32) / 2 = 19.
TEST(TileGridCard, PlainCardsKeepRoomForKeywordsBelowTheBadge) {
  auto grid = ImageUtils::makeGridImage({tile(12, solidTile(60, 30))}, 1000, 35, kScale);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->pointWidth, 70);
  EXPECT_EQ(grid->pointHeight, 124);
  // The frame's 2-point line runs 1 point inside the edge, so it covers pixel columns 0 and 1
  // fully and column 1 is pure red.
  EXPECT_EQ(at(*grid, 1, 60), kRed);        // frame
  EXPECT_EQ(at(*grid, 20, 6), kYellow);      // number badge from x = 19
  EXPECT_EQ(at(*grid, 18, 6), kWhite);
  EXPECT_EQ(at(*grid, 5, 35), kGreen);       // image at (5, 35)
  // The image's last pixel: 5 + 60 − 1 across and 35 + 30 − 1 down.
  EXPECT_EQ(at(*grid, 64, 64), kGreen);
  EXPECT_EQ(at(*grid, 30, 66), kWhite);      // empty space below the image
  EXPECT_EQ(at(*grid, 30, 118), kWhite);
}

// The grid's geometry is in points and its bitmap has the screen's pixels a point, truncated.
TEST(TileGridCard, TheBitmapHasTheBackingScaleFactorsPixelsAPoint) {
  // Two cards of 71 points and a gap of 35 make 177 points at each factor. At 1.25 that is 221.25
  // pixels, cut to 221.
  for (const double factor : {1.0, 1.25, 2.0}) {
    SCOPED_TRACE(factor);
    auto grid = ImageUtils::makeGridImage({tile(12, solidTile(61, 30)), tile(13, solidTile(61, 30))}, 1000, 35, factor);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->pointWidth, 71 + 35 + 71);
    EXPECT_EQ(grid->pointHeight, 124);
    EXPECT_EQ(grid->pixelWidth(), static_cast<int>(177 * factor));
    EXPECT_EQ(grid->pixelHeight(), static_cast<int>(124 * factor));
  }
}

TEST(TileGridCard, ScreenshotCardsAreShorterAndShowKeywordsInAPinkBox) {
  cv::Mat screen(400, 300, CV_8UC4, cv::Scalar(40, 160, 20, 255));
  std::string png;
  {
    std::vector<uchar> bytes;
    cv::imencode(".png", screen, bytes);
    png.assign(bytes.begin(), bytes.end());
  }
  Contour plain;
  plain.boundingBox = {0.5, 0.5, 40.0 / 300, 10.0 / 400};  // 60 × 30 pixels with the growth
  Contour withKeywords = plain;
  withKeywords.keywords = "settings";
  Contour emptyKeywords = plain;
  // Present but empty keywords widen the card to 100 points yet add no box, so its height stays 30
  // + 35 = 65.
  emptyKeywords.keywords = "";
  auto [grid, tiles] = ImageUtils::makeGridImageAsync(png, {plain, withKeywords, emptyKeywords}, 1000, kScale);
  ASSERT_TRUE(grid);
  ASSERT_TRUE(tiles);
  ASSERT_EQ(tiles->size(), 3u);
  EXPECT_EQ((*tiles)[0].image.pointWidth, 60);
  EXPECT_EQ((*tiles)[0].image.pointHeight, 30);
  // Cards 70 × 65, 100 × 114 and 100 × 65 in one row, centred vertically in its 114 points.
  EXPECT_EQ(grid->pointWidth, 70 + 35 + 100 + 35 + 100);
  EXPECT_EQ(grid->pointHeight, 114);
  // Integer division gives 24, while the shorter cards really begin at 24.5. Row 23 is therefore
  // wholly above them, and row 24 + 36 = 60 is well inside the image, which starts at 54.5.
  const int firstTop = (114 - 65) / 2;
  // The shorter cards sit half a point lower than a whole pixel: sample away from their edges.
  EXPECT_EQ(at(*grid, 10, firstTop + 36), kGreen);     // image at (5, 30)
  EXPECT_EQ(at(*grid, 10, firstTop + 28), kWhite);
  EXPECT_EQ(at(*grid, 50, firstTop - 1)[3], 0);         // transparent above a shorter card
  EXPECT_EQ(at(*grid, 70 + 5, 0)[3], 0) << "the gap between cards stays transparent";
  const int second = 70 + 35;
  const cv::Vec4b pink = at(*grid, second + 6, 31);
  EXPECT_EQ(pink[2], 255);
  EXPECT_LT(pink[1], 100);
  // The box takes 44 points from 30 and 5 more follow it, so the image begins at 79. This card
  // fills the row's height and starts on a whole pixel, which lets its very first image pixel be
  // sampled.
  EXPECT_EQ(at(*grid, second + 5, 79), kGreen);          // image below the box at (5, 79)
  const int third = second + 100 + 35;
  EXPECT_EQ(at(*grid, third + 10, firstTop + 36), kGreen);  // no box for empty keywords
}

TEST(TileGridCard, MergedTilesGetAMultiBadgeBesideTheNumber) {
  const double multi = ImageUtils::multiBadgeWidth(true);
  EXPECT_EQ(ImageUtils::multiBadgeWidth(false), 0);
  // The 16 is the gap of 4 and the padding of 12. The rest is the measured width of the text,
  // which depends on the font, so no exact figure is expected.
  EXPECT_GT(multi, 16);
  auto grid = ImageUtils::makeGridImage({tile(3, solidTile(20, 20), 3)}, 1000, 35, kScale);
  ASSERT_TRUE(grid);
  // A 20-point image would need only 30 points, so the minimum for merged tiles decides: the MULTI
  // width, 32 for the number and two margins of 5.
  EXPECT_EQ(grid->pointWidth, multi + 42);
  // At that minimum width this comes to (42 − 32) / 2 = 5, so the yellow badge begins at 5 and the
  // red one at 5 + 32 + 4 = 41.
  const int badgeX = static_cast<int>(std::max(5.0, (grid->pointWidth - (multi + 32)) / 2));
  EXPECT_EQ(at(*grid, badgeX + 2, 6), kYellow);
  const cv::Vec4b multiRed = at(*grid, badgeX + 32 + 4 + 1, 6);
  EXPECT_NEAR(multiRed[2], 0.88 * 255, 1);
  EXPECT_NEAR(multiRed[1], 0.12 * 255, 1);
  EXPECT_NEAR(multiRed[0], 0.14 * 255, 1);
}

// A card joins while row, gap and card come to at most 1000: 835 + 35 + 130 = 1000 stays, 835 + 35
// + 150 = 1020 breaks. The first card of a row is not held to the limit, so one of 1200 makes the
// grid wider than it.
TEST(TileGridRows, BreakWhenTheNextCardWouldPassTheRowWidth) {
  struct Case {
    const char* name;
    std::vector<int> cardWidths;
    double wantWidth, wantHeight;
  };
  for (const auto& [name, widths, wantWidth, wantHeight] : std::vector<Case>{
           {"third card starts a row", {400, 400, 150}, 835, 124 + 35 + 124},
           {"exactly the limit joins", {400, 400, 130}, 1000, 124},
           {"a wide card sits alone", {300, 1200}, 1200, 124 + 35 + 124},
       }) {
    SCOPED_TRACE(name);
    std::vector<GridTile> tiles;
    // The card adds two margins of 5 to its image, so the image is made 10 narrower than the card
    // width in the table.
    for (std::size_t i = 0; i < widths.size(); ++i) tiles.push_back(tile(static_cast<std::int64_t>(i + 1), solidTile(widths[i] - 10, 30)));
    auto grid = ImageUtils::makeGridImage(tiles, 1000, 35, kScale);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->pointWidth, wantWidth);
    EXPECT_EQ(grid->pointHeight, wantHeight);
  }
  EXPECT_FALSE(ImageUtils::makeGridImage({}, 1000, 35, kScale));
}

TEST(TileGridTiles, NumberCropsInOrderAndSkipFailedOnes) {
  cv::Mat screen(200, 100, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  std::vector<uchar> bytes;
  cv::imencode(".png", screen, bytes);
  const std::string png(bytes.begin(), bytes.end());

  Contour edge;
  edge.boundingBox = {0.0, 0.5, 0.2, 0.1};
  // A raw value keeps a contour from counting as OCR only, both by itself and as a source of
  // `merged`.
  edge.rawValue = std::make_shared<PlatformContour>();
  Contour outside;
  // Starts at 1.5 × 100 − 10 = 140 on a screen 100 pixels wide, so nothing is left after clipping.
  // It gets no tile and uses up no id, which is why `text` becomes tile 2.
  outside.boundingBox = {1.5, 0.5, 0.2, 0.1};
  Contour text;
  text.boundingBox = {0.5, 0.1, 0.3, 0.05};
  text.ocrResult = OCRResult{text.boundingBox, "OK", {}};
  Contour merged;
  merged.boundingBox = {0.1, 0.8, 0.5, 0.1};
  merged.sourceContours = std::vector<Contour>{text, edge};

  auto [grid, tiles] = ImageUtils::makeGridImageAsync(png, {edge, outside, text, merged}, 1000, 2.0);
  ASSERT_TRUE(grid);
  ASSERT_TRUE(tiles);
  ASSERT_EQ(tiles->size(), 3u);
  EXPECT_EQ((*tiles)[0].id, 1);
  EXPECT_EQ((*tiles)[1].id, 2);
  EXPECT_EQ((*tiles)[2].id, 3);
  // The crop of a box on the left edge starts at 0 and reaches 20 pixels past its right edge.
  EXPECT_EQ((*tiles)[0].image.pixelWidth(), 20 + 20);
  EXPECT_EQ((*tiles)[0].image.pointWidth, 20);  // half the pixels at a scale factor of 2
  EXPECT_EQ((*tiles)[0].localBoundingBox, edge.boundingBox);
  EXPECT_FALSE((*tiles)[0].isComposedOnlyOfOCRContours);
  EXPECT_TRUE((*tiles)[1].isComposedOnlyOfOCRContours);
  // A contour without source contours counts as its own single source.
  EXPECT_EQ((*tiles)[1].mergedContourCount, 1);
  EXPECT_EQ((*tiles)[2].mergedContourCount, 2);
  EXPECT_FALSE((*tiles)[2].isComposedOnlyOfOCRContours);
  // Building the grid sets neither of these two fields, so they keep a new tile's defaults.
  EXPECT_EQ((*tiles)[2].recursionDepth, 0);
  EXPECT_FALSE((*tiles)[2].parentTileID);

  // Bytes that cannot be decoded, and a list without contours, give neither a grid nor tiles.
  auto undecodable = ImageUtils::makeGridImageAsync("nope", {edge}, 1000, kScale);
  EXPECT_FALSE(undecodable.first);
  EXPECT_FALSE(undecodable.second);
  auto empty = ImageUtils::makeGridImageAsync(png, {}, 1000, kScale);
  EXPECT_FALSE(empty.first);
  EXPECT_FALSE(empty.second);
}

// Size and type are compared first because cv::norm raises an error on matrices that differ in
// them. The infinity norm is the largest difference in any channel, so 0 means equal bit for bit;
// two empty matrices of one type also count as equal.
bool samePixels(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

// The toolkit remembers the images of the last bytes it encoded; these push them out, so that the
// screenshot's PNG is decoded afresh.
void forgetRecentImages() {
  // Each width gives a different image, so four separate encodings are made.
  for (int i = 1; i <= 4; ++i) ImageUtils::pngData(solidTile(i, 1));
}

// Screens in every layout a caller may hold: the PNG keeps an opaque image's colours alone,
// translucent and masked ones with their alpha, grey and BGR ones as they are, and decodes each to
// BGRA at one point per pixel. The grid from the pixels is the one from the PNG, bit for bit.
TEST(TileGridTiles, FromThePixelsAreTheSameAsFromTheirPng) {
  cv::Mat noise(240, 180, CV_8UC4);
  // The upper bound is exclusive, so bytes run from 0 to 255. Alpha is random too, which is why
  // the opaque variant below sets it to 255.
  cv::randu(noise, 0, 256);
  cv::Mat opaque = noise.clone();
  opaque.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 255; });
  cv::Mat grey, bgr, wide(300, 260, CV_8UC4, cv::Scalar(9, 8, 7, 255));
  cv::cvtColor(opaque, grey, cv::COLOR_BGRA2GRAY);
  cv::cvtColor(opaque, bgr, cv::COLOR_BGRA2BGR);
  // The view cut from `wide` holds the same pixels as `opaque`, but its rows lie 260 pixels apart
  // in memory instead of 180, so code that assumes unbroken rows would fail this case.
  opaque.copyTo(wide(cv::Rect(40, 30, 180, 240)));
  Image dense = Image::fromPixels(opaque.clone());
  // 180 × 240 pixels at 60 × 80 points. Tile sizes must come from the scale factor passed in and
  // not from the screen's own point size, or this case would differ from its PNG.
  dense.pointWidth = 60, dense.pointHeight = 80;
  const struct {
    const char* name;
    Image screen;
  } cases[] = {
      {"opaque", Image::fromPixels(opaque)},
      {"translucent, colours under zero alpha too", Image::fromPixels(noise)},
      {"masked to a band", *ImageUtils::highlightRect(Image::fromPixels(opaque), 0, 0.25, 1, 0.5)},
      {"margins cleared", *ImageUtils::clearMargins(Image::fromPixels(opaque), 0.05, 0.05, 0, 0)},
      {"grey", Image::fromPixels(grey)},
      {"BGR", Image::fromPixels(bgr)},
      {"a view into a larger image", Image::fromPixels(wide(cv::Rect(40, 30, 180, 240)))},
      {"three pixels a point", dense},
  };
  // The boxes try different borders of the 180 × 240 screen: `edge` is cut at the left, `inside`
  // touches no side, and `text` would reach row 206 + 24 + 20 = 250 and is cut at 240.
  Contour edge, inside, text;
  edge.boundingBox = {0.0, 0.2, 0.3, 0.1};
  edge.rawValue = std::make_shared<PlatformContour>();
  inside.boundingBox = {0.4, 0.45, 0.5, 0.2};
  inside.keywords = "row";
  text.boundingBox = {0.1, 0.9, 0.6, 0.1};
  text.ocrResult = OCRResult{text.boundingBox, "OK", {}};
  const std::vector<Contour> contours{edge, inside, text};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A deep copy: a plain matrix assignment would share the pixels and hide a change made to
    // them.
    const cv::Mat before = c.screen.pixels.clone();
    const auto png = ImageUtils::pngData(c.screen);
    ASSERT_TRUE(png);
    // Has to come after the encoding and before the grid from the PNG. Otherwise the remembered
    // pixels could answer for the bytes, and the test would compare the screen with itself.
    forgetRecentImages();
    const auto fromPng = ImageUtils::makeGridImageAsync(*png, contours, 1000, kScale);
    const auto fromPixels = ImageUtils::makeGridImageAsync(c.screen, contours, 1000, kScale);
    ASSERT_TRUE(fromPng.first && fromPng.second && fromPixels.first && fromPixels.second);
    EXPECT_TRUE(samePixels(fromPixels.first->pixels, fromPng.first->pixels));
    EXPECT_EQ(fromPixels.first->pointWidth, fromPng.first->pointWidth);
    EXPECT_EQ(fromPixels.first->pointHeight, fromPng.first->pointHeight);
    // Stops the test on a mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(fromPixels.second->size(), fromPng.second->size());
    for (std::size_t i = 0; i < fromPng.second->size(); ++i) {
      const GridTile &a = (*fromPixels.second)[i], &b = (*fromPng.second)[i];
      EXPECT_EQ(a.id, b.id);
      EXPECT_TRUE(samePixels(a.image.pixels, b.image.pixels)) << "tile " << b.id;
      EXPECT_EQ(a.image.pointWidth, b.image.pointWidth);
      EXPECT_EQ(a.image.pointHeight, b.image.pointHeight);
      EXPECT_EQ(a.localBoundingBox, b.localBoundingBox);
      EXPECT_EQ(a.mergedContourCount, b.mergedContourCount);
      EXPECT_EQ(a.isComposedOnlyOfOCRContours, b.isComposedOnlyOfOCRContours);
      EXPECT_EQ(a.contour.keywords, b.contour.keywords);
    }
    EXPECT_TRUE(samePixels(c.screen.pixels, before));  // only read
  }
  // An image without pixels and one with 16-bit channels are both turned down before any tile is
  // cut.
  EXPECT_FALSE(ImageUtils::makeGridImageAsync(Image{}, contours, 1000, kScale).first);
  EXPECT_FALSE(ImageUtils::makeGridImageAsync(Image::fromPixels(cv::Mat(10, 10, CV_16UC4)), contours, 1000, kScale).first);
}

}  // namespace
}  // namespace quarnel::vision
