#include "base/geometry.hpp"

#include <algorithm>

namespace quarnel::base {

bool NormalizedRect::contains(const NormalizedRect& o) const {
  return o.minX() >= minX() && o.minY() >= minY() && o.maxX() <= maxX() && o.maxY() <= maxY();
}

bool NormalizedRect::intersects(const NormalizedRect& o) const {
  return o.minX() <= maxX() && minX() <= o.maxX() && o.minY() <= maxY() && minY() <= o.maxY();
}

std::optional<NormalizedRect> NormalizedRect::intersection(const NormalizedRect& o) const {
  if (!intersects(o)) return std::nullopt;
  double left = std::max(minX(), o.minX()), top = std::max(minY(), o.minY());
  double right = std::min(maxX(), o.maxX()), bottom = std::min(maxY(), o.maxY());
  return NormalizedRect{left, top, right - left, bottom - top};
}

NormalizedRect NormalizedRect::united(const NormalizedRect& o) const {
  double left = std::min(minX(), o.minX()), top = std::min(minY(), o.minY());
  double right = std::max(maxX(), o.maxX()), bottom = std::max(maxY(), o.maxY());
  return NormalizedRect{left, top, right - left, bottom - top};
}

}  // namespace quarnel::base
