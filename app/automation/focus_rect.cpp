/*
 * Widens each axis of a small target about its centre, then slides it back inside the bounds, so a
 * target near an edge keeps its minimum size where there is room.
 */
#include "app/automation/focus_rect.hpp"

#include <algorithm>

namespace quarnel::automation {

base::NormalizedRect paddedTargetRect(std::optional<std::pair<double, double>> screenSize,
                                      const base::NormalizedRect& rect, const base::NormalizedRect& bounds) {
  double minW = 0.2, minH = 0.2;
  if (screenSize && screenSize->first > 0 && screenSize->second > 0) {
    // On a 400 by 800 screen side is 80, so minW is 0.2 and minH 0.1: unequal fractions, equal
    // lengths.
    const double side = 0.2 * std::min(screenSize->first, screenSize->second);
    minW = side / screenSize->first;
    minH = side / screenSize->second;
  }
  const auto widen = [](double low, double high, double minimum, double boundLow, double boundHigh) {
    if (high - low < minimum) {
      const double grow = (minimum - (high - low)) / 2;
      low -= grow;
      high += grow;
      // With low at -0.05 and boundLow 0, high gains 0.05 and the width is kept.
      if (low < boundLow) {
        high += boundLow - low;
        low = boundLow;
      }
      if (high > boundHigh) {
        low -= high - boundHigh;
        high = boundHigh;
      }
      // Matters when the bounds are narrower than the minimum: the slide then overshoots, and the
      // result shrinks to the bounds.
      low = std::max(low, boundLow);
      high = std::min(high, boundHigh);
    }
    return std::pair{low, high};
  };
  const auto [left, right] = widen(rect.minX(), rect.maxX(), minW, bounds.minX(), bounds.maxX());
  const auto [top, bottom] = widen(rect.minY(), rect.maxY(), minH, bounds.minY(), bounds.maxY());
  return {left, top, right - left, bottom - top};
}

}  // namespace quarnel::automation
