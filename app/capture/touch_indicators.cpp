/*
 * Draws tap, drag and scroll markers onto a copy of a video frame, each posed purely from its age.
 * renderFrameWithIndicators prunes the caller's list, then hands every remaining indicator to the
 * draw function for its kind. That function turns fractional positions into points, asks a pose
 * function for scale, opacity and travel at that age, and paints trails and arrows first so the
 * disc ends on top. No animation state is kept between frames: the caller's list and the `now` it
 * passes decide what shows.
 */
#include "app/capture/touch_indicators.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <cairo.h>

#include "app/vision/image.hpp"

namespace quarnel::capture {

namespace {

constexpr double kAccentRed = 0.133, kAccentGreen = 0.827, kAccentBlue = 0.933;

// Callers may pass progress from before or after a phase: the clamp makes the curves hold their
// end values. The tap marker's rest between 0.5 s and 0.6 s depends on this.
double clamp01(double m) { return std::clamp(m, 0.0, 1.0); }
// Slow at both ends; the two branches meet at 0.5. Progress 0.25 gives 0.0625 and 0.75 gives
// 0.9375.
double easeInOutCubic(double m) {
  m = clamp01(m);
  return m < 0.5 ? 4 * m * m * m : 1 - std::pow(2 - 2 * m, 3) / 2;
}
double easeOutCubic(double m) { return 1 - std::pow(1 - clamp01(m), 3); }
double easeInCubic(double m) { return std::pow(clamp01(m), 3); }
// Stays 1 until `from`, then falls to 0 over `span` seconds, fastest at first: with from 0.9 and
// span 0.4, t = 1.1 is halfway and gives 0.5³ = 0.125.
double fadeCube(double t, double from, double span) { return std::pow(1 - clamp01((t - from) / span), 3); }

// The later date comes first; a timestamp ahead of `now` gives a negative age.
double seconds(base::Date later, base::Date earlier) { return std::chrono::duration<double>(later - earlier).count(); }

void accent(cairo_t* cr, double alpha) { cairo_set_source_rgba(cr, kAccentRed, kAccentGreen, kAccentBlue, alpha); }

void circlePath(cairo_t* cr, double x, double y, double diameter) {
  // cairo_arc joins the current point to the arc's start with a line, so any earlier path has to
  // be dropped first.
  cairo_new_path(cr);
  cairo_arc(cr, x, y, diameter / 2, 0, 2 * std::numbers::pi);
}

// The disc all markers share, with its optional glow.
void drawFingerDisc(cairo_t* cr, double x, double y, double diameter, double opacity, double glowRadius, bool glow) {
  // k scales line widths, insets and glow with the disc, so its proportions hold while it grows or
  // shrinks.
  const double radius = diameter / 2, k = diameter / kIndicatorBaseSize;
  if (glow && glowRadius > 0) {
    cairo_save(cr);
    cairo_pattern_t* gradient = cairo_pattern_create_radial(x, y, 0, x, y, glowRadius);
    cairo_pattern_add_color_stop_rgba(gradient, 0, kAccentRed, kAccentGreen, kAccentBlue, 0.6 * opacity);
    // The middle stop sits at the disc's rim, so the glow dims slightly under the disc and fades
    // to nothing outside it. The min keeps the offset within 0 to 1 if the glow is smaller than
    // the disc.
    cairo_pattern_add_color_stop_rgba(gradient, std::min(radius / glowRadius, 1.0), kAccentRed, kAccentGreen,
                                      kAccentBlue, 0.5 * opacity);
    cairo_pattern_add_color_stop_rgba(gradient, 1, kAccentRed, kAccentGreen, kAccentBlue, 0);
    cairo_pattern_set_extend(gradient, CAIRO_EXTEND_NONE);
    cairo_set_source(cr, gradient);
    circlePath(cr, x, y, 2 * glowRadius);
    cairo_fill(cr);
    // cairo_set_source holds its own reference to the gradient, so this drops only ours; the
    // restore then brings back the earlier source.
    cairo_pattern_destroy(gradient);
    cairo_restore(cr);
  }
  cairo_set_source_rgba(cr, 0, 0, 0, 0.4 * opacity);
  circlePath(cr, x, y, diameter);
  cairo_fill(cr);
  accent(cr, 0.15 * opacity);
  circlePath(cr, x, y, diameter - 3 * k);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.45 * opacity);
  cairo_set_line_width(cr, 1.5 * k);
  circlePath(cr, x, y, diameter);
  cairo_stroke(cr);
  // Centred half a line outside the edge, this ring spans radius to radius + k and so covers the
  // outer part of the white rim. Painting it earlier would put the white on top.
  accent(cr, 0.6 * opacity);
  cairo_set_line_width(cr, k);
  circlePath(cr, x, y, diameter + k);
  cairo_stroke(cr);
}

void drawTapIndicator(cairo_t* cr, double x, double y, double width, double height, double t) {
  const auto pose = tapMarkerPose(t);
  const double cx = x * width, cy = y * height;
  if (pose.rippleAlpha > 0) {
    accent(cr, pose.rippleAlpha);
    cairo_set_line_width(cr, 2);
    circlePath(cr, cx, cy, pose.rippleDiameter);
    cairo_stroke(cr);
  }
  if (!pose.discDrawn) return;
  const double diameter = kTouchIndicatorSize * pose.scale, k = diameter / kIndicatorBaseSize;
  drawFingerDisc(cr, cx, cy, diameter, pose.opacity, diameter / 2 + (pose.glow + 6) * k, pose.glow > 0.01);
}

void drawDragIndicator(cairo_t* cr, double sx, double sy, double ex, double ey, double width, double height, double t) {
  // Converted in place from fractions of the frame to points; everything below, the pose included,
  // works in points.
  sx *= width, sy *= height, ex *= width, ey *= height;
  const auto pose = dragMarkerPose(t, sx, sy, ex, ey);
  const double o = pose.opacity, p = pose.travel;
  if (p > 0) {
    accent(cr, 0.35 * o);
    cairo_set_line_width(cr, 5.52);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr);
    cairo_move_to(cr, sx, sy);
    cairo_line_to(cr, pose.x, pose.y);
    cairo_stroke(cr);
  }
  struct Trail {
    double lag, diameter, alpha;
  };
  // Each lag is a share of the path, not a time: at travel 0.5 the dots sit at 0.44, 0.38, 0.32,
  // 0.26 and 0.20. Until travel exceeds its lag, a dot waits at the start point.
  for (const auto& trail : {Trail{0.06, 33.12, 0.5}, Trail{0.12, 29.44, 0.42}, Trail{0.18, 25.76, 0.34},
                            Trail{0.24, 22.08, 0.26}, Trail{0.30, 18.4, 0.18}}) {
    if (trail.alpha * o <= 0.01) continue;
    const double q = std::max(p - trail.lag, 0.0);
    accent(cr, trail.alpha * o);
    circlePath(cr, sx + (ex - sx) * q, sy + (ey - sy) * q, trail.diameter);
    cairo_fill(cr);
  }
  const double a = pose.arrowStrength;
  if (a > 0 && 0.5 * a > 0.01) {
    // The tip is the end point and the wings lie 29.44 back, 30° to either side. For a drag to the
    // right they are at ex - 25.5, ey ± 14.72. atan2 also copes with vertical drags.
    const double theta = std::atan2(ey - sy, ex - sx), wing = std::numbers::pi / 6;
    accent(cr, 0.5 * a);
    cairo_new_path(cr);
    cairo_move_to(cr, ex, ey);
    cairo_line_to(cr, ex - 29.44 * std::cos(theta - wing), ey - 29.44 * std::sin(theta - wing));
    cairo_line_to(cr, ex - 29.44 * std::cos(theta + wing), ey - 29.44 * std::sin(theta + wing));
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  }
  if (!pose.discDrawn) return;
  const double diameter = kTouchIndicatorSize * pose.scale, k = diameter / kIndicatorBaseSize;
  drawFingerDisc(cr, pose.x, pose.y, diameter, o, diameter / 2 + 12 * k, true);
}

