// Scroll steps: the screen map a step asks for, then scroll-until with the step's settings.
#include <string>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/run/step_runners.hpp"
#include "app/automation/scroll/scroll_road.hpp"
#include "app/injection/automation_error.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/vision/ai_segmentation.hpp"
#include "base/sha256.hpp"
#include "base/text.hpp"

namespace quarnel::automation {

void runScrollStep(AutomationCommandCenter& engine, model::ScrollInteraction& scroll, const StepRun& run) {
  // A map of an earlier step never describes this screen.
  engine.update(&ScreenAnalysis::lastSegmentationResult, nullptr);
  if (engine.analysis().lastSegmentationMask) engine.update(&ScreenAnalysis::lastSegmentationMask, nullptr);
  if (engine.analysis().lastSegmentationEdges) engine.update(&ScreenAnalysis::lastSegmentationEdges, nullptr);
  if (engine.analysis().lastContourImage) engine.update(&ScreenAnalysis::lastContourImage, nullptr);
  if (engine.analysis().lastFinalContoursDebugImage)
    engine.update(&ScreenAnalysis::lastFinalContoursDebugImage, nullptr);
  if (scroll.aiSegmentationMode() != model::AISegmentationMode::none) {
    const auto key = base::sha256Hex(scroll.prompt());
    // A fresh map replaces the stored one: it goes first, so that a failed segmentation leaves
    // no map of an older screen for a later step to reuse.
    if (scroll.aiSegmentationMode() == model::AISegmentationMode::forceFresh) engine.segmentationService().invalidateCache(key);
    engine.generateScreenMap(key, scroll.aiSegmentationMode(), run.token);
  }

  const bool reached =
      engine.scroll().scrollUntil(scroll.prompt(), scroll.direction(), scroll.until(), scroll.regionOfInterest(),
                                  scroll.speed(), scroll.memoryEnabled(), run.token);
  if (reached) return;
  if (!engine.status().pendingStepFailureReason || engine.status().pendingStepFailureReason->empty()) {
    const std::string until(base::trimmed(scroll.until()));
    engine.setPendingStepFailure(until.empty() ? "The scroll could not be completed on this screen."
                                               : "The scroll never met its UNTIL condition: \"" + until + "\".");
  }
  throw AutomationError::validationFailed();
}

}  // namespace quarnel::automation
