// The geometry that turns several AI models' boxes for one tap target into a decision: which
// boxes agree, their consensus box, and whether that box singles out one grid tile. Pure
// functions of their arguments; the engine's use of them (the request, the hint it leaves for
// the grid path, the fusion with the grid's pick) lives with the tap road.
//
// Every rectangle and point is normalised to the screen, origin top-left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/automation/focus_rect.hpp"
#include "app/inference/prompt_records.hpp"
#include "app/vision/vision_records.hpp"
#include "base/geometry.hpp"

namespace quarnel::automation {

// Area of the overlap over the smaller area; 0 without a proper overlap or a positive smaller
// area. A small box wholly inside a large one has containment 1.
double containment(const base::NormalizedRect& a, const base::NormalizedRect& b);
// Intersection over union; 0 without a proper overlap or a positive union.
double intersectionOverUnion(const base::NormalizedRect& a, const base::NormalizedRect& b);
// Two votes agree when their IoU reaches the threshold, or when they are of like size (at most
// six times the area) and their centres lie within one and a half of the larger side apart on
// each axis.
bool boxesAgree(const base::NormalizedRect& a, const base::NormalizedRect& b, double iouThreshold);
// Sorted middle; the mean of the two middle values for an even count; 0 for none.
double median(std::vector<double> values);

// Lower edges inclusive, upper edges exclusive.
bool pointInRect(const base::NormalizedPoint& point, const base::NormalizedRect& rect);
std::optional<base::NormalizedRect> rectOf(const inference::Rect& rect);  // nothing when not finite

// A vote: found, with a box whose numbers are all finite.
std::optional<base::NormalizedRect> voteBox(const inference::TouchTargetPerModelResult& result);
// The results with a vote box whose centre lies inside the region, in input order.
std::vector<inference::TouchTargetPerModelResult> triangulationBoxesInRegion(
    const std::vector<inference::TouchTargetPerModelResult>& results, const base::NormalizedRect& region);

// The largest set of mutually agreeing votes (ties: the larger IoU sum, then the lower bit
// mask), in input order; empty when no two agree. The search is exhaustive over subsets, so
// only the first kMaxTriangulationVotes votes take part: the vote count comes from the
// service, and an answer must never stall the engine.
std::vector<inference::TouchTargetPerModelResult> clusterTriangulationBoxes(
    const std::vector<inference::TouchTargetPerModelResult>& results, double iouThreshold);
inline constexpr std::size_t kMaxTriangulationVotes = 12;
inline constexpr double kTriangulationIoUThreshold = 0.3;

// Medians of the cluster's centres and sides; the fallback for fewer than two boxes.
base::NormalizedRect consensusBox(const std::vector<inference::TouchTargetPerModelResult>& cluster,
                                  const base::NormalizedRect& fallback);

struct ConsensusTileMatch {
  enum class Kind { ambiguousContainer, uniqueTightHit, looseEnclosure, noMatch };
  Kind kind = Kind::noMatch;
  std::vector<vision::GridTile> tiles;  // the matching tiles, or the one best tile
  double containment = 0;               // of the best tile
};
inline constexpr double kTileMatchContainment = 0.7;
ConsensusTileMatch matchConsensusBoxToTiles(const base::NormalizedRect& box, const std::vector<vision::GridTile>& tiles);

// The engine's record of the last triangulation, for the one tap resolution in progress.
struct TriangulationHint {
  std::optional<base::NormalizedRect> consensusRect;  // present together with `mode`
  std::optional<std::string> mode;
  std::optional<std::string> summary;
  std::optional<std::vector<base::NormalizedPoint>> modelCenters;
  bool spansSeveralTiles = false;
};

struct TriangulationOutcome {
  enum class Kind { directHit, fallThroughVerify, fallThroughNoVerify };
  Kind kind = Kind::fallThroughNoVerify;
  std::optional<vision::GridTile> tile;  // directHit only
  std::string mode;
  std::vector<std::string> contributingModels;
};

// The number with that many decimals ("%.2f"), and ids in array form ("[3, 7]").
std::string formatFixed(double value, int decimals);
std::string idListText(const std::vector<std::int64_t>& ids);

// "a" and "b" joined by " | " when both have text; the one that has text otherwise.
std::string joinAnalysisText(const std::string& a, const std::string& b);

// A tile laid on a triangulation box: the template's picture, id, parent and depth, a fresh
// text-less contour on the box.
vision::GridTile tileFromTriangulationBox(const vision::GridTile& templateTile, const base::NormalizedRect& rect);

}  // namespace quarnel::automation
