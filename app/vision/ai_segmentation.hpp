// AI segmentation masks become coloured screen regions; one segmentation per project and key is
// cached on disk and reused only while the live screen still matches it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/vision/image.hpp"
#include "app/vision/perceptual_hash.hpp"
#include "app/vision/segmentation_provider.hpp"
#include "app/vision/vision_records.hpp"
#include "base/iso8601.hpp"

namespace quarnel::vision {

struct ColorRegion {
  std::string colorHex;  // "#RRGGBB", upper case
  NormalizedRect boundingBox;
  std::int64_t pixelCount = 0;
  std::optional<std::string> label;
  bool operator==(const ColorRegion&) const = default;
};

struct SegmentationResult {
  std::string segmentationKey;
  std::pair<double, double> deviceResolution;
  base::Date createdAt;  // stored as seconds since 2001-01-01 00:00:00 UTC
  std::vector<ColorRegion> regions;
  std::string originalImagePath = "original.png";
  std::string segmentationMaskPath = "segmentation_mask.png";
  std::optional<std::uint64_t> screenshotPHash;
  std::optional<PerceptualHashService::ColorHash> screenshotColorHash;
};

void to_json(nlohmann::json& json, const ColorRegion& region);
void from_json(const nlohmann::json& json, ColorRegion& region);
void to_json(nlohmann::json& json, const SegmentationResult& result);
void from_json(const nlohmann::json& json, SegmentationResult& result);

// Deletes an item of a project folder with everything below it; throws when it cannot (for
// instance when it does not exist). The engine hands in its project file manager.
class ProjectItemRemover {
 public:
  virtual ~ProjectItemRemover() = default;
  virtual void removeItem(const std::filesystem::path& item) = 0;
};

class AISegmentationExtractor {
 public:
  // Throws Error without a remover.
  explicit AISegmentationExtractor(std::shared_ptr<ProjectItemRemover> fileManager);

  std::optional<std::filesystem::path> cacheBaseURL;  // the open project's folder
  std::optional<Image> lastGeneratedMask, lastEdgesImage, lastSmoothedMask;

  // "segmentation_" and the key's first 32 characters, inside the project folder; nothing without
  // a project folder or for a key whose first 32 characters hold a path separator.
  std::optional<std::filesystem::path> cacheFolder(std::string_view key) const;
  std::optional<SegmentationResult> loadCachedSegmentation(std::string_view key) const;
  std::optional<SegmentationResult> loadValidCachedSegmentation(std::string_view key, const Image& liveScreenshot);
  void invalidateCache(std::string_view key);
  // Writes the two images, then the record atomically under the folder's lock file. Throws
  // base::FileError when the folder cannot be written.
  void storeSegmentation(const SegmentationResult& result, const Image& original, const Image& mask) const;

  static std::vector<ColorRegion> extractColorRegions(const Image& mask);
  static std::vector<ColorRegion> contourRegions(const Image& mask, double deviceWidth, double deviceHeight);
  static std::vector<ColorRegion> limitNestedRegions(const std::vector<ColorRegion>& regions);
  static std::vector<ColorRegion> deduplicateRegions(const std::vector<ColorRegion>& regions);
  static std::vector<ColorRegion> mergeContourRegions(const std::vector<ColorRegion>& colorRegions,
                                                      const std::vector<ColorRegion>& contourRegions);

 private:
  std::shared_ptr<ProjectItemRemover> fileManager_;
};

}  // namespace quarnel::vision
