// The geometry of the live preview's focus veil without Qt: which region of the screen a running
// step works on, where the sharp cutout lies in the shown frame, how round its corners are, the
// corner arcs' tails and the marching outline's phase, and the size a frame is shown at. The
// QML draws what these say; the looks (colours, widths, timings) are data here as well.
#pragma once

#include <optional>

#include "app/shell/theme.hpp"
#include "base/geometry.hpp"

namespace quarnel::ui::preview {

// A rectangle in points of the shown frame, origin top-left.
struct PointRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const PointRect&) const = default;
};

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct PointSize {
  double width = 0;
  double height = 0;
  bool operator==(const PointSize&) const = default;
};

struct FocusVeilLooks {
  static constexpr double maxDimension = 620;   // the preview size
  static constexpr double phoneAspect = 2.16;
  static constexpr double iosCornerRadius = 38;
  static constexpr double androidCornerRadius = 0;
  static constexpr double frameInset = 5;       // least distance of the cutout from the edges
  static constexpr double featherRadius = 1;
  static constexpr double veilScale = 0.7;      // the blur works on the frame at this scale
  static constexpr double blurRadius = 6;
  static constexpr double saturation = 0.5;
  static constexpr double dashOn = 3;
  static constexpr double dashOff = 5;
  static constexpr double marchSpeed = 14;      // points per second
  static constexpr double marchFramesPerSecond = 30;
  static constexpr double minCutoutRadius = 6;
  static constexpr double maxCutoutRadius = 18;
  // The targeting frame: its marching outline and corner arcs in the light accent, each with a
  // glow in the accent and a dark halo that keeps it legible over a light screen.
  static constexpr shell::Rgba focusAccent{0.404, 0.910, 0.976, 1};
  static constexpr shell::Rgba focusGlow{0.133, 0.827, 0.933, 1};
  static constexpr shell::Rgba focusHalo{0, 0, 0, 0.6};
  static constexpr double haloRadius = 1.5;
  static constexpr double outlineWidth = 1, outlineOpacity = 0.75, outlineGlowOpacity = 0.5, outlineGlowRadius = 3;
  static constexpr double cornerWidth = 2, cornerOpacity = 0.95, cornerGlowOpacity = 0.6, cornerGlowRadius = 4;
};

// Worth focusing on: clamped into the screen, both sides above 0.01 (and at most 1).
bool isUsableFocusRect(const base::NormalizedRect& rect);
// Clamped into the unit square; the whole screen when none, too thin, or the whole screen
// within 0.001.
base::NormalizedRect normalizedFocusRect(const std::optional<base::NormalizedRect>& rect);
// `rect` kept `inset` points inside `container`; unchanged when that would empty it.
PointRect clampCutoutRect(const PointRect& rect, const PointRect& container, double inset);
// min(width, height) × 0.25, within [6, 18].
double cutoutCornerRadius(const PointRect& cutout);
// The list bounds while running and usable, else the region of interest; none otherwise.
std::optional<base::NormalizedRect> effectiveFocusRect(bool isTestRunning, const std::optional<base::NormalizedRect>& focusROI,
                                                       const std::optional<base::NormalizedRect>& listBounds);

// Where the veil's hole lies in a frame of `size`, and whether the targeting frame shows.
struct VeilGeometry {
  PointRect cutout;
  double cornerRadius = 0;  // of the cutout, the outline and the corner arcs
  double armLength = 0;     // the straight tails of each corner arc, at most 1 point
  bool showsTargeting = false;
};
VeilGeometry veilGeometry(PointSize size, bool isActive, const std::optional<base::NormalizedRect>& focus);

// A frame scaled down to fit a square of `maxDimension`, never enlarged.
PointSize displayedSize(PointSize image, double maxDimension = FocusVeilLooks::maxDimension);
// The dash phase of the marching outline at `seconds` since the reference date: in (−8, 0].
double marchingPhase(double seconds);

}  // namespace quarnel::ui::preview
