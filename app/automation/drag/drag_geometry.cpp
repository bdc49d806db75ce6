// Drag targets from the words of a step.
#include "app/automation/drag/drag_geometry.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "base/text.hpp"

namespace quarnel::automation::DragGeometry {
namespace {

// Turns the words of a drag description into a point in normalised screen coordinates, using
// nothing but the text, an optional track and the handle's position. A percentage is tried first
// and laid along an axis chosen by axis; after that come direction words, and if neither is found
// the result is empty so that the caller can try another way. pointOnTrack is the variant for a
// percentage and track already known, and direction reads a one-word answer. The functions keep no
// state between calls.
constexpr double kNearEdge = 0.1;
constexpr double kFarEdge = 0.9;
constexpr double kMiddle = 0.5;
constexpr double kTrackShapeRatio = 1.2;

// Looks for a substring and is case-sensitive, so the text has to be lowercased beforehand; "up"
// is also found in "upper".
bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

template <class... Words>
bool hasAny(std::string_view text, Words... words) {
  return (has(text, words) || ...);
}

double clamped(double value) { return std::clamp(value, kClampLow, kClampHigh); }

// The digits before the first "%"; an overlong number stays a double (it only clamps), never
// an integer that could overflow.
std::optional<double> percentage(const std::string& lowered) {
  // Static, so the pattern is compiled once and not on every call.
  static const std::regex pattern(R"(\d+%)");
  std::smatch match;
  if (!std::regex_search(lowered, match, pattern)) return std::nullopt;
  std::string digits = match.str();
  digits.pop_back();
  char* end = nullptr;
  const double value = std::strtod(digits.c_str(), &end);
  if (end == digits.c_str()) return std::nullopt;
  return value;
}

std::string wholeNumber(double value) {
  // The largest finite double has 309 digits before the point, so even an absurd percentage fits.
  char text[512];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

}  // namespace

std::string_view rawValue(Axis axis) { return axis == Axis::horizontal ? "horizontal" : "vertical"; }

// Expects lowercased text. Words win over the track's shape, and the shape over the handle's
// position; horizontal words are looked for first, so "top right" gives horizontal.
Axis axis(std::string_view text, const std::optional<base::NormalizedRect>& track, const base::NormalizedPoint& from) {
  if (hasAny(text, "right", "left", "horizontal", "across", "width")) return Axis::horizontal;
  if (hasAny(text, "up", "down", "top", "bottom", "vertical", "height")) return Axis::vertical;
  if (track && track->width > kTrackShapeRatio * track->height) return Axis::horizontal;
  if (track && track->height > kTrackShapeRatio * track->width) return Axis::vertical;
  // Distances to the nearest side edge and to the nearest top or bottom edge. A handle at (0.5,
  // 0.9) has 0.5 and 0.1, so it is taken to move vertically; a tie is vertical too.
  const double ex = std::min(from.x, 1 - from.x);
  const double ey = std::min(from.y, 1 - from.y);
  return ex >= ey ? Axis::vertical : Axis::horizontal;
}

std::optional<DragTargetDecision> geometricTarget(std::string_view description,
                                                  const std::optional<base::NormalizedRect>& track,
                                                  const base::NormalizedPoint& from) {
  const std::string lowered = base::lowercased(description);
  if (auto value = percentage(lowered)) {
    const double p = *value / 100;
    // Without a track the percentage is measured over the whole screen, and the other coordinate
    // stays at the handle's.
    const base::NormalizedRect reference = track.value_or(base::NormalizedRect{0, 0, 1, 1});
    const Axis along = axis(lowered, track, from);
    base::NormalizedPoint point;
    if (along == Axis::vertical) {
      point = {track ? track->midX() : from.x, reference.y + p * reference.height};
    } else {
      // With a track at x 0.1, y 0.5, 0.8 wide and 0.04 high, 75% gives x = 0.1 + 0.75 * 0.8 = 0.7
      // and y = 0.52, the track's middle line.
      point = {reference.x + p * reference.width, track ? track->midY() : from.y};
    }
    return DragTargetDecision{{clamped(point.x), clamped(point.y)},
                              DragTargetResolutionMethod::geometric,
                              "Geometric: " + wholeNumber(*value) + "% along " + std::string(rawValue(along)) +
                                  " axis (track=" + (track ? "detected" : "screen") + ")"};
  }

  // Starting from the handle keeps the coordinate no word mentions: "left" from (0.6, 0.3) gives
  // (0.1, 0.3), while "top left" sets both.
  base::NormalizedPoint point = from;
  bool found = false;
  if (hasAny(lowered, "top", "up")) point.y = kNearEdge, found = true;
  if (hasAny(lowered, "bottom", "down")) point.y = kFarEdge, found = true;
  // "center" and "middle" set both coordinates and so replace what the edge words chose.
  if (has(lowered, "center")) {
    point = {kMiddle, kMiddle};
    found = true;
  } else {
    if (has(lowered, "left")) point.x = kNearEdge, found = true;
    if (has(lowered, "right")) point.x = kFarEdge, found = true;
    if (has(lowered, "middle")) point = {kMiddle, kMiddle}, found = true;
  }
  if (!found) return std::nullopt;
  return DragTargetDecision{{clamped(point.x), clamped(point.y)},
                            DragTargetResolutionMethod::geometric,
                            "Geometric (directional) for '" + std::string(description) + "'"};
}

// Gives the number as written, without limiting it to 100; pointOnTrack does that itself.
std::optional<double> percentOf(std::string_view description) { return percentage(base::lowercased(description)); }

DragTargetDecision pointOnTrack(std::string_view description, double percent, const base::NormalizedRect& track,
                                const base::NormalizedPoint& from) {
  Axis along = axis(base::lowercased(description), track, from);
  // Here a clearly elongated track overrules the words, the reverse of the order in axis, whose
  // choice stands for nearly square tracks.
  if (track.width > kTrackShapeRatio * track.height) along = Axis::horizontal;
  if (track.height > kTrackShapeRatio * track.width) along = Axis::vertical;
  // Limits the share before it is applied, so 150% ends at the track's far end and not beyond it.
  const double p = std::clamp(percent / 100, 0.0, 1.0);
  base::NormalizedPoint point = along == Axis::horizontal ? base::NormalizedPoint{track.x + p * track.width, track.midY()}
                                                          : base::NormalizedPoint{track.midX(), track.y + p * track.height};
  point = {std::clamp(point.x, 0.0, 1.0), std::clamp(point.y, 0.0, 1.0)};
  return DragTargetDecision{point, DragTargetResolutionMethod::geometric,
                            "Geometric: " + wholeNumber(percent) + "% along " + std::string(rawValue(along)) +
                                " axis (track=detected)"};
}

// Compares the whole trimmed word, so " Left " is accepted and "sideways" gives nothing. Y grows
// downward, which makes "up" negative.
std::optional<std::pair<double, double>> direction(std::string_view word) {
  const std::string lowered = base::lowercased(base::trimmed(word));
  if (lowered == "left") return std::pair{-1.0, 0.0};
  if (lowered == "right") return std::pair{1.0, 0.0};
  if (lowered == "up") return std::pair{0.0, -1.0};
  if (lowered == "down") return std::pair{0.0, 1.0};
  return std::nullopt;
}

}  // namespace quarnel::automation::DragGeometry