struct Direction {
  double dx, dy;
};
// The marker moves against the named direction: with y growing downwards, `up` carries it down the
// picture. The chevrons must agree with these vectors.
Direction directionVector(ScrollIndicatorDirection direction) {
  switch (direction) {
    case ScrollIndicatorDirection::up: return {0, 1};
    case ScrollIndicatorDirection::down: return {0, -1};
    case ScrollIndicatorDirection::left: return {1, 0};
    case ScrollIndicatorDirection::right: return {-1, 0};
  }
  return {0, 1};
}

// Strokes an open V centred on (tx, ty), its tip pointing the way directionVector moves the
// marker. Colour, line width, caps and joins are whatever the caller has set.
void drawChevron(cairo_t* cr, ScrollIndicatorDirection direction, double tx, double ty) {
  double points[3][2];
  switch (direction) {
    case ScrollIndicatorDirection::up:
      points[0][0] = tx - 11.04, points[0][1] = ty - 7.36, points[1][0] = tx, points[1][1] = ty + 7.36;
      points[2][0] = tx + 11.04, points[2][1] = ty - 7.36;
      break;
    case ScrollIndicatorDirection::down:
      points[0][0] = tx - 11.04, points[0][1] = ty + 7.36, points[1][0] = tx, points[1][1] = ty - 7.36;
      points[2][0] = tx + 11.04, points[2][1] = ty + 7.36;
      break;
    case ScrollIndicatorDirection::left:
      points[0][0] = tx - 7.36, points[0][1] = ty - 11.04, points[1][0] = tx + 7.36, points[1][1] = ty;
      points[2][0] = tx - 7.36, points[2][1] = ty + 11.04;
      break;
    case ScrollIndicatorDirection::right:
      points[0][0] = tx + 7.36, points[0][1] = ty - 11.04, points[1][0] = tx - 7.36, points[1][1] = ty;
      points[2][0] = tx + 7.36, points[2][1] = ty + 11.04;
      break;
  }
  cairo_new_path(cr);
  cairo_move_to(cr, points[0][0], points[0][1]);
  cairo_line_to(cr, points[1][0], points[1][1]);
  cairo_line_to(cr, points[2][0], points[2][1]);
  cairo_stroke(cr);
}

