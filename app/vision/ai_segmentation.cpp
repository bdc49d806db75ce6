/*
 * Turns a colour-painted mask into normalised screen rectangles and keeps finished results on
 * disk, in a folder named after the key's start. A mask is sampled at quarter size, premultiplied,
 * cleaned in two passes and flood-filled into colour regions; a second route boxes the outlines of
 * its edge image, and merging adds the outlines that no colour region covers. The region functions
 * are static and share no state. The cache functions need cacheBaseURL, treat an unreadable record
 * as a miss, and delete a record whose stored hashes no longer fit the live screen.
 */
#include "app/vision/ai_segmentation.hpp"


#include <algorithm>
#include <deque>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "app/instances/locked_file_storage.hpp"
#include "app/vision/embedded_image_detection.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/recognition.hpp"
#include "base/error.hpp"
#include "base/files.hpp"
#include "base/reference_date.hpp"
#include "base/json_text.hpp"

namespace quarnel::vision {
namespace {

using base::dateFromReferenceSeconds;
using base::secondsSinceReferenceDate;

// Overlap divided by union, from 0 to 1. Boxes that miss or merely touch leave early with 0, which
// also keeps two empty boxes from dividing zero by zero. Two 0.2 × 0.1 boxes shifted by half their
// height share 0.01 of a union of 0.03, so they score 1/3.
double iou(const NormalizedRect& a, const NormalizedRect& b) {
  auto i = a.intersection(b);
  if (!i || !(i->area() > 0)) return 0;
  return i->area() / (a.area() + b.area() - i->area());
}

// Stable, so regions with equal counts keep their incoming order.
void sortByPixelCount(std::vector<ColorRegion>& regions, bool largestFirst) {
  std::stable_sort(regions.begin(), regions.end(), [&](const ColorRegion& a, const ColorRegion& b) {
    return largestFirst ? a.pixelCount > b.pixelCount : a.pixelCount < b.pixelCount;
  });
}

}  // namespace

std::string rawValue(AISegmentationProvider provider) {
  return provider == AISegmentationProvider::gemini ? "Gemini" : "GPT";
}

void to_json(nlohmann::json& json, const ColorRegion& r) {
  json = nlohmann::json{{"colorHex", r.colorHex}, {"boundingBox", r.boundingBox}, {"pixelCount", r.pixelCount}};
  if (r.label) json["label"] = *r.label;
}

// A missing or mistyped required field throws a nlohmann::json exception, which
// loadCachedSegmentation turns into a cache miss.
void from_json(const nlohmann::json& json, ColorRegion& r) {
  r.colorHex = json.at("colorHex").get<std::string>();
  r.boundingBox = json.at("boundingBox").get<NormalizedRect>();
  r.pixelCount = json.at("pixelCount").get<std::int64_t>();
  // Cleared first, so an object being reused does not keep an old label when the record has none.
  r.label.reset();
  if (auto it = json.find("label"); it != json.end() && !it->is_null()) r.label = it->get<std::string>();
}

void to_json(nlohmann::json& json, const SegmentationResult& r) {
  json = nlohmann::json{{"segmentationKey", r.segmentationKey},
                        {"deviceResolution", {r.deviceResolution.first, r.deviceResolution.second}},
                        {"createdAt", secondsSinceReferenceDate(r.createdAt)},
                        {"regions", r.regions},
                        {"originalImagePath", r.originalImagePath},
                        {"segmentationMaskPath", r.segmentationMaskPath}};
  // Absent hashes are left out instead of being written as null. A record without a pHash is later
  // accepted with no comparison to the live screen.
  if (r.screenshotPHash) json["screenshotPHash"] = *r.screenshotPHash;
  if (r.screenshotColorHash) json["screenshotColorHash"] = *r.screenshotColorHash;
}

void from_json(const nlohmann::json& json, SegmentationResult& r) {
  r.segmentationKey = json.at("segmentationKey").get<std::string>();
  const auto& resolution = json.at("deviceResolution");
  r.deviceResolution = {resolution.at(0).get<double>(), resolution.at(1).get<double>()};
  r.createdAt = dateFromReferenceSeconds(json.at("createdAt").get<double>());
  r.regions = json.at("regions").get<std::vector<ColorRegion>>();
  r.originalImagePath = json.at("originalImagePath").get<std::string>();
  r.segmentationMaskPath = json.at("segmentationMaskPath").get<std::string>();
  r.screenshotPHash.reset();
  r.screenshotColorHash.reset();
  if (auto it = json.find("screenshotPHash"); it != json.end() && !it->is_null()) r.screenshotPHash = it->get<std::uint64_t>();
  if (auto it = json.find("screenshotColorHash"); it != json.end() && !it->is_null())
    r.screenshotColorHash = it->get<PerceptualHashService::ColorHash>();
}

AISegmentationExtractor::AISegmentationExtractor(std::shared_ptr<ProjectItemRemover> fileManager)
    : fileManager_(std::move(fileManager)) {
  // Checked once here, so invalidateCache can use the pointer without testing it.
  if (!fileManager_) throw Error("AISegmentationExtractor needs the project file manager");
}

std::optional<std::filesystem::path> AISegmentationExtractor::cacheFolder(std::string_view key) const {
  if (!cacheBaseURL) return std::nullopt;
  // A shorter key is used whole. Keys that agree in their first 32 characters share one folder, so
  // callers need keys that differ within that prefix.
  const std::string prefix(key.substr(0, 32));
  // Keys are text hashes. One that could name another folder (a separator, a NUL) has no cache,
  // so that neither a read nor a deletion ever reaches outside the project's segmentation folders.
  if (prefix.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return std::nullopt;
  return *cacheBaseURL / ("segmentation_" + prefix);
}

std::optional<SegmentationResult> AISegmentationExtractor::loadCachedSegmentation(std::string_view key) const {
  auto folder = cacheFolder(key);
  if (!folder) return std::nullopt;
  auto text = base::readFile(*folder / "regions.json");
  if (!text) return std::nullopt;
  auto json = base::tryParseJson(*text);
  if (!json) return std::nullopt;
  try {
    return json->get<SegmentationResult>();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // a damaged record reads as no record and stays on disk
  }
}

std::optional<SegmentationResult> AISegmentationExtractor::loadValidCachedSegmentation(std::string_view key,
                                                                                     const Image& live) {
  auto cached = loadCachedSegmentation(key);
  // Both a miss and a record without a pHash leave here; the latter is returned unchecked even if
  // it holds a colour hash.
  if (!cached || !cached->screenshotPHash) return cached;
  auto liveHash = PerceptualHashService::pHash64(live);
  if (!liveHash) return cached;
  // Taken as the share of equal bits out of 64, 9 differing bits give 0.859 and pass, while 10
  // give 0.844 and cost the record its folder.
  if (PerceptualHashService::similarity(*liveHash, *cached->screenshotPHash) < 0.85) {
    invalidateCache(key);
    return std::nullopt;
  }
  if (const auto& stored = cached->screenshotColorHash) {
    // A stored colour hash lacking any one of its channel means cannot vouch for the screen, so it
    // counts as a mismatch.
    if (!stored->dcR || !stored->dcG || !stored->dcB) {
      invalidateCache(key);
      return std::nullopt;
    }
    auto liveColour = PerceptualHashService::colorHash(live);
    // Reached only after the pHash has matched, so this catches a screen of the same layout in
    // other colours. A live image that yields no colour hash passes.
    if (liveColour && PerceptualHashService::similarity(*liveColour, *stored) < 0.5) {
      invalidateCache(key);
      return std::nullopt;
    }
  }
  return cached;
}

void AISegmentationExtractor::invalidateCache(std::string_view key) {
  auto folder = cacheFolder(key);
  if (!folder) return;
  try {
    fileManager_->removeItem(*folder);
  } catch (const std::exception&) {
    // Nothing to delete, or it cannot be deleted now: the next fresh segmentation replaces it.
  }
}

// The images go first, so in a new folder the presence of regions.json means the image writes are
// over. Without a cache folder for the key this returns silently and stores nothing.
void AISegmentationExtractor::storeSegmentation(const SegmentationResult& result, const Image& original,
                                                const Image& mask) const {
  auto folder = cacheFolder(result.segmentationKey);
  if (!folder) return;
  if (!base::ensureDirectory(*folder)) throw base::FileError("Could not create " + folder->string());
  // An image with no PNG form (a mask that came back without a bitmap) is left out: the record
  // still holds the map, with no regions, and is worth keeping.
  for (const auto& [name, image] : {std::pair{result.originalImagePath, &original}, std::pair{result.segmentationMaskPath, &mask}}) {
    if (auto png = ImageUtils::pngData(*image)) base::writeFileAtomically(*folder / name, *png);
  }
  const std::string record = base::writeJson(nlohmann::json(result), base::JsonStyle{.pretty = true, .escapeSlashes = true});
  // Under the lock every instance takes for this key's "regions.json.lock", through a temporary
  // sibling the start-up sweep recognises if a crash leaves it behind.
  instances::LockedFileStorage::writeUnderLock(*folder / "regions.json", record);
}

namespace {

cv::Vec3i rgbAt(const cv::Mat& m, int x, int y) {
  // The bitmap holds BGRA; the order is turned round here so that index 0 is red for the callers.
  // Note that at() takes the row first.
  const cv::Vec4b p = m.at<cv::Vec4b>(y, x);
  return cv::Vec3i(p[2], p[1], p[0]);
}

bool isBlackAt(const cv::Mat& m, int x, int y) { return rgbAt(m, x, y) == cv::Vec3i(0, 0, 0); }

// Alpha is kept, since the later steps judge a pixel by colour alone.
void blacken(cv::Mat& m, int x, int y) { m.at<cv::Vec4b>(y, x) = {0, 0, 0, m.at<cv::Vec4b>(y, x)[3]}; }

// The mask is read as drawn over an empty bitmap: colour times alpha, so a colour stored behind a
// transparent pixel, which nobody sees, is background and not a region.
void premultiply(cv::Mat& bgra) {
  for (int y = 0; y < bgra.rows; ++y) {
    auto* row = bgra.ptr<cv::Vec4b>(y);
    for (int x = 0; x < bgra.cols; ++x) {
      const unsigned alpha = row[x][3];
      if (alpha == 255) continue;
      // Adding 127 rounds to the nearest value: a channel of 200 at alpha 128 becomes (25600 +
      // 127) / 255 = 100.
      for (int c = 0; c < 3; ++c) row[x][c] = static_cast<uchar>((row[x][c] * alpha + 127) / 255);
    }
  }
}

// The first clean-up: near white and near black become black.
cv::Mat blackenNearWhiteAndBlack(const cv::Mat& small) {
  cv::Mat cleaned = small.clone();
  for (int y = 0; y < small.rows; ++y)
    for (int x = 0; x < small.cols; ++x) {
      const cv::Vec3i c = rgbAt(small, x, y);
      // All three channels must pass the limit: (250, 250, 244) stays a colour, (245, 245, 245)
      // does not.
      const bool nearWhite = c[0] >= 245 && c[1] >= 245 && c[2] >= 245, nearBlack = c[0] <= 5 && c[1] <= 5 && c[2] <= 5;
      if (nearWhite || nearBlack) blacken(cleaned, x, y);
    }
  return cleaned;
}

// The second: every pixel beside black (or beside the edge) becomes black.
cv::Mat erodeBesideBlack(const cv::Mat& cleaned) {
  const int w = cleaned.cols, h = cleaned.rows;
  // Neighbours are read from the input and results go to a copy. In place, each newly black pixel
  // would blacken the next one and eat whole regions. All eight neighbours count, so a 7 × 5 block
  // shrinks to 5 × 3.
  cv::Mat eroded = cleaned.clone();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (isBlackAt(cleaned, x, y)) continue;
      bool touches = false;
      for (int dy = -1; dy <= 1 && !touches; ++dy)
        for (int dx = -1; dx <= 1 && !touches; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const int nx = x + dx, ny = y + dy;
          // The bounds tests must stay ahead of isBlackAt, which would otherwise read outside the
          // bitmap.
          touches = nx < 0 || ny < 0 || nx >= w || ny >= h || isBlackAt(cleaned, nx, ny);
        }
      if (touches) blacken(eroded, x, y);
    }
  return eroded;
}

// Flood fills of similar colours over the cleaned mask, each pixel visited once.
class RegionGrower {
 public:
  // Keeps a reference to the mask, which must therefore outlive the grower. The size members are
  // declared before visited_ because its length is computed from them.
  explicit RegionGrower(const cv::Mat& eroded)
      : image_(eroded), w_(eroded.cols), h_(eroded.rows), visited_(static_cast<std::size_t>(w_) * h_, 0) {}

  // The regions in scan order, before sorting: big enough, and neither a sliver nor a backdrop.
  std::vector<ColorRegion> regions() {
    std::vector<ColorRegion> found;
    for (int sy = 0; sy < h_; ++sy)
      for (int sx = 0; sx < w_; ++sx) {
        if (visited_[sy * w_ + sx] || !isForeground(sx, sy)) continue;
        // grow marks its pixels as visited even when it rejects the region, so a refused patch is
        // not tried again from its next pixel.
        if (auto region = grow(sx, sy)) found.push_back(std::move(*region));
      }
    return found;
  }

 private:
  bool isForeground(int x, int y) const {
    const cv::Vec3i c = rgbAt(image_, x, y);
    return !(c == cv::Vec3i(0, 0, 0)) && !(c[0] >= 245 && c[1] >= 245 && c[2] >= 245);
  }

  // Grows the region of the seed; a neighbour joins when its colour lies closer than 40 to the
  // pixel it borders.
  std::optional<ColorRegion> grow(int sx, int sy) {
    std::deque<cv::Point> queue{{sx, sy}};
    visited_[sy * w_ + sx] = 1;
    std::int64_t n = 0, sumR = 0, sumG = 0, sumB = 0;
    int minX = sx, maxX = sx, minY = sy, maxY = sy;
    while (!queue.empty()) {
      const cv::Point p = queue.front();
      queue.pop_front();
      const cv::Vec3i c = rgbAt(image_, p.x, p.y);
      ++n, sumR += c[0], sumG += c[1], sumB += c[2];
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
      // Only the four direct neighbours are tried, so patches that meet at a corner stay apart.
      for (const cv::Point q : {cv::Point{p.x, p.y - 1}, cv::Point{p.x, p.y + 1}, cv::Point{p.x - 1, p.y}, cv::Point{p.x + 1, p.y}}) {
        if (q.x < 0 || q.y < 0 || q.x >= w_ || q.y >= h_ || visited_[q.y * w_ + q.x] || !isForeground(q.x, q.y)) continue;
        const cv::Vec3i d = rgbAt(image_, q.x, q.y) - c;
        // The squared distance is a whole number, so this refuses 40 and above without a square
        // root. Because p and not the seed is the reference, a smooth gradient stays one region
        // however far its ends differ. A refused pixel stays unvisited and can still join
        // elsewhere or seed its own region.
        if (d.dot(d) > 1599) continue;
        // Marked when queued, not when taken out; otherwise two neighbours could queue the same
        // pixel and it would be summed twice.
        visited_[q.y * w_ + q.x] = 1;
        queue.push_back(q);
      }
    }
    if (n < 15) return std::nullopt;
    // Both end pixels belong to the box, hence the + 1: columns 11 to 15 of 100 give a width of
    // 0.05.
    const double fw = static_cast<double>(maxX - minX + 1) / w_, fh = static_cast<double>(maxY - minY + 1) / h_;
    if (fw < 0.01 || fw > 0.95 || fh < 0.006 || fh > 0.65) return std::nullopt;
    // Room for "#", six digits and the closing NUL. A mean never exceeds 255, so two digits per
    // channel are enough.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", static_cast<unsigned>(sumR / n), static_cast<unsigned>(sumG / n),
                  static_cast<unsigned>(sumB / n));
    return ColorRegion{hex, {static_cast<double>(minX) / w_, static_cast<double>(minY) / h_, fw, fh}, n, std::nullopt};
  }

  const cv::Mat& image_;
  const int w_, h_;
  std::vector<std::uint8_t> visited_;
};

}  // namespace

