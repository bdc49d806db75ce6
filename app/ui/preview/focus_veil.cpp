#include "app/ui/preview/focus_veil.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel::ui::preview {

namespace {

// x and y into [0, 1]; the sides cut to what is left of the screen, and at least 0.
base::NormalizedRect clampedToScreen(const base::NormalizedRect& rect) {
  const double x = std::clamp(rect.x, 0.0, 1.0);
  const double y = std::clamp(rect.y, 0.0, 1.0);
  return {x, y, std::max(std::min(rect.width, 1 - x), 0.0), std::max(std::min(rect.height, 1 - y), 0.0)};
}

const base::NormalizedRect kWholeScreen{0, 0, 1, 1};

bool isWholeScreen(const base::NormalizedRect& rect) {
  return rect.x == 0 && rect.y == 0 && rect.width == 1 && rect.height == 1;
}

}  // namespace

bool isUsableFocusRect(const base::NormalizedRect& rect) {
  const auto clamped = clampedToScreen(rect);
  return clamped.width > 0.01 && clamped.height > 0.01 && clamped.width <= 1 && clamped.height <= 1;
}

base::NormalizedRect normalizedFocusRect(const std::optional<base::NormalizedRect>& rect) {
  if (!rect) return kWholeScreen;
  const auto clamped = clampedToScreen(*rect);
  if (clamped.width <= 0.01 || clamped.height <= 0.01) return kWholeScreen;
  if (std::abs(clamped.x) < 0.001 && std::abs(clamped.y) < 0.001 && std::abs(clamped.width - 1) < 0.001 &&
      std::abs(clamped.height - 1) < 0.001)
    return kWholeScreen;
  return clamped;
}

PointRect clampCutoutRect(const PointRect& rect, const PointRect& container, double inset) {
  if (!(rect.width > 0) || !(rect.height > 0)) return rect;
  const double loX = std::max(rect.x, container.x + inset);
  const double loY = std::max(rect.y, container.y + inset);
  const double hiX = std::min(rect.x + rect.width, container.x + container.width - inset);
  const double hiY = std::min(rect.y + rect.height, container.y + container.height - inset);
  if (loX < hiX && loY < hiY) return {loX, loY, hiX - loX, hiY - loY};
  return rect;
}

double cutoutCornerRadius(const PointRect& cutout) {
  return std::clamp(std::min(cutout.width, cutout.height) * 0.25, FocusVeilLooks::minCutoutRadius,
                    FocusVeilLooks::maxCutoutRadius);
}

std::optional<base::NormalizedRect> effectiveFocusRect(bool isTestRunning, const std::optional<base::NormalizedRect>& focusROI,
                                                       const std::optional<base::NormalizedRect>& listBounds) {
  if (!isTestRunning) return std::nullopt;
  // Passed on as it came, not clamped.
  if (listBounds && isUsableFocusRect(*listBounds)) return listBounds;
  if (focusROI && isUsableFocusRect(*focusROI)) return focusROI;
  return std::nullopt;
}

VeilGeometry veilGeometry(PointSize size, bool isActive, const std::optional<base::NormalizedRect>& focus) {
  const auto n = normalizedFocusRect(focus);
  const PointRect pixels{n.x * size.width, n.y * size.height, n.width * size.width, n.height * size.height};
  VeilGeometry geometry;
  geometry.cutout = clampCutoutRect(pixels, {0, 0, size.width, size.height}, FocusVeilLooks::frameInset);
  geometry.cornerRadius = cutoutCornerRadius(geometry.cutout);
  const double arm = std::min(geometry.cutout.width, geometry.cutout.height) * 0.5 - geometry.cornerRadius - 2;
  geometry.armLength = std::clamp(arm, 0.0, 1.0);
  geometry.showsTargeting = isActive && !isWholeScreen(n);
  return geometry;
}

PointSize displayedSize(PointSize image, double maxDimension) {
  if (!(image.width > 0 && image.height > 0)) return {0, 0};
  const double scale = std::clamp(maxDimension / std::max(image.width, image.height), 0.0, 1.0);
  return {image.width * scale, image.height * scale};
}

double marchingPhase(double seconds) {
  const double period = FocusVeilLooks::dashOn + FocusVeilLooks::dashOff;
  return -std::fmod(seconds * FocusVeilLooks::marchSpeed, period);
}

}  // namespace quarnel::ui::preview
