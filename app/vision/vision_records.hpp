// The values that carry what the screen vision toolkit finds on a screenshot: recognised lines
// and words, screen elements (contours), plain normalised rectangles and numbered grid tiles.
// Every rectangle is normalised to the screenshot (0 to 1), origin top-left, y growing downward.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/vision/image.hpp"
#include "base/geometry.hpp"
#include "base/uuid.hpp"

namespace quarnel::vision {

using base::NormalizedRect;


struct OCRWordResult {
  base::Uuid id = base::Uuid::random();
  NormalizedRect rect;
  std::string word;
};

struct OCRResult {
  NormalizedRect rect;
  std::string text;
  std::vector<OCRWordResult> wordRects;

  // Where a word or phrase lies inside the line, in the line's coordinates; nothing when the
  // line does not contain it (ignoring case).
  std::optional<NormalizedRect> rectFor(std::string_view needle) const;
};

// One outline found by contour detection: its points, normalised, top-left origin.
struct PlatformContour {
  std::vector<std::pair<double, double>> points;
};

struct Contour {
  std::shared_ptr<const PlatformContour> rawValue;  // empty for elements made from text
  base::Uuid uuid = base::Uuid::random();
  NormalizedRect boundingBox;
  std::optional<OCRResult> ocrResult;
  std::optional<std::string> keywords;
  std::optional<std::vector<Contour>> sourceContours;

  std::string id() const { return uuid.string(); }
  bool hasRawValue() const { return rawValue != nullptr; }

  // The unmerged elements behind possibly merged ones, in order.
  static std::vector<Contour> leaves(const std::vector<Contour>& contours);

  bool operator==(const Contour& other) const { return uuid == other.uuid; }
};

struct GridTile {
  Image image;
  std::int64_t id = 0;
  Contour contour;
  std::int64_t mergedContourCount = 1;
  bool isComposedOnlyOfOCRContours = false;
  std::optional<std::int64_t> parentTileID;
  std::int64_t recursionDepth = 0;
  NormalizedRect localBoundingBox;
  bool isFromTriangulationOverride = false;
};

}  // namespace quarnel::vision

// A rectangle's JSON form in the vision records: the four keys "x", "y", "width", "height".
template <>
struct nlohmann::adl_serializer<quarnel::base::NormalizedRect> {
  static void to_json(nlohmann::json& json, const quarnel::base::NormalizedRect& rect);
  static void from_json(const nlohmann::json& json, quarnel::base::NormalizedRect& rect);
};
