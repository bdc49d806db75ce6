// Rectangles and points in normalised screen coordinates, the one form in which steps, the
// device layer and the vision toolkit pass positions on a screen to each other. Each record
// that stores one keeps its own coder.
#pragma once

#include <optional>

namespace quarnel::base {

// Fractions of the screen's width and height: 0 at the left and top edges, 1 at the right and
// bottom edges, y growing downward. Nothing clamps it: values outside 0 to 1 are kept.
struct NormalizedPoint {
  double x = 0;
  double y = 0;

  bool operator==(const NormalizedPoint&) const = default;  // NaN makes two points unequal
};

struct NormalizedRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
  double area() const { return width * height; }

  // Edges included: an equal rectangle counts as contained.
  bool contains(const NormalizedRect& other) const;
  // Touching edges count as intersecting, so that boxes which only meet are neighbours.
  bool intersects(const NormalizedRect& other) const;
  // The overlap, or nothing when the two do not meet (touching edges give a zero-size overlap).
  std::optional<NormalizedRect> intersection(const NormalizedRect& other) const;
  NormalizedRect united(const NormalizedRect& other) const;

  // Converts a box given with a bottom-left origin.
  static NormalizedRect fromBottomLeftOrigin(double x, double y, double width, double height) {
    return NormalizedRect{x, 1 - y - height, width, height};
  }

  bool operator==(const NormalizedRect&) const = default;
};

}  // namespace quarnel::base