void drawScrollIndicator(cairo_t* cr, ScrollIndicatorDirection direction, double x, double y, double width,
                         double height, double t) {
  const double lx = x * width, ly = y * height;
  const auto pose = scrollMarkerPose(t, direction, lx, ly);
  const auto [dx, dy] = directionVector(direction);
  const double o = pose.opacity, p = pose.travel;
  struct Trail {
    double lag, diameter, alpha;
  };
  for (const auto& trail :
       {Trail{0.08, 29.44, 0.4}, Trail{0.16, 25.76, 0.32}, Trail{0.24, 22.08, 0.24}, Trail{0.32, 18.4, 0.16}}) {
    if (trail.alpha * o <= 0.01) continue;
    // 92 points is the full travel, and scrollMarkerPose uses the same figure for the disc.
    // Changing one alone would pull trail and chevrons away from it.
    const double distance = 92 * std::max(p - trail.lag, 0.0);
    accent(cr, trail.alpha * o);
    circlePath(cr, lx + dx * distance, ly + dy * distance, trail.diameter);
    cairo_fill(cr);
  }
  cairo_set_line_width(cr, 3.68);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double ahead[3][2] = {{29.44, 0.35}, {58.88, 0.27}, {88.32, 0.19}};
  // The chevrons keep their lead over the disc as it moves: at travel 0.5 (46 points) they are
  // 75.44, 104.88 and 134.32 points from the start.
  for (const auto& [distance, alpha] : ahead) {
    if (alpha * o <= 0.01) continue;
    accent(cr, alpha * o);
    drawChevron(cr, direction, lx + dx * (distance + 92 * p), ly + dy * (distance + 92 * p));
  }
  if (!pose.discDrawn) return;
  const double diameter = kTouchIndicatorSize * pose.scale, k = diameter / kIndicatorBaseSize;
  drawFingerDisc(cr, pose.x, pose.y, diameter, o, diameter / 2 + 11 * k, true);
}

}  // namespace