// The resulting pixelCount is in pixels of the quarter-size copy, each standing for about 16 of
// the mask.
std::vector<ColorRegion> AISegmentationExtractor::extractColorRegions(const Image& mask) {
  // Truncation makes a side shorter than 4 pixels zero, and the check below returns before
  // cv::resize, which rejects an empty target size.
  const int w = static_cast<int>(mask.pixelWidth() * 0.25), h = static_cast<int>(mask.pixelHeight() * 0.25);
  if (w < 1 || h < 1 || mask.empty()) return {};
  cv::Mat small;
  // Nearest-neighbour sampling keeps the mask's own colours; averaging would invent blended ones
  // along every border.
  cv::resize(mask.pixels, small, cv::Size(w, h), 0, 0, cv::INTER_NEAREST);
  // Has to precede the clean-up, which ignores alpha.
  premultiply(small);
  const cv::Mat eroded = erodeBesideBlack(blackenNearWhiteAndBlack(small));
  auto regions = RegionGrower(eroded).regions();
  sortByPixelCount(regions, true);
  return regions;
}

// The pixelCount here is computed, not counted: the box's area in device pixels. A 0.2 × 0.1 box
// on a 1080 × 2400 screen gives about 51,840.
std::vector<ColorRegion> AISegmentationExtractor::contourRegions(const Image& mask, double deviceWidth, double deviceHeight) {
  auto edges = EmbeddedImageNoiseReducer::apply(mask, NoiseReductionParameters{});
  if (!edges) return {};
  std::vector<ColorRegion> out;
  for (const auto& outline : detectContourOutlines(*edges)) {
    if (outline.points.empty()) continue;
    // The bounds start reversed, so the first point with coordinates between 0 and 1 sets all
    // four.
    double minX = 1, minY = 1, maxX = 0, maxY = 0;
    for (auto [x, y] : outline.points) {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    const NormalizedRect box{minX, minY, maxX - minX, maxY - minY};
    if (box.width < 0.01 || box.width > 0.95 || box.height < 0.006 || box.height > 0.65) continue;
    out.push_back(ColorRegion{"#FF0000", box, static_cast<std::int64_t>(box.height * box.width * deviceWidth * deviceHeight),
                              std::nullopt});
  }
  return out;
}

// Thins out regions crowded into small boxes. Taking those with the most pixels first lets a
// container be accepted before its contents; counts runs parallel to accepted and holds how many
// regions each one has taken in.
std::vector<ColorRegion> AISegmentationExtractor::limitNestedRegions(const std::vector<ColorRegion>& input) {
  if (input.size() < 2) return input;
  std::vector<ColorRegion> sorted = input;
  sortByPixelCount(sorted, true);
  std::vector<ColorRegion> accepted;
  std::vector<int> counts;
  for (const auto& r : sorted) {
    std::optional<std::size_t> container;
    for (std::size_t i = 0; i < accepted.size(); ++i) {
      auto overlap = r.boundingBox.intersection(accepted[i].boundingBox);
      if (!overlap || !(r.boundingBox.area() > 0) || overlap->area() / r.boundingBox.area() < 0.7) continue;
      // Of several containers holding at least 70% of this region, the one with the smallest box
      // is charged, so nested levels are limited separately.
      if (!container || accepted[i].boundingBox.area() < accepted[*container].boundingBox.area()) container = i;
    }
    if (container) {
      const double a = accepted[*container].boundingBox.area();
      const int k = counts[*container];
      // By container area: below 0.02 nothing is kept inside, below 0.03 two regions, below 0.05
      // four, and from 0.05 on there is no limit.
      const bool drop = a < 0.02 || (a < 0.03 && k >= 2) || (a < 0.05 && k >= 4);
      if (drop) continue;
      ++counts[*container];
    }
    accepted.push_back(r);
    counts.push_back(0);
  }
  return accepted;
}

// Of two near-identical boxes the one with more pixels survives, because it is accepted first.
std::vector<ColorRegion> AISegmentationExtractor::deduplicateRegions(const std::vector<ColorRegion>& input) {
  if (input.size() < 2) return input;
  std::vector<ColorRegion> sorted = input;
  sortByPixelCount(sorted, true);
  std::vector<ColorRegion> accepted;
  for (const auto& r : sorted) {
    const bool duplicate = std::any_of(accepted.begin(), accepted.end(), [&](const ColorRegion& e) {
      const double a = r.boundingBox.area(), b = e.boundingBox.area();
      const double larger = std::max(a, b);
      // IoU can never exceed the ratio of the two areas, so the ratio is a cheap first screen. The
      // test on larger avoids a division by zero.
      return larger > 0 && std::min(a, b) / larger >= 0.7 && iou(r.boundingBox, e.boundingBox) >= 0.85;
    });
    if (!duplicate) accepted.push_back(r);
  }
  return accepted;
}

std::vector<ColorRegion> AISegmentationExtractor::mergeContourRegions(const std::vector<ColorRegion>& colorRegions,
                                                                      const std::vector<ColorRegion>& contours) {
  const std::vector<ColorRegion> base = deduplicateRegions(colorRegions);
  std::vector<ColorRegion> merged = base;
  for (const auto& c : contours) {
    const double ca = c.boundingBox.area();
    if (!(ca > 0)) continue;
    const bool covered = std::any_of(base.begin(), base.end(), [&](const ColorRegion& e) {
      const double ea = e.boundingBox.area();
      // A box more than three times larger or smaller does not cover the contour, so a button
      // outline inside a big panel is still added.
      if (!(ea > 0) || std::max(ca, ea) > 3 * std::min(ca, ea)) return false;
      return iou(c.boundingBox, e.boundingBox) >= 0.5;
    });
    if (!covered) merged.push_back(ColorRegion{"#FF0000", c.boundingBox, c.pixelCount, std::nullopt});
  }
  // Contours were compared with the colour regions and not with each other, so duplicates among
  // them go here. The final sort puts the smallest counts first, the reverse of the other region
  // functions.
  merged = deduplicateRegions(merged);
  sortByPixelCount(merged, false);
  return merged;
}

}  // namespace quarnel::vision
