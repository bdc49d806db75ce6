/*
 * Paints a list of screen elements onto one in-memory cairo image and returns it as PNG bytes,
 * together with the box of the ink each text left. Elements are painted in list order, shape first
 * and then text, so a later element covers an earlier one where they overlap. The drawing helpers
 * share a single cairo context: a path one of them leaves behind, or a clip or scale it does not
 * undo, would carry over into the next element. A photo that can't be read, or an image that can't
 * be created or encoded, ends the rendering with an exception.
 */
#include "testing/screen_render/screen_render.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace quarnel::testing {
namespace {

// These deleters let unique_ptr own the C libraries' objects, so they are released when an
// exception leaves a function too.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct ObjectDeleter {
  void operator()(void* o) const { g_object_unref(o); }
};
struct FontDeleter {
  void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};

// Maps channels from 0..255 to cairo's 0..1: 255 becomes 1.0 and 51 becomes 0.2.
void setColor(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// Only builds the path; the caller fills it. The radius is a sixth of the shorter side, so a 120 ×
// 60 frame gets corners of 10. Cairo joins the four arcs with the straight edges by itself.
void roundedPath(cairo_t* cr, const PixelRect& f) {
  double radius = std::min(f.width, f.height) / 6.0;
  double x = f.x, y = f.y, w = f.width, h = f.height;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Uses fixed colours and ignores the element's fill. Positions are fractions of the frame, so the
// drawing stretches with it.
void drawPicture(cairo_t* cr, const PixelRect& f) {
  cairo_rectangle(cr, f.x, f.y, f.width, f.height);
  cairo_set_source_rgb(cr, 0.53, 0.75, 0.95);
  cairo_fill(cr);
  cairo_arc(cr, f.x + f.width * 0.72, f.y + f.height * 0.3, std::min(f.width, f.height) * 0.12, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 0.98, 0.82, 0.2);
  cairo_fill(cr);
  cairo_move_to(cr, f.x, f.y + f.height);
  cairo_line_to(cr, f.x + f.width * 0.35, f.y + f.height * 0.45);
  cairo_line_to(cr, f.x + f.width * 0.6, f.y + f.height * 0.75);
  cairo_line_to(cr, f.x + f.width * 0.8, f.y + f.height * 0.55);
  cairo_line_to(cr, f.x + f.width, f.y + f.height);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.2, 0.55, 0.25);
  cairo_fill(cr);
}

// The picture scaled about its centre until it covers the frame, and cut to the frame.
void drawPhoto(cairo_t* cr, const ScreenElement& e) {
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> picture(cairo_image_surface_create_from_png(e.imageFile.c_str()));
  // Cairo reports a missing or broken file through the surface's status, not through a null
  // pointer.
  if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot read the photo " + e.imageFile);
  const PixelRect& f = e.frame;
  const double w = cairo_image_surface_get_width(picture.get()), h = cairo_image_surface_get_height(picture.get());
  // The larger ratio covers the frame: a 200 × 100 picture in a 100 × 100 frame gets max(0.5, 1) =
  // 1, starts 50 pixels left of the frame and loses 50 on either side.
  const double scale = std::max(f.width / w, f.height / h);
  // The matching restore drops the clip, the translation and the scale; without it later elements
  // would be cut and misplaced.
  cairo_save(cr);
  cairo_rectangle(cr, f.x, f.y, f.width, f.height);
  cairo_clip(cr);
  cairo_translate(cr, f.x + (f.width - w * scale) / 2, f.y + (f.height - h * scale) / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, picture.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// The square centred in the frame, where the glyph icons are drawn.
struct IconSquare {
  double cx, cy, side;
};
IconSquare iconSquare(const PixelRect& f) {
  return {f.x + f.width / 2.0, f.y + f.height / 2.0, static_cast<double>(std::min(f.width, f.height))};
}

void drawGlyph(cairo_t* cr, const ScreenElement& e) {
  const auto [cx, cy, side] = iconSquare(e.frame);
  const double r = side / 2;
  switch (e.shape) {
    case ElementShape::starIcon:
      // Ten corners, 36 degrees apart, alternate between the outer radius and 0.4 of it. Y grows
      // downwards, so the starting angle of -π/2 is the top point.
      for (int i = 0; i < 10; ++i) {
        double radius = i % 2 == 0 ? r : r * 0.4;
        double angle = -M_PI / 2 + i * M_PI / 5;
        cairo_line_to(cr, cx + radius * std::cos(angle), cy + radius * std::sin(angle));
      }
      break;
    case ElementShape::triangleIcon:
      cairo_move_to(cr, cx - r * 0.8, cy - r);
      cairo_line_to(cr, cx + r, cy);
      cairo_line_to(cr, cx - r * 0.8, cy + r);
      break;
    case ElementShape::plusIcon:
      // The two bars run in the same direction, so the default winding rule fills their overlap as
      // well. A side of 30 gives bars 30 long and 10 thick.
      cairo_rectangle(cr, cx - side / 6, cy - r, side / 3, side);
      cairo_rectangle(cr, cx - r, cy - side / 6, side, side / 3);
      break;
    case ElementShape::ringIcon:
      cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
      // Keeps the two circles from being joined by a line. The inner one runs the opposite way, so
      // the windings cancel and the middle stays open.
      cairo_new_sub_path(cr);
      cairo_arc_negative(cr, cx, cy, r - side / 6, 2 * M_PI, 0);
      break;
    default:
      return;
  }
  cairo_close_path(cr);
  setColor(cr, e.fill);
  cairo_fill(cr);
}

void drawShape(cairo_t* cr, const ScreenElement& e) {
  const PixelRect& f = e.frame;
  switch (e.shape) {
    case ElementShape::none:
      return;
    case ElementShape::filledRectangle:
      cairo_rectangle(cr, f.x, f.y, f.width, f.height);
      setColor(cr, e.fill);
      cairo_fill(cr);
      return;
    case ElementShape::roundedRectangle:
      roundedPath(cr, f);
      setColor(cr, e.fill);
      cairo_fill(cr);
      return;
    case ElementShape::outlinedRectangle:
      // A stroke lies half on either side of its path, so the inset of 1 keeps the 2-wide line
      // inside the frame: for x = 10 and width 50 the path runs from 11 to 59 and the paint from
      // 10 to 60.
      cairo_rectangle(cr, f.x + 1, f.y + 1, f.width - 2, f.height - 2);
      cairo_set_line_width(cr, 2);
      setColor(cr, e.fill);
      cairo_stroke(cr);
      return;
    case ElementShape::circleIcon:
      cairo_arc(cr, f.x + f.width / 2.0, f.y + f.height / 2.0, std::min(f.width, f.height) / 2.0, 0, 2 * M_PI);
      setColor(cr, e.fill);
      cairo_fill(cr);
      return;
    case ElementShape::pictureIcon:
      drawPicture(cr, f);
      return;
    case ElementShape::photo:
      drawPhoto(cr, e);
      return;
    case ElementShape::starIcon:
    case ElementShape::triangleIcon:
    case ElementShape::plusIcon:
    case ElementShape::ringIcon:
      drawGlyph(cr, e);
      return;
  }
}

// Returns the box of the painted glyphs in image pixels, not the frame. Nothing is clipped, so
// text taller than its frame runs out above and below it.
PixelRect drawText(cairo_t* cr, const ScreenElement& e) {
  std::unique_ptr<PangoLayout, ObjectDeleter> layout(pango_cairo_create_layout(cr));
  std::unique_ptr<PangoFontDescription, FontDeleter> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), "DejaVu Sans");
  pango_font_description_set_absolute_size(font.get(), e.fontSize * PANGO_SCALE);
  pango_font_description_set_weight(font.get(), e.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout.get(), font.get());
  // Padding counts at the left and right only. The minimum of 1 matters because Pango takes a
  // negative width as "no wrapping": a frame of 15 with padding 10 would give -5.
  int width = std::max(1, e.frame.width - 2 * e.padding);
  pango_layout_set_width(layout.get(), width * PANGO_SCALE);
  // Lines break between words only, so a single word wider than the layout sticks out.
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD);
  pango_layout_set_alignment(layout.get(), e.alignment == TextAlignment::leading  ? PANGO_ALIGN_LEFT
                                           : e.alignment == TextAlignment::center ? PANGO_ALIGN_CENTER
                                                                                  : PANGO_ALIGN_RIGHT);
  pango_layout_set_text(layout.get(), e.text.c_str(), static_cast<int>(e.text.size()));

  PangoRectangle ink, logical;
  // The logical box includes the line spacing and serves for centring; the ink box covers just the
  // visible marks and is what gets reported.
  pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
  // Centre the lines vertically in the frame, as a button or a list row does.
  double originX = e.frame.x + e.padding;
  double originY = e.frame.y + (e.frame.height - logical.height) / 2.0;
  // A whole-pixel origin keeps the reported box exact, since the casts below then cut nothing off:
  // 10.5 becomes 11 here, for the drawing and the box alike.
  originY = std::round(originY);
  cairo_move_to(cr, originX, originY);
  setColor(cr, e.textColor);
  pango_cairo_show_layout(cr, layout.get());
  return PixelRect{static_cast<int>(originX) + ink.x, static_cast<int>(originY) + ink.y, ink.width, ink.height};
}

// Cairo hands over the PNG in pieces, so each call appends to the string behind the closure.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

RenderedScreen renderScreen(const Screen& screen) {
  if (screen.width <= 0 || screen.height <= 0) throw std::runtime_error("screen size must be positive");
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, screen.width, screen.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot create the screen image");
  std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
  setColor(cr.get(), screen.background);
  cairo_paint(cr.get());

  RenderedScreen out;
  for (std::size_t i = 0; i < screen.elements.size(); ++i) {
    const ScreenElement& e = screen.elements[i];
    drawShape(cr.get(), e);
    if (e.text.empty()) continue;
    // Elements without text get no entry, so the stored index, not the position in the list, leads
    // back to the element: with texts on elements 0 and 2, the second entry carries 2.
    out.texts.push_back(DrawnText{i, e.text, drawText(cr.get(), e)});
  }
  cairo_surface_flush(surface.get());
  if (cairo_surface_write_to_png_stream(surface.get(), appendBytes, &out.png) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot encode the screen as PNG");
  return out;
}

}  // namespace quarnel::testing
