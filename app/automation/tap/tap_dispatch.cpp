// The end of every resolved tap: the staleness check against the analysis screenshot, the
// injected taps, the visual memory record and the settle wait (screen/screen_settling.cpp).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/automation/engine_context.hpp"
#include "app/automation/internal/geometry_checks.hpp"
#include "app/automation/internal/step_texts.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/perceptual_hash.hpp"
#include "app/vision/vision_records.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

using internal::finite;
using vision::ImageUtils;
using vision::PerceptualHashService;

// Time between the capture handed in and the second look at a region that changed.
constexpr auto kStalenessRecheckDelay = std::chrono::milliseconds(300);

// Hashes only the pixels under the box, so a change elsewhere on the screen does not count. The
// result is empty without an image or when the crop fails, and the caller decides what that means.
std::optional<std::uint64_t> tileHash(const ImagePtr& image, const base::NormalizedRect& box) {
  if (!image) return std::nullopt;
  auto crop = ImageUtils::crop(*image, box.x, box.y, box.width, box.height);
  if (!crop) return std::nullopt;
  return PerceptualHashService::pHash64(*crop);
}

}  // namespace

// False means only that the tap was given up as stale. A bad rectangle, a missing capture or a
// refused injector throws instead.
bool TapRoad::dispatchTap(const vision::GridTile& tile, const base::NormalizedRect& tapRect, const std::string& target,
                          int tapCount, bool recordToMemory, ImagePtr preDispatchCapture,
                          const base::CancellationToken& token) {
  // The rectangle comes from AI answers and stored memory: never let a non-number become a tap,
  // and keep its centre on the screen.
  if (!finite(tapRect)) {
    throw AutomationError::evaluationUnavailable("The tap point for '" + target + "' is not a position on the screen.");
  }
  // Clamping comes after the number check because std::clamp hands a NaN back unchanged. A centre
  // of (1.7, -3) becomes (1, 0).
  const base::NormalizedPoint point{std::clamp(tapRect.midX(), 0.0, 1.0), std::clamp(tapRect.midY(), 0.0, 1.0)};
  // Same size, moved so that its centre is the clamped point. The edges may still pass the screen:
  // centre 1.0 with width 0.02 spans 0.99 to 1.01.
  const base::NormalizedRect dispatched{point.x - tapRect.width / 2, point.y - tapRect.height / 2, tapRect.width,
                                        tapRect.height};
  // Must precede everything below, since the colour hash dereferences the capture.
  if (!preDispatchCapture) {
    throw AutomationError::evaluationUnavailable("The device screen could not be captured before dispatching the tap.");
  }
  const auto& box = tile.contour.boundingBox;
  if (const auto& analysis = engine_.tapDebug().tapAnalysisScreenshot) {
    const auto before = tileHash(analysis, box);
    const auto now = tileHash(preDispatchCapture, box);
    // If either hash is missing there is nothing to compare and the tap goes ahead. A similarity
    // exactly at the threshold counts as unchanged.
    if (before && now && PerceptualHashService::similarity(*before, *now) < EngineContext::kStalenessSimilarity) {
      // Interrupted or not, the second look follows.
      (void)with_.clock.sleepFor(kStalenessRecheckDelay, token);
      auto again = engine_.screen().captureScreenshot(token);
      if (!again) {
        throw AutomationError::evaluationUnavailable(
            "The device screen could not be captured to confirm tap-coordinate staleness.");
      }
      const auto later = tileHash(again, box);
      // The second look is compared with the capture before dispatch, not with the analysis. Alike
      // means the screen has come to rest on its new look, so the tap is dropped; different means
      // it was still moving or flickered for a frame, so the tap goes on. Here a missing hash ends
      // the tap.
      if (!later || PerceptualHashService::similarity(*later, *now) >= EngineContext::kStalenessSimilarity) {
        engine_.update(&EngineStatus::lastAnalysisResult,
                       "Tap aborted: the screen changed under '" + target +
                           "' between analysis and dispatch \u2014 the decided coordinates were stale.");
        // Leaves before the loop, so an aborted tap is neither stored, queued for a recheck nor
        // followed by the settle wait.
        return false;
      }
    }
  }

  for (int sent = 0; sent < tapCount; ++sent) {
    // Fetched and checked anew for each tap, so a refusal between two taps keeps the remaining
    // ones from being sent.
    auto injector = engine_.eventInjector();
    if (auto* coordinator = engine_.activeTargetCoordinator()) coordinator->validateActiveInjector(*injector, false);
    injector->tap(dispatched);
    base::log(base::LogLevel::info, base::LogTag::EventInjection,
              "TapDispatch", "tap injected for '" + target + "' at (" + std::to_string(dispatched.midX()) + ", " +
                  std::to_string(dispatched.midY()) + ")");
    if (with_.noteDirectInput) with_.noteDirectInput(with_.clock.now());
  }

  // Built outside the branch because the background recheck needs the key even when nothing is
  // stored.
  const auto key = VisualBrainService::actionMemoryKey(BrainActionType::tap, target);
  if (recordToMemory) {
    BrainMemorizedAction record;
    record.actionType = BrainActionType::tap;
    record.description = target;
    record.normalizedCoordinate = point;
    record.contourBbox = box;
    if (tile.contour.ocrResult) record.ocrText = tile.contour.ocrResult->text;
    record.deviceResolution = engine_.activeRun().currentResolution;
    record.recordedAt = with_.clock.now();
    // Taken from the capture before the tap, so the record holds how the element looked when it
    // was chosen, not the screen it led to. The hash box is set only along with a hash.
    record.pHash = tileHash(preDispatchCapture, box);
    if (record.pHash) record.pHashBbox = box;
    record.colorHash = PerceptualHashService::colorHash(*preDispatchCapture, box);
    if (with_.memory.recordAction(key, record)) {
      engine_.update(&EngineStatus::currentAction, "Memory saved: '" + std::string(base::firstGraphemes(target, 25)) + "' at (" +
                                                       internal::percent(point.x) + ", " + internal::percent(point.y) +
                                                       ") [" + record.ocrText.value_or("no OCR") + "]");
    }
  }
  // Every dispatched tap is checked again in the background, remembered or not: a tap that hit
  // the wrong element stops the run before the next step acts on the screen it led to.
  engine_.scheduleTapMemoryValidation(key, target, preDispatchCapture, point);
  // Watches the whole screen rather than the tile, as a tap can change any part of it.
  engine_.screen().waitForStableScreen({0, 0, 1, 1}, EngineContext::kDispatchSettleTimeout, token);
  return true;
}

}  // namespace quarnel::automation
