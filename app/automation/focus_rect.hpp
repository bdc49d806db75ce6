// The focus rectangle the preview draws around a target: a small target widened to a square
// the eye finds on the screen.
#pragma once

#include <optional>
#include <utility>

#include "base/geometry.hpp"

namespace quarnel::automation {

// Widens a small target to a minimum square on screen (0.2 of the shorter side; 0.2 of each
// side when the screen size is not known), kept inside `bounds`.
base::NormalizedRect paddedTargetRect(std::optional<std::pair<double, double>> screenSize,
                                      const base::NormalizedRect& rect, const base::NormalizedRect& bounds);

}  // namespace quarnel::automation
