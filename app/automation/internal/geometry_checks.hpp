// Checks the engine's roads make on screen geometry before they act on it, defined once for
// every road: a coordinate that is not a number must never reach a gesture.
#pragma once

#include <cmath>

#include "base/geometry.hpp"

namespace quarnel::automation::internal {

inline bool finite(const base::NormalizedPoint& point) { return std::isfinite(point.x) && std::isfinite(point.y); }

inline bool finite(const base::NormalizedRect& rect) {
  return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

}  // namespace quarnel::automation::internal