// Each lifetime outlasts its animation by 0.2 s: tap fades out by 1.0 s, drag by 1.3 s, scroll by
// 1.1 s. Lengthening a fade in a pose function beyond that margin would make the marker vanish
// abruptly.
double indicatorLifetime(TouchIndicatorType::Kind kind) {
  switch (kind) {
    case TouchIndicatorType::Kind::drag: return 1.5;
    case TouchIndicatorType::Kind::scroll: return 1.3;
    case TouchIndicatorType::Kind::tap: return 1.2;
  }
  return 1.2;
}

void removeExpiredIndicators(std::vector<TouchIndicator>& indicators, base::Date now) {
  // An indicator exactly as old as its lifetime stays, as does one stamped later than `now`.
  std::erase_if(indicators, [&](const TouchIndicator& indicator) {
    return seconds(now, indicator.timestamp) > indicatorLifetime(indicator.type.kind);
  });
}

// Three phases: spring up towards 1.15, settle to 1 by 0.5 s and rest, then fade from 0.6 s while
// shrinking to half size. The settling starts from exactly 1.15 and glow 8, so a spring not near 1
// at 0.3 s would show a jump. At t = 0.8, f is 0.875: scale 0.5625, glow 0.75, opacity 0.125.
TapMarkerPose tapMarkerPose(double t) {
  TapMarkerPose pose;
  if (t < 0.3) {
    const double p = springResponse(0.25, 0.55, t);
    pose.scale = 1.15 * p, pose.glow = 8 * p, pose.opacity = 1;
    pose.discDrawn = pose.scale > 0.01;
  } else if (t < 0.6) {
    const double q = easeInOutCubic((t - 0.3) / 0.2);
    pose.scale = 1.15 - 0.15 * q, pose.glow = 8 - 2 * q, pose.opacity = 1;
    pose.discDrawn = pose.scale > 0.01;
  } else {
    const double f = easeOutCubic((t - 0.6) / 0.4);
    pose.scale = 1 - 0.5 * f, pose.glow = 6 - 6 * f, pose.opacity = 1 - f;
    pose.discDrawn = pose.scale > 0.01 && pose.opacity > 0.01;
  }
  // The ripple overlaps the phases above, starting just before the fade. At t = 0.775, g is 0.875:
  // alpha 0.075 and a diameter 2.575 times the indicator size.
  if (t >= 0.55) {
    const double g = easeOutCubic((t - 0.55) / 0.45);
    const double alpha = 0.6 * (1 - g);
    if (alpha > 0.01) pose.rippleAlpha = alpha, pose.rippleDiameter = kTouchIndicatorSize * (1 + 1.8 * g);
  }
  return pose;
}

TravelMarkerPose dragMarkerPose(double t, double sx, double sy, double ex, double ey) {
  TravelMarkerPose pose;
  // Rests for 0.15 s, then travels until 0.85 s, just before the fade at 0.9 s; t = 0.5 is the
  // midpoint.
  pose.travel = t < 0.15 ? 0 : easeInOutCubic((t - 0.15) / 0.7);
  pose.x = sx + (ex - sx) * pose.travel;
  pose.y = sy + (ey - sy) * pose.travel;
  pose.scale = t < 0.9 ? springResponse(0.2, 0.7, t) : 1 - 0.4 * easeOutCubic((t - 0.9) / 0.4);
  pose.opacity = t < 0.9 ? 1 : fadeCube(t, 0.9, 0.4);
  // The arrow builds up from 0.65 s to 0.85 s, holds until 0.9 s, then fades in step with the
  // disc.
  pose.arrowStrength = t < 0.65 ? 0 : t < 0.9 ? easeInCubic((t - 0.65) / 0.2) : fadeCube(t, 0.9, 0.4);
  pose.discDrawn = pose.scale > 0.01 && pose.opacity > 0.01;
  return pose;
}

