// The settle wait every road ends its gestures with: captures a quarter second apart until the
// region's perceptual hash holds still.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/automation/screen/screen_road.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/perceptual_hash.hpp"
#include "base/log.hpp"

namespace quarnel::automation {
namespace {

using vision::ImageUtils;
using vision::PerceptualHashService;

constexpr auto kStableScreenInterval = std::chrono::milliseconds(250);
// Two 256-bit hashes agree when at most one bit differs.
constexpr double kStableSimilarity = 255.0 / 256.0;
// A settle wait longer than this is a fault in the data that asked for it, not a wish.
constexpr double kMaxStableTimeout = 60;

std::optional<PerceptualHashService::Hash256> regionHash(const ImagePtr& image, const base::NormalizedRect& region) {
  if (!image) return std::nullopt;
  auto crop = ImageUtils::cropView(*image, region.x, region.y, region.width, region.height);
  if (!crop) return std::nullopt;
  return PerceptualHashService::hash256(*crop);
}

}  // namespace

int ScreenRoad::stableScreenAttemptLimit(double timeout) {
  if (!std::isfinite(timeout) || timeout < 0) timeout = 0;
  timeout = std::min(timeout, kMaxStableTimeout);
  return std::max(3, static_cast<int>(std::round(timeout * 4)));
}

void ScreenRoad::waitForStableScreen(const base::NormalizedRect& region, double timeout,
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
    if (attempt < limit - 1 && !with_.clock.sleepFor(kStableScreenInterval, token)) return;
  }
  std::string message = "screen not stable after " + std::to_string(limit * 250) + " ms";
  if (failedCaptures > 0) message += " (" + std::to_string(failedCaptures) + " capture failure(s))";
  base::log(base::LogLevel::info, base::LogTag::Automation, "ScreenSettling", message);
}

}  // namespace quarnel::automation
