// The screen road's captures: the screenshot of this moment from whichever source is installed,
// the device's newest frame for the continuous video, the fallback while the stream is stalled,
// and a step's region of the screen (its mask and the safe area).
#include <algorithm>
#include <chrono>
#include <string>

#include "app/automation/screen/screen_road.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_records.hpp"

namespace quarnel::automation {
namespace {

// Read only: a capture is handed out const and every reader that draws on a screen draws on a
// copy of its own (the annotated, masked, marked and fitted images), so the pixels can be the
// decoder's remembered ones instead of a copy of them.
ImagePtr decoded(const std::optional<injection::ScreenImage>& bytes) {
  if (!bytes || bytes->empty()) return nullptr;
  auto image = vision::ImageUtils::readOnlyImageFromData(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return image ? std::make_shared<const vision::Image>(std::move(*image)) : nullptr;
}

// The band kept by a region's mask: its vertical part, then its horizontal suffix.
struct Band {
  vision::ImageUtils::VerticalAnchor vertical;
  double heightFraction;
  vision::ImageUtils::HorizontalAnchor horizontal;
  double widthFraction;
};

Band bandOf(core::RegionOfInterest region) {
  using V = vision::ImageUtils::VerticalAnchor;
  using H = vision::ImageUtils::HorizontalAnchor;
  const std::string name(core::rawValue(region));
  Band band{V::full, 1, H::full, 1};
  if (name.starts_with("content")) band.vertical = V::middle, band.heightFraction = 0.75;
  else if (name.starts_with("top20")) band.vertical = V::top, band.heightFraction = 0.2;
  else if (name.starts_with("bottom15")) band.vertical = V::bottom, band.heightFraction = 0.15;
  else if (name.starts_with("top33")) band.vertical = V::top, band.heightFraction = 0.33;
  else if (name.starts_with("bottom33")) band.vertical = V::bottom, band.heightFraction = 0.33;
  if (name.ends_with("Leading50")) band.horizontal = H::left, band.widthFraction = 0.5;
  else if (name.ends_with("Trailing50")) band.horizontal = H::right, band.widthFraction = 0.5;
  else if (name.ends_with("Center33")) band.horizontal = H::center, band.widthFraction = 0.33;
  return band;
}

}  // namespace

// --- Screenshots and regions -------------------------------------------------------------------

ImagePtr ScreenRoad::captureScreenshot(const base::CancellationToken& token) {
  std::uint64_t inputs = 0;
  injection::ScreenImageSource fresh;
  StallAgeSource stall;
  ScreenshotSource latest;
  {
    std::lock_guard lock(installedMutex_);
    // Counted before the capture: an action injected while it runs makes it older, never newer.
    inputs = injectorHandOuts_;
    fresh = requestFreshScreenshot_;
    stall = captureStreamStallAge_;
    latest = latestScreenshot_;
  }
  ImagePtr image;
  if (fresh) {
    deviceCaptures_.count(CaptureCauseScope::current());
    image = decoded(fresh());
  } else if (stall && stall()) {
    image = fallbackScreenshotWithRetry(token);
  } else {
    image = latest ? latest() : nullptr;
  }
  if (image) {
    const auto at = with_.clock.now();
    std::lock_guard lock(installedMutex_);
    newestCapture_ = {image, at, inputs};
  }
  return image;
}

ImagePtr ScreenRoad::screenshotOfThisMoment(const base::CancellationToken& token) {
  const auto now = with_.clock.now();
  {
    std::lock_guard lock(installedMutex_);
    const auto& newest = newestCapture_;
    if (newest.image && newest.inputs == injectorHandOuts_ && newest.at <= now &&
        std::chrono::duration<double>(now - newest.at).count() <= kSameMomentSeconds) {
      return newest.image;
    }
  }
  return captureScreenshot(token);
}

ImagePtr ScreenRoad::fallbackScreenshotWithRetry(const base::CancellationToken& token) {
  injection::ScreenImageSource fallback;
  {
    std::lock_guard lock(installedMutex_);
    fallback = streamOutageFallbackScreenshot_;
  }
  if (!fallback) return nullptr;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    deviceCaptures_.count(CaptureCauseScope::current());
    if (auto image = decoded(fallback())) return image;
    if (token.isCancelled()) return nullptr;
    // A pause cut short by cancellation counts as done; the check above ends the loop next.
    (void)with_.clock.sleepFor(std::chrono::seconds(1), token);
  }
  return nullptr;
}

base::NormalizedRect ScreenRoad::regionRect(core::RegionOfInterest region) const {
  const auto insets = installedInjector()->normalizedSafeAreaInsets();
  const base::NormalizedRect usable{insets.left, insets.top, std::max(0.0, 1 - insets.left - insets.right),
                                    std::max(0.0, 1 - insets.top - insets.bottom)};
  // Regions that do not meet the usable area leave nothing to act on.
  return core::normalizedBounds(region).intersection(usable).value_or(base::NormalizedRect{});
}

ImagePtr ScreenRoad::maskToRegion(const ImagePtr& image, core::RegionOfInterest region) {
  if (!image || region == core::RegionOfInterest::all) return image;
  const Band band = bandOf(region);
  auto masked =
      vision::ImageUtils::highlightRegion(*image, band.vertical, band.horizontal, band.heightFraction, band.widthFraction);
  return masked ? std::make_shared<const vision::Image>(std::move(*masked)) : nullptr;
}

ImagePtr ScreenRoad::captureRegionScreenshot(ImagePtr screenshot, core::RegionOfInterest region,
                                                          const base::CancellationToken& token) {
  if (!screenshot) screenshot = captureScreenshot(token);
  if (!screenshot) return nullptr;
  ImagePtr masked = maskToRegion(screenshot, region);
  if (!masked) return nullptr;
  const auto insets = installedInjector()->normalizedSafeAreaInsets();
  if (insets == injection::SafeAreaInsets{}) return masked;
  auto safe = vision::ImageUtils::clearMargins(*masked, insets.top, insets.bottom, insets.left, insets.right);
  return safe ? std::make_shared<const vision::Image>(std::move(*safe)) : masked;
}

}  // namespace quarnel::automation
