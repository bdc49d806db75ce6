// The end of every resolved tap: the staleness check against the analysis screenshot, the
// injected taps, the visual memory record and the settle wait.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/internal/geometry_checks.hpp"
#include "app/automation/internal/step_texts.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/perceptual_hash.hpp"
#include "app/vision/vision_records.hpp"
#include "base/log.hpp"

namespace quarnel::automation {
namespace {

using internal::finite;
using vision::ImageUtils;
using vision::PerceptualHashService;

constexpr auto kStableScreenInterval = std::chrono::milliseconds(250);
constexpr auto kStalenessRecheckDelay = std::chrono::milliseconds(300);
// Two 256-bit hashes agree when at most one bit differs.
constexpr double kStableSimilarity = 255.0 / 256.0;
// A settle wait longer than this is a fault in the data that asked for it, not a wish.
constexpr double kMaxStableTimeout = 60;

std::optional<PerceptualHashService::Hash256> regionHash(const ImagePtr& image, const base::NormalizedRect& region) {
  if (!image) return std::nullopt;
  auto crop = ImageUtils::crop(*image, region.x, region.y, region.width, region.height);
  if (!crop) return std::nullopt;
  return PerceptualHashService::hash256(*crop);
}

std::optional<std::uint64_t> tileHash(const ImagePtr& image, const base::NormalizedRect& box) {
  if (!image) return std::nullopt;
  auto crop = ImageUtils::crop(*image, box.x, box.y, box.width, box.height);
  if (!crop) return std::nullopt;
  return PerceptualHashService::pHash64(*crop);
}

}  // namespace

int AutomationCommandCenter::stableScreenAttemptLimit(double timeout) {
  if (!std::isfinite(timeout) || timeout < 0) timeout = 0;
  timeout = std::min(timeout, kMaxStableTimeout);
  return std::max(3, static_cast<int>(std::round(timeout * 4)));
}

void AutomationCommandCenter::waitForStableScreen(const base::NormalizedRect& region, double timeout,
                                                  const base::CancellationToken& token) {
  const CaptureCauseScope cause(CaptureCause::settle);
  const int limit = stableScreenAttemptLimit(timeout);
  std::vector<PerceptualHashService::Hash256> history;
  int similarSteps = 0;
  int failedCaptures = 0;
  const auto agree = [](const auto& a, const auto& b) { return PerceptualHashService::similarity(a, b) >= kStableSimilarity; };
  for (int attempt = 0; attempt < limit; ++attempt) {
    auto hash = regionHash(captureScreenshot(token), region);
    if (!hash) {
      ++failedCaptures;
      history.clear();
      similarSteps = 0;
    } else {
      history.push_back(*hash);
      if (history.size() >= 2) {
        if (agree(history.back(), history[history.size() - 2])) {
          if (++similarSteps >= 2) {
            if (history.size() >= 3 && agree(history.back(), history[history.size() - 3])) return;
            similarSteps = 0;
          }
        } else {
          similarSteps = 0;
        }
      }
    }
    if (attempt < limit - 1 && !clock_->sleepFor(kStableScreenInterval, token)) return;
  }
  std::string message = "screen not stable after " + std::to_string(limit * 250) + " ms";
  if (failedCaptures > 0) message += " (" + std::to_string(failedCaptures) + " capture failure(s))";
  base::log(base::LogLevel::info, base::LogTag::Automation, message);
}

bool AutomationCommandCenter::dispatchTap(const vision::GridTile& tile, const base::NormalizedRect& tapRect,
                                          const std::string& target, int tapCount, bool recordToMemory,
                                          ImagePtr preDispatchCapture, const base::CancellationToken& token) {
  // The rectangle comes from AI answers and stored memory: never let a non-number become a tap,
  // and keep its centre on the screen.
  if (!finite(tapRect)) {
    throw AutomationError::evaluationUnavailable("The tap point for '" + target + "' is not a position on the screen.");
  }
  const base::NormalizedPoint point{std::clamp(tapRect.midX(), 0.0, 1.0), std::clamp(tapRect.midY(), 0.0, 1.0)};
  const base::NormalizedRect dispatched{point.x - tapRect.width / 2, point.y - tapRect.height / 2, tapRect.width,
                                        tapRect.height};
  if (!preDispatchCapture) {
    throw AutomationError::evaluationUnavailable("The device screen could not be captured before dispatching the tap.");
  }
  const auto& box = tile.contour.boundingBox;
  if (const auto& analysis = tapAnalysisScreenshot()) {
    const auto before = tileHash(analysis, box);
    const auto now = tileHash(preDispatchCapture, box);
    if (before && now && PerceptualHashService::similarity(*before, *now) < kStalenessSimilarity) {
      // Interrupted or not, the second look follows.
      (void)clock_->sleepFor(kStalenessRecheckDelay, token);
      auto again = captureScreenshot(token);
      if (!again) {
        throw AutomationError::evaluationUnavailable(
            "The device screen could not be captured to confirm tap-coordinate staleness.");
      }
      const auto later = tileHash(again, box);
      if (!later || PerceptualHashService::similarity(*later, *now) >= kStalenessSimilarity) {
        setLastAnalysisResult("Tap aborted: the screen changed under '" + target +
                              "' between analysis and dispatch \u2014 the decided coordinates were stale.");
        return false;
      }
    }
  }

  for (int sent = 0; sent < tapCount; ++sent) {
    auto injector = eventInjector();
    if (auto* coordinator = activeTargetCoordinator()) coordinator->validateActiveInjector(*injector, false);
    injector->tap(dispatched);
    base::log(base::LogLevel::info, base::LogTag::EventInjection,
              "tap injected for '" + target + "' at (" + std::to_string(dispatched.midX()) + ", " +
                  std::to_string(dispatched.midY()) + ")");
    if (dependencies_.noteDirectInput) dependencies_.noteDirectInput(clock_->now());
  }

  const auto key = VisualBrainService::actionMemoryKey(BrainActionType::tap, target);
  // A re-check costs an AI call and its "invalid" verdict can abort the run, so it is queued
  // only for a tap that memory now holds; one that was never stored has nothing to re-check.
  bool remembered = false;
  if (recordToMemory) {
    BrainMemorizedAction record;
    record.actionType = BrainActionType::tap;
    record.description = target;
    record.normalizedCoordinate = point;
    record.contourBbox = box;
    if (tile.contour.ocrResult) record.ocrText = tile.contour.ocrResult->text;
    record.deviceResolution = currentResolution();
    record.recordedAt = clock_->now();
    record.pHash = tileHash(preDispatchCapture, box);
    if (record.pHash) record.pHashBbox = box;
    record.colorHash = PerceptualHashService::colorHash(*preDispatchCapture, box);
    remembered = visualBrain_->recordAction(key, record);
    if (remembered) {
      setCurrentAction("Memory saved: '" + target.substr(0, 25) + "' at (" + internal::percent(point.x) + ", " +
                       internal::percent(point.y) + ") [" + record.ocrText.value_or("no OCR") + "]");
    }
  }
  if (remembered) scheduleTapMemoryValidation(key, target, preDispatchCapture, point);
  waitForStableScreen({0, 0, 1, 1}, kDispatchSettleTimeout, token);
  return true;
}

}  // namespace quarnel::automation
