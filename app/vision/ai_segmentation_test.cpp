/*
 * Checks the segmentation cache against a temporary project folder and the region functions
 * against small painted masks. The cache tests store a record built from a synthetic screen, then
 * alter the record, the key or the folder and look at both the returned value and what remains on
 * disk. The region tests sit right on the thresholds, with one input on each side, so a changed
 * limit or comparison shows up. Bitmaps are BGRA, so the colours passed to OpenCV read blue,
 * green, red.
 */
#include "app/vision/ai_segmentation.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "app/instances/locked_file_storage.hpp"
#include "base/files.hpp"
#include "base/reference_date.hpp"
#include "base/sha256.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::vision {
namespace {

Image screen() {
  cv::Mat pixels(400, 200, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  cv::rectangle(pixels, cv::Rect(20, 40, 160, 60), cv::Scalar(200, 90, 0, 255), cv::FILLED);
  cv::rectangle(pixels, cv::Rect(20, 200, 80, 80), cv::Scalar(0, 0, 0, 255), cv::FILLED);
  return Image::fromPixels(pixels);
}

// The hashes come from the given image, so the record matches that screen until a test changes it.
// The creation time lies 100 seconds after the reference date, which makes the stored number
// exactly 100.
SegmentationResult resultFor(const std::string& key, const Image& image) {
  SegmentationResult r;
  r.segmentationKey = key;
  r.deviceResolution = {1080, 2400};
  r.createdAt = base::dateFromUnixSeconds(base::kReferenceDateUnixSeconds + 100);
  r.regions = {ColorRegion{"#00AAFF", {0.1, 0.1, 0.2, 0.1}, 40, std::nullopt}};
  r.screenshotPHash = PerceptualHashService::pHash64(image);
  r.screenshotColorHash = PerceptualHashService::colorHash(image);
  return r;
}

// Removes as the project file manager does for an ordinary project folder.
class FolderRemover final : public ProjectItemRemover {
 public:
  void removeItem(const std::filesystem::path& item) override {
    // std::filesystem::remove_all reports nothing for a missing path, so the throw is needed to
    // honour the interface and to exercise the catch in invalidateCache.
    if (!std::filesystem::exists(item)) throw base::FileError("No such item: " + item.string());
    std::filesystem::remove_all(item);
  }
};

std::shared_ptr<ProjectItemRemover> folderRemover() { return std::make_shared<FolderRemover>(); }

// Flips the lowest bits, so the result differs from the input in exactly that many places, for
// counts up to 64.
std::uint64_t flipBits(std::uint64_t hash, int bits) {
  for (int i = 0; i < bits; ++i) hash ^= std::uint64_t{1} << i;
  return hash;
}

TEST(SegmentationCache, StoresLoadsAndNamesFoldersByTheKeysStart) {
  testing::TemporaryHome home;
  AISegmentationExtractor extractor(folderRemover());
  EXPECT_FALSE(extractor.loadCachedSegmentation("abc"));  // no project folder yet
  extractor.cacheBaseURL = home.root();
  const std::string key = base::sha256Hex("tap 'Log in'");
  // A SHA-256 hex text has 64 characters, of which the folder name takes half; the shorter key
  // below is used whole.
  EXPECT_EQ(extractor.cacheFolder(key)->filename(), "segmentation_" + key.substr(0, 32));
  EXPECT_EQ(extractor.cacheFolder("0123456789")->filename(), "segmentation_0123456789");
  // A key that could lead out of the project never names a folder, so nothing outside is deleted.
  const auto outside = home.root() / "outside";
  std::filesystem::create_directories(outside / "keep");
  extractor.cacheBaseURL = outside / "project";
  EXPECT_FALSE(extractor.cacheFolder("../keep"));
  // Joined without the check, this would run project/segmentation_x/../../keep and so arrive at
  // outside/keep, the folder created above as a target.
  extractor.invalidateCache("x/../../keep");
  EXPECT_TRUE(std::filesystem::exists(outside / "keep"));
  extractor.cacheBaseURL = home.root();

  const Image image = screen();
  extractor.storeSegmentation(resultFor(key, image), image, image);
  auto json = nlohmann::json::parse(*base::readFile(*extractor.cacheFolder(key) / "regions.json"));
  EXPECT_EQ(json["createdAt"], 100);
  EXPECT_EQ(json["deviceResolution"], nlohmann::json::parse("[1080, 2400]"));
  // An unset label is absent from the record, not null.
  EXPECT_FALSE(json["regions"][0].contains("label"));
  EXPECT_TRUE(std::filesystem::exists(*extractor.cacheFolder(key) / "original.png"));
  auto loaded = extractor.loadCachedSegmentation(key);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->regions, resultFor(key, image).regions);
  EXPECT_EQ(loaded->screenshotPHash, PerceptualHashService::pHash64(image));

  // Cut-off JSON must read as a miss while the file stays; only the explicit invalidation below
  // removes the folder.
  base::writeFileAtomically(*extractor.cacheFolder(key) / "regions.json", "{broken");
  EXPECT_FALSE(extractor.loadCachedSegmentation(key));
  EXPECT_TRUE(std::filesystem::exists(*extractor.cacheFolder(key) / "regions.json"));
  extractor.invalidateCache(key);
  EXPECT_FALSE(std::filesystem::exists(*extractor.cacheFolder(key)));
  extractor.invalidateCache(key);  // nothing left to delete: no error
}

// The record is written the way every shared document is: under "regions.json.lock", through a
// visible "regions.json.tmp.xxxxxxxx" sibling, failing with the shared storage's own kinds.
TEST(SegmentationCache, WritesTheRecordUnderTheSharedLockFileConvention) {
  testing::TemporaryHome home;
  AISegmentationExtractor extractor(folderRemover());
  extractor.cacheBaseURL = home.root();
  const std::string key = base::sha256Hex("scroll until 'Settings'");
  const auto folder = *extractor.cacheFolder(key);
  std::filesystem::create_directories(folder / "regions.json");  // a rename over a folder fails
  const Image image = screen();
  // Caught by hand instead of with EXPECT_THROW, because the kind, path and error number are
  // examined too.
  try {
    extractor.storeSegmentation(resultFor(key, image), image, image);
    FAIL() << "a rename over a folder must fail";
  } catch (const instances::LockedFileStorageError& error) {
    EXPECT_EQ(error.kind(), instances::LockedFileStorageError::Kind::renameFailed);
    EXPECT_EQ(error.path(), (folder / "regions.json").string());
    EXPECT_NE(error.errorNumber(), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "regions.json.lock"));
  // The failed rename must not leave its temporary sibling behind, whereas the lock file is
  // expected to remain.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A mask that came back without a bitmap has no PNG form: it is left out, and the map (with no
// regions) is still stored beside the screenshot.
TEST(SegmentationCache, StoresTheMapWhenTheMaskHasNoBitmap) {
  testing::TemporaryHome home;
  AISegmentationExtractor extractor(folderRemover());
  extractor.cacheBaseURL = home.root();
  const std::string key = base::sha256Hex("tap 'Continue'");
  const Image image = screen();
  SegmentationResult result = resultFor(key, image);
  result.regions.clear();
  // A default Image stands for the missing bitmap. The screenshot must still be written, so one
  // image without a PNG form cannot stop the other or the record.
  extractor.storeSegmentation(result, image, Image{});
  const auto folder = *extractor.cacheFolder(key);
  EXPECT_TRUE(std::filesystem::exists(folder / "original.png"));
  EXPECT_FALSE(std::filesystem::exists(folder / "segmentation_mask.png"));
  auto loaded = extractor.loadCachedSegmentation(key);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->regions.empty());
}

TEST(SegmentationCache, ReusesOnlyWhileTheLiveScreenMatches) {
  testing::TemporaryHome home;
  AISegmentationExtractor extractor(folderRemover());
  extractor.cacheBaseURL = home.root();
  const Image image = screen();
  const std::uint64_t live = *PerceptualHashService::pHash64(image);
  struct Case {
    const char* name;
    std::function<void(SegmentationResult&)> change;
    bool kept;
  };
  // With 64 bits, 9 flipped leave a similarity of 55/64 ≈ 0.859 and 10 leave 54/64 ≈ 0.844, on
  // either side of 0.85. The two colour cases leave the pHash matching, so only the colour check
  // can refuse them.
  for (const auto& [name, change, kept] : std::vector<Case>{
           {"no stored hash", [](SegmentationResult& r) { r.screenshotPHash.reset(); r.screenshotColorHash.reset(); }, true},
           {"9 bits apart", [&](SegmentationResult& r) { r.screenshotPHash = flipBits(live, 9); }, true},
           {"10 bits apart", [&](SegmentationResult& r) { r.screenshotPHash = flipBits(live, 10); }, false},
           {"colour hash without means", [](SegmentationResult& r) { r.screenshotColorHash->dcG.reset(); }, false},
           {"another colour", [](SegmentationResult& r) { r.screenshotColorHash->dcR = 0.0f, r.screenshotColorHash->dcG = 0.0f,
                                                           r.screenshotColorHash->dcB = 0.0f; }, false},
       }) {
    SCOPED_TRACE(name);
    SegmentationResult result = resultFor("key", image);
    change(result);
    extractor.storeSegmentation(result, image, image);
    EXPECT_EQ(extractor.loadValidCachedSegmentation("key", image).has_value(), kept);
    // Looked at after the load, since a refusal must also have deleted the folder. The next case
    // then stores its record under the same key again.
    EXPECT_EQ(std::filesystem::exists(*extractor.cacheFolder("key")), kept);
  }
}

// Starts from opaque black, which counts as background, so only what paint draws can become a
// region.
Image maskWith(std::function<void(cv::Mat&)> paint, int w = 400, int h = 400) {
  cv::Mat pixels(h, w, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  paint(pixels);
  return Image::fromPixels(pixels);
}

TEST(SegmentationMasks, FindFlatColourRegionsOnAQuarterSizeCopy) {
  // The mask is read at quarter size (100 × 100). Each block is drawn one quarter-size pixel
  // larger on every side than the region wanted, since the erosion takes that frame away.
  auto regionsOf = [](int coreWidth, int coreHeight, cv::Scalar colour) {
    return AISegmentationExtractor::extractColorRegions(maskWith([&](cv::Mat& m) {
      // Pixel 40 is quarter-size pixel 10, and the erosion moves the region's start to 11. That is
      // where the expected 0.11 comes from.
      cv::rectangle(m, cv::Rect(40, 40, (coreWidth + 2) * 4, (coreHeight + 2) * 4), colour, cv::FILLED);
    }));
  };
  // 5 × 3 is exactly the minimum of 15 pixels; the 7 × 2 block further down falls one short.
  auto fifteen = regionsOf(5, 3, cv::Scalar(200, 90, 0, 255));
  ASSERT_EQ(fifteen.size(), 1u);
  EXPECT_EQ(fifteen[0].pixelCount, 15);
  EXPECT_EQ(fifteen[0].colorHex, "#005AC8");
  EXPECT_EQ(fifteen[0].boundingBox, (NormalizedRect{0.11, 0.11, 0.05, 0.03}));
  EXPECT_TRUE(regionsOf(7, 2, cv::Scalar(200, 90, 0, 255)).empty());  // 14 pixels
  EXPECT_EQ(regionsOf(5, 3, cv::Scalar(244, 250, 250, 255)).size(), 1u);  // (250, 250, 244) is foreground
  EXPECT_TRUE(regionsOf(5, 3, cv::Scalar(245, 245, 245, 255)).empty());
  // Read as drawn over an empty bitmap: a colour behind full transparency is no region, and a
  // half-transparent one counts at its premultiplied value.
  EXPECT_TRUE(regionsOf(5, 3, cv::Scalar(200, 90, 0, 0)).empty());
  auto halfSeen = regionsOf(5, 3, cv::Scalar(200, 90, 0, 128));
  ASSERT_EQ(halfSeen.size(), 1u);
  // At alpha 128, 200 becomes 100 (64 in hex) and 90 becomes 45 (2D).
  EXPECT_EQ(halfSeen[0].colorHex, "#002D64");
  // A quarter of 3 pixels truncates to a width of 0, so the result is empty whatever the height.
  EXPECT_TRUE(AISegmentationExtractor::extractColorRegions(maskWith([](cv::Mat&) {}, 3, 400)).empty());

  // Two touching blocks that differ in red alone. Neither is black, so the erosion does not part
  // them: they form one region of 18 × 8 pixels or two of 9 × 8, all well above the minimum size.
  auto twoShades = [](int step) {
    return AISegmentationExtractor::extractColorRegions(maskWith([&](cv::Mat& m) {
      cv::rectangle(m, cv::Rect(40, 40, 40, 40), cv::Scalar(100, 100, 100, 255), cv::FILLED);
      cv::rectangle(m, cv::Rect(80, 40, 40, 40), cv::Scalar(100, 100, 100 + step, 255), cv::FILLED);
    }));
  };
  // Squared distances 39² + 0 + 0 = 1521 joins; 40² = 1600 splits.
  EXPECT_EQ(twoShades(39).size(), 1u);
  EXPECT_EQ(twoShades(40).size(), 2u);
}

TEST(SegmentationRegions, LimitNestingDeduplicateAndMerge) {
  auto region = [](NormalizedRect box, std::int64_t pixels) { return ColorRegion{"#112233", box, pixels, std::nullopt}; };
  // A container of area 0.025 keeps two regions inside it and drops the third.
  std::vector<ColorRegion> nested{region({0, 0, 0.25, 0.1}, 1000), region({0, 0, 0.05, 0.05}, 30),
                                  region({0.1, 0, 0.05, 0.05}, 20), region({0.2, 0, 0.04, 0.05}, 10)};
  // The container plus two contents: the third finds the count already at 2 with the area below
  // 0.03.
  EXPECT_EQ(AISegmentationExtractor::limitNestedRegions(nested).size(), 3u);
  nested[0].boundingBox = {0, 0, 0.25, 0.06};  // area 0.015: keeps none
  EXPECT_EQ(AISegmentationExtractor::limitNestedRegions(nested).size(), 1u);

  // The areas 0.04 and 0.038 and the overlap give a ratio and an IoU of 0.95, past both limits.
  EXPECT_EQ(AISegmentationExtractor::deduplicateRegions({region({0, 0, 0.2, 0.2}, 50), region({0, 0, 0.2, 0.19}, 40)}).size(), 1u);

  const ColorRegion colour = region({0, 0, 0.2, 0.1}, 400);
  const ColorRegion sameSize = region({0.0, 0.0333, 0.2, 0.1}, 300);  // IoU 0.5 with the colour region
  const ColorRegion small = region({0.0, 0.0, 0.1, 0.05}, 20);       // a quarter of its area
  // The first contour is covered by the colour region and dropped. The second has a quarter of its
  // area, beyond the factor of 3, so it is added despite lying inside.
  auto merged = AISegmentationExtractor::mergeContourRegions({colour}, {sameSize, small});
  ASSERT_EQ(merged.size(), 2u);
  // Smallest first, and the added contour carries the fixed contour colour in place of its own.
  EXPECT_EQ(merged[0].pixelCount, 20);
  EXPECT_EQ(merged[0].colorHex, "#FF0000");
  EXPECT_EQ(merged[1].pixelCount, 400);
}

}  // namespace
}  // namespace quarnel::vision
