// Drag targets placed from the plain words of a step, without asking the AI service: "to 75%",
// "to the top", "to the bottom right", "to the center". Word tests are substring tests on the
// lower-cased text, so "up" is found in "upper" and "right" in "brightness"; that is how users'
// descriptions have always been read and changing it would move existing tests' targets.
// Pure functions, safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/automation/drag_records.hpp"

namespace quarnel::automation::DragGeometry {

enum class Axis { horizontal, vertical };
std::string_view rawValue(Axis axis);  // "horizontal", "vertical"

// A percentage along the track (or the screen without one), else the directional words;
// nothing when the text has neither. Both coordinates are clamped to 0.05 to 0.95.
std::optional<DragTargetDecision> geometricTarget(std::string_view description,
                                                  const std::optional<base::NormalizedRect>& trackBounds,
                                                  const base::NormalizedPoint& from);

// The axis a percentage runs along: named by a word, else the track's shape, else the axis
// whose screen edge the start point is farther from.
Axis axis(std::string_view lowercasedDescription, const std::optional<base::NormalizedRect>& trackBounds,
          const base::NormalizedPoint& from);

// The percentage a description names ("to 75%" gives 75); nothing without one.
std::optional<double> percentOf(std::string_view description);

// The point `percent` along a track whose bounds are known, from its left or top end: the
// track's own shape decides the axis when it is clearly longer one way (a word such as the
// "right" in "brightness" says nothing about a vertical slider), else `axis` does. The point
// stays on the track and on the screen.
DragTargetDecision pointOnTrack(std::string_view description, double percent, const base::NormalizedRect& track,
                                const base::NormalizedPoint& from);

// "left", "right", "up", "down" (trimmed, any letter case) as a unit vector; nothing otherwise.
std::optional<std::pair<double, double>> direction(std::string_view word);

constexpr double kClampLow = 0.05;
constexpr double kClampHigh = 0.95;

}  // namespace quarnel::automation::DragGeometry
