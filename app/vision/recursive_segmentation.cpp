#include "app/vision/recursive_segmentation.hpp"

#include <algorithm>
#include <cmath>

#include "app/vision/contour_utils.hpp"
#include "base/text.hpp"

namespace quarnel::vision {
namespace {

std::vector<const GridTile*> containedTiles(const GridTile& tile, const std::vector<GridTile>& all) {
  std::vector<const GridTile*> out;
  for (const auto& other : all)
    if (other.id != tile.id && tile.contour.boundingBox.contains(other.contour.boundingBox)) out.push_back(&other);
  return out;
}

// Cuts a pixel rectangle out of an image, keeping its density; nothing when it is empty or
// under a pixel on a side.
std::optional<Image> cut(const Image& image, double x, double y, double w, double h) {
  if (image.empty()) return std::nullopt;
  const cv::Rect2d bounds(0, 0, image.pixelWidth(), image.pixelHeight());
  const cv::Rect2d wanted = cv::Rect2d(x, y, w, h) & bounds;
  if (wanted.width < 1 || wanted.height < 1) return std::nullopt;
  const cv::Rect r(cv::Point(static_cast<int>(std::floor(wanted.x)), static_cast<int>(std::floor(wanted.y))),
                   cv::Point(static_cast<int>(std::ceil(wanted.x + wanted.width)), static_cast<int>(std::ceil(wanted.y + wanted.height))));
  const cv::Rect clipped = r & cv::Rect(0, 0, image.pixelWidth(), image.pixelHeight());
  if (clipped.width <= 0 || clipped.height <= 0) return std::nullopt;
  Image out;
  out.pixels = image.pixels(clipped).clone();
  out.pointWidth = clipped.width / image.density();
  out.pointHeight = clipped.height / image.density();
  return out;
}

}  // namespace

bool RecursiveSegmentationService::isShortMultiWordLabel(const GridTile& tile) {
  if (!tile.contour.ocrResult) return false;
  // Spaces only separate the words here.
  std::vector<std::string> words;
  const std::string& text = tile.contour.ocrResult->text;
  std::string current;
  for (char c : text + " ") {
    if (c == ' ') {
      if (!current.empty()) words.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (words.size() < 2 || words.size() > 4) return false;
  // Characters as a reader counts them: a letter with a combining accent is one.
  return std::all_of(words.begin(), words.end(), [](const std::string& w) { return base::graphemeCount(w) < 6; });
}

bool RecursiveSegmentationService::shouldRecurse(const GridTile& tile, const std::vector<GridTile>& all) {
  if (tile.isFromTriangulationOverride || tile.recursionDepth >= 3) return false;
  const std::int64_t m = tile.mergedContourCount;
  const bool merged = tile.contour.rawValue ? (m >= 2 && m <= 4) : m >= 2;
  const std::size_t contained = containedTiles(tile, all).size();
  if (!merged && !(contained >= 2 && contained <= 34) && !isShortMultiWordLabel(tile)) return false;
  return contained >= 2 || !tile.isComposedOnlyOfOCRContours;
}

const GridTile& RecursiveSegmentationService::preferredTile(const GridTile& existing, const GridTile& candidate) {
  const bool existingText = existing.contour.ocrResult.has_value(), candidateText = candidate.contour.ocrResult.has_value();
  if (existingText != candidateText) return existingText ? existing : candidate;
  return candidate.contour.boundingBox.area() > existing.contour.boundingBox.area() ? candidate : existing;
}

std::vector<GridTile> RecursiveSegmentationService::deduplicateTiles(const std::vector<GridTile>& tiles) const {
  if (tiles.size() < 2) return tiles;
  std::vector<GridTile> accepted;
  for (const auto& t : tiles) {
    bool matched = false;
    for (auto& e : accepted) {
      const double a = e.contour.boundingBox.area(), b = t.contour.boundingBox.area();
      if (!(a > 0) || !(b > 0)) continue;
      const double smaller = std::min(a, b), larger = std::max(a, b);
      if (smaller < 0.5 * larger) continue;
      auto overlap = e.contour.boundingBox.intersection(t.contour.boundingBox);
      if (!overlap || overlap->area() <= 0 || overlap->area() < 0.9 * smaller) continue;
      e = preferredTile(e, t);
      matched = true;
      break;
    }
    if (!matched) accepted.push_back(t);
  }
  return accepted;
}

Image RecursiveSegmentationService::cropToContour(const Contour& contour, const Image& image) {
  const NormalizedRect& b = contour.boundingBox;
  const double W = image.pixelWidth(), H = image.pixelHeight();
  return cut(image, b.x * W, b.y * H, b.width * W, b.height * H).value_or(image);
}

Image RecursiveSegmentationService::cropWithinParent(const NormalizedRect& p, const Contour& contour, const Image& parent) {
  const NormalizedRect& b = contour.boundingBox;
  if (!(p.width > 0) || !(p.height > 0)) return parent;
  const double W = parent.pixelWidth(), H = parent.pixelHeight();
  return cut(parent, (b.x - p.x) / p.width * W, (b.y - p.y) / p.height * H, b.width / p.width * W,
             b.height / p.height * H)
      .value_or(parent);
}

std::vector<GridTile> RecursiveSegmentationService::refineTile(const GridTile& tile, const std::vector<GridTile>& all,
                                                               const std::optional<Image>& screenshot) const {
  const std::vector<Contour> sources = tile.contour.sourceContours.value_or(std::vector<Contour>{});
  const bool hasText = std::any_of(sources.begin(), sources.end(), [](const Contour& c) { return c.ocrResult.has_value(); });
  const std::vector<const GridTile*> contained = containedTiles(tile, all);

  auto contourChild = [&](const Contour& element, std::size_t k) {
    GridTile child;
    child.image = screenshot ? cropToContour(element, *screenshot)
                             : cropWithinParent(tile.contour.boundingBox, element, tile.image);
    child.id = tile.id * 10 + static_cast<std::int64_t>(k);
    child.contour = element;
    child.mergedContourCount = element.sourceContours ? static_cast<std::int64_t>(element.sourceContours->size()) : 1;
    child.isComposedOnlyOfOCRContours = !element.rawValue && element.ocrResult;
    child.parentTileID = tile.id;
    child.recursionDepth = tile.recursionDepth + 1;
    child.localBoundingBox = element.boundingBox;
    return child;
  };

  std::vector<GridTile> children;
  if (hasText && (sources.size() >= 2 || contained.empty())) {
    std::vector<Contour> withText, withoutText;
    for (const auto& s : sources) (s.ocrResult ? withText : withoutText).push_back(s);
    std::vector<Contour> elements = sources;
    if (!withText.empty() && !withoutText.empty())
      elements = HierarchicalMerger::attachTextContours(withoutText, withText, ContourProcessingConfig{});
    for (std::size_t k = 0; k < elements.size(); ++k) children.push_back(contourChild(elements[k], k));
  } else if (!contained.empty()) {
    for (std::size_t k = 0; k < contained.size(); ++k) {
      GridTile child = *contained[k];
      child.id = tile.id * 10 + static_cast<std::int64_t>(k);
      child.parentTileID = tile.id;
      child.recursionDepth = tile.recursionDepth + 1;
      child.localBoundingBox = contained[k]->contour.boundingBox;
      child.isFromTriangulationOverride = false;
      children.push_back(std::move(child));
    }
  } else if (!sources.empty()) {
    for (std::size_t k = 0; k < sources.size(); ++k) children.push_back(contourChild(sources[k], k));
  } else {
    return {};
  }

  children = deduplicateTiles(children);
  const double area = tile.contour.boundingBox.area();
  if (children.size() == 1 && area > 0 && children[0].contour.boundingBox.area() >= 0.95 * area) return {};
  return children;
}

}  // namespace quarnel::vision