TravelMarkerPose scrollMarkerPose(double t, ScrollIndicatorDirection direction, double x, double y) {
  TravelMarkerPose pose;
  const auto [dx, dy] = directionVector(direction);
  // Travel runs from 0.15 s to 0.75 s. Halfway, at 0.45 s, a `down` marker that began at y = 300
  // stands at 254.
  pose.travel = t < 0.15 ? 0 : easeInOutCubic((t - 0.15) / 0.6);
  pose.x = x + dx * 92 * pose.travel;
  pose.y = y + dy * 92 * pose.travel;
  pose.scale = t < 0.8 ? springResponse(0.2, 0.7, t) : 1 - 0.4 * easeOutCubic((t - 0.8) / 0.3);
  pose.opacity = t < 0.8 ? 1 : fadeCube(t, 0.8, 0.3);
  pose.discDrawn = pose.scale > 0.01 && pose.opacity > 0.01;
  return pose;
}

std::shared_ptr<const vision::Image> renderFrameWithIndicators(std::shared_ptr<const vision::Image> frame,
                                                               std::vector<TouchIndicator>& indicators, base::Date now) {
  // Runs before the early returns, so the caller's list is pruned even when there is no frame to
  // draw on.
  removeExpiredIndicators(indicators, now);
  // Nothing to draw, or pixels that are not four 8-bit channels: the caller gets its own frame
  // back, uncopied.
  if (indicators.empty() || !frame || frame->empty() || frame->pixels.type() != CV_8UC4) return frame;
  const double width = frame->pointWidth > 0 ? frame->pointWidth : frame->pixelWidth();
  const double height = frame->pointHeight > 0 ? frame->pointHeight : frame->pixelHeight();
  const double scale = frame->density();

  // One bitmap per frame: the copy the markers are drawn into. Cairo's ARGB32 is B, G, R, A in
  // memory on little-endian machines, the frame's own layout, so it draws on the bytes in place.
  auto marked = std::make_shared<vision::Image>(*frame);
  // Copying a cv::Mat shares its pixels, so without the clone the markers would be drawn into the
  // frame others may still hold. A clone also has no row padding, as the stride check below needs.
  marked->pixels = frame->pixels.clone();
  cv::Mat& pixels = marked->pixels;
  const int stride = static_cast<int>(pixels.step[0]);
  if (stride != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixels.cols)) return frame;
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels.data, CAIRO_FORMAT_ARGB32, pixels.cols, pixels.rows, stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return frame;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);  // one unit is one point, y grows downwards
  // List order is paint order: where markers overlap, the later entry covers the earlier one.
  for (const auto& indicator : indicators) {
    const double age = seconds(now, indicator.timestamp);
    switch (indicator.type.kind) {
      case TouchIndicatorType::Kind::tap:
        drawTapIndicator(cr, indicator.location.x, indicator.location.y, width, height, age);
        break;
      case TouchIndicatorType::Kind::drag:
        drawDragIndicator(cr, indicator.type.start.x, indicator.type.start.y, indicator.type.end.x,
                          indicator.type.end.y, width, height, age);
        break;
      case TouchIndicatorType::Kind::scroll:
        drawScrollIndicator(cr, indicator.type.direction, indicator.location.x, indicator.location.y, width, height,
                            age);
        break;
    }
  }
  // A Cairo context keeps its first error, so one check covers all the drawing above; it has to be
  // read before the context is destroyed.
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // The surface borrows the clone's memory without owning it, so pending drawing is flushed and
  // the surface released before the image is handed out.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  if (!drawn) return frame;
  return marked;
}

}  // namespace quarnel::capture
