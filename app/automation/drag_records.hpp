// The records the drag engine passes between its parts: where a drag target lies and how it
// was found, what the drag brain sees and decides on each step of a drag-until loop, and the
// handle candidates with the record of the tournament that picks one of them. Positions are
// fractions of the whole screen, origin at the top left, y growing downwards. They sit with the
// engine context, below the drag road, because the drag brain's interface (engine_hooks.hpp) names
// them.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/geometry.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::vision {
struct Image;
struct GridTile;
}  // namespace quarnel::vision

namespace quarnel::automation {

enum class DragTargetResolutionMethod { geometric, directional, tileTarget, fallback };
std::string_view rawValue(DragTargetResolutionMethod method);
// Nothing for a string that names no method.
std::optional<DragTargetResolutionMethod> dragTargetResolutionMethodFromRawValue(std::string_view raw);

struct DragTargetDecision {
  base::NormalizedPoint targetPoint;
  DragTargetResolutionMethod resolutionMethod = DragTargetResolutionMethod::geometric;
  std::optional<std::string> reasoning;
};

// One movement of a drag-until loop.
struct DragHistoryEntry {
  int iteration = 0;
  base::NormalizedPoint from, to;
  std::string stateDescription;
  std::string currentValue;
  bool operator==(const DragHistoryEntry&) const = default;
};
// Exactly the five members "iteration", "from", "to" ({"x", "y"}), "stateDescription" and
// "currentValue"; decoding throws nlohmann's errors on a missing or mistyped member.
nlohmann::json toJson(const DragHistoryEntry& entry);
DragHistoryEntry dragHistoryEntryFromJson(const nlohmann::json& json);

struct DragTargetObservation {
  base::NormalizedPoint from;
  std::string toDescription;
  std::optional<base::NormalizedRect> trackBounds;
  std::shared_ptr<const vision::Image> compositeImage;
  // Only each tile's id and the bounding box of its contour are read.
  std::shared_ptr<const std::vector<vision::GridTile>> tiles;
};

struct DragStepObservation {
  base::NormalizedPoint currentPosition;
  base::NormalizedPoint targetDirection;  // read only by the geometric fallback step
  std::string until;
  std::string whatDescription;
  int iterationIndex = 1;  // 1 for the first iteration of a loop
  std::vector<DragHistoryEntry> dragHistory;
  std::shared_ptr<const vision::Image> screenshot;
  core::RegionOfInterest regionOfInterest = core::RegionOfInterest::all;
};

struct DragStepDecision {
  bool conditionMet = false;
  std::optional<base::NormalizedPoint> nextTarget;  // none: no further movement follows
  double duration = 0.5;
  std::optional<std::string> currentStateDescription;
  std::optional<std::string> currentValue;
  std::optional<std::string> reasoning;
};

// One hypothesis of where the described handle is.
struct HandleCandidate {
  int id = 0;  // unique within one drag
  base::NormalizedPoint position;
  std::string confidence;
  std::optional<std::string> reasoning;
  bool operator==(const HandleCandidate&) const = default;
};

enum class PairwiseResult { winnerA, winnerB, neither };

struct TournamentMatch {
  std::string matchName;
  HandleCandidate candidateA, candidateB;
  PairwiseResult result = PairwiseResult::neither;
  std::optional<std::string> reasoning;
  std::shared_ptr<const vision::Image> comparisonImage;
};

struct SoloValidation {
  HandleCandidate candidate;
  bool isValid = false;
  std::optional<std::string> reasoning;
  std::shared_ptr<const vision::Image> image;
};

struct TournamentDebugInfo {
  std::vector<HandleCandidate> candidates;
  std::vector<TournamentMatch> matches;
  std::optional<SoloValidation> soloValidation;
  std::optional<HandleCandidate> champion;
};

// Colours are device RGB, each component 0 to 1.
struct DragColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const DragColor&) const = default;
};

struct NamedColor {
  DragColor color;
  std::string name;
};

}  // namespace quarnel::automation
