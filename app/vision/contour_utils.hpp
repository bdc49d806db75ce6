// How raw outlines become screen elements: merging elements into one, arranging them by
// containment, the nested, proximal and text-attaching merging passes, and the fixed pipeline
// that runs them after every contour detection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "app/vision/embedded_image_detection.hpp"
#include "app/vision/vision_records.hpp"

namespace quarnel::vision {

struct ContourProcessingConfig {
  double minWidth = 0.01;
  double minHeight = 0.006;
  double maxWidth = 0.95;
  double maxHeight = 0.65;
  std::int64_t maxAbsorptionLevels = 2;
  bool proximalMergingEnabled = true;
  double proximalMaxMergedWidth = 0.75;
  double proximalMaxMergedHeight = 0.9;
  double maxAbsorbingParentArea = 0.4;
  double minChildCoverage = 0.3;
  bool propagateContainedText = true;
  bool clearPropagatedText = false;
};

using ParentMap = std::map<std::size_t, std::size_t>;
using ChildrenMap = std::map<std::size_t, std::vector<std::size_t>>;

class ContourUtils {
 public:
  // Joins a child into its parent: the parent's platform contour and text come first.
  static Contour merge(const Contour& child, const Contour& into);
  // Joins a non-empty list into one element.
  static Contour mergeAll(const std::vector<Contour>& contours);
  static std::optional<OCRResult> mergeOCRResults(const std::vector<OCRResult>& results);
  // Element index → index of its smallest container (an equal box counts as containing).
  static ParentMap containmentParents(const std::vector<Contour>& contours);
  static ChildrenMap containmentChildren(const ParentMap& parents);

  // The filtering and merging steps from one contour detection to the list of screen elements.
  static std::vector<Contour> processContours(const std::vector<Contour>& detected,
                                              const std::vector<Contour>& textContours,
                                              const std::vector<EmbeddedImageDetection::Prediction>& embeddedImages,
                                              const ContourProcessingConfig& config, double imagePixelWidth,
                                              double imagePixelHeight, const NormalizedRect& referenceRect);
};

class HierarchicalMerger {
 public:
  static std::vector<Contour> sortedByAreaAscending(std::vector<Contour> contours);
  static std::vector<Contour> collapseSingleChildChains(const std::vector<Contour>& contours);
  // Absorbs elements into their immediate containers, sweep after sweep.
  static std::vector<Contour> mergeNestedContours(std::vector<Contour> contours, std::int64_t maxAbsorptionLevels);
  // Gives every element the text lines inside it; unconsumed lines stay elements of their own.
  static std::vector<Contour> attachTextContours(const std::vector<Contour>& contours,
                                                 const std::vector<Contour>& textContours,
                                                 const ContourProcessingConfig& config);
};

class ProximalContourMerger {
 public:
  // Joins overlapping or touching, non-nested elements until nothing joins. The groups come out
  // ordered by their first member's position.
  static std::vector<Contour> merge(const std::vector<Contour>& contours, const ContourProcessingConfig& config,
                                    double horizontalGap, double verticalGap);
  static std::size_t find(std::size_t index, std::vector<std::size_t>& parents);
  static std::vector<Contour> mergeGroups(const std::map<std::size_t, std::vector<Contour>>& groups);
};

}  // namespace quarnel::vision
