// The scroll brain: once per iteration of an AI-led scroll-until run it turns an observation of
// the list into one "scrollBrain" request with an image of the list, and the answer into a
// decision: a direction and a plan of at most eight gestures, texts for the next iteration, or
// a give-up. It never touches the device.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/automation/scroll/scroll_helpers.hpp"
#include "base/cancellation.hpp"
#include "base/geometry.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::inference {
struct DirectionGuidanceResponse;
}
namespace quarnel::vision {
struct Image;
}

namespace quarnel::automation {
class EngineContext;
class ScrollRoad;
}

namespace quarnel::automation::scroll {

struct ScrollBrainObservation {
  std::int64_t iterationIndex = 0;
  std::string listDescription;
  std::string until;
  core::RegionOfInterest regionOfInterest = core::RegionOfInterest::all;
  std::vector<OcrItemWithPosition> visibleOcrSnippets;
  std::shared_ptr<const vision::Image> croppedListImage;
  std::optional<std::string> previousState;
  std::optional<std::vector<std::string>> previousPlan;
  std::optional<std::int64_t> inventoryItemCount;
  std::optional<std::int64_t> inventoryTargetCount;
  std::optional<base::NormalizedRect> listBounds;
  std::optional<std::int64_t> lastBatchMovementPercent;
  std::int64_t consecutiveNoMovementCount = 0;
  std::optional<std::string> previousDirection;
  std::optional<std::string> previousValue;
  std::vector<std::string> exploredEdges;
  std::int64_t checkedScreenRevisits = 0;
};

struct ScrollPlanGesture {
  core::ScrollSpeed speed = core::ScrollSpeed::normal;
  double distanceFraction = 0.22;
  bool operator==(const ScrollPlanGesture&) const = default;

  // The fixed distance of each speed: ultraFast 0.8, fast 0.6, normal 0.22, slow 0.1,
  // ultraSlow 0.06.
  static double distanceFor(core::ScrollSpeed speed);
  static ScrollPlanGesture of(core::ScrollSpeed speed) { return {speed, distanceFor(speed)}; }
  static std::vector<std::string> speedNames(const std::vector<ScrollPlanGesture>& plan);
  // "fast/0.60" per gesture.
  static std::vector<std::string> summaries(const std::vector<ScrollPlanGesture>& plan);
};

// The raw speed names of the first `count` gestures of a plan (all when it is shorter): the
// previous plan of the next request.
std::vector<std::string> planSpeedNames(const std::vector<ScrollPlanGesture>& plan, std::size_t count);

struct ScrollBrainDecision {
  core::ScrollDirection direction = core::ScrollDirection::down;
  std::vector<ScrollPlanGesture> scrollPlan;
  std::optional<std::string> reasoning, currentStateDescription, currentValue;
  bool giveUp = false;
};

class ScrollBrain {
 public:
  virtual ~ScrollBrain() = default;
  // Nothing when no usable answer came back; never throws.
  virtual std::optional<ScrollBrainDecision> decide(const ScrollBrainObservation& observation,
                                                    const base::CancellationToken& token) = 0;
};

class AIAdaptiveScrollBrain final : public ScrollBrain {
 public:
  static constexpr std::size_t kMaxSnippets = 40;
  static constexpr std::size_t kMaxGestures = 8;

  explicit AIAdaptiveScrollBrain(EngineContext& commandCenter) : com_(commandCenter) {}
  std::optional<ScrollBrainDecision> decide(const ScrollBrainObservation& observation,
                                            const base::CancellationToken& token) override;

  // The request's parameters with the uploaded image's key.
  static nlohmann::json parameters(const ScrollBrainObservation& observation, const std::string& imageKey);
  // The decision an answer gives (a give-up, or a direction with a budgeted plan), without the
  // engine's failure reason.
  static std::optional<ScrollBrainDecision> decisionFrom(const inference::DirectionGuidanceResponse& answer);
  // Up to 2 fast and 4 normal gestures (3 and 6 when the target is 100 rows away or more);
  // the first ultra-fast one is always kept, the surplus slows down a step.
  static std::vector<ScrollPlanGesture> applySpeedBudget(std::vector<ScrollPlanGesture> plan, int fastBudget,
                                                         int normalBudget);
  static std::optional<core::ScrollDirection> parseDirection(const std::string& text);
  static std::optional<core::ScrollSpeed> parseSpeed(const std::string& text);

 private:
  EngineContext& com_;
};

}  // namespace quarnel::automation::scroll
