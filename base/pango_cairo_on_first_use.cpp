// Pango and Cairo, which only draw pictures for a run (the vision toolkit's tile grid, the
// drag-and-drop frames, the visual check's notes, the recorded touches), load the first time
// one of their functions is called instead of at every start of the program: with the GLib
// object libraries they bring they were fourteen of the shared libraries loaded before the
// window's first frame. Each function the program calls is defined here with the header's
// own declaration (a signature that drifted from it does not compile) and forwards to the
// library's, resolved once. The libraries are part of the installation: one that does not load
// stops the program with what is missing, where the loader would have refused to start it.
#include <cairo.h>
#include <pango/pangocairo.h>

#include "base/on_first_use.hpp"

namespace {

// Pango's Cairo library names Pango, Cairo and GObject among its own: one handle finds them all.
constexpr const char* kLibrary = "libpangocairo-1.0.so.0";

void* resolve(const char* name) {
  static void* const handle = quarnel::base::openOnFirstUse(kLibrary, "draws its pictures of a run", "Pango and Cairo (libpangocairo-1.0-0)",
                                                             quarnel::base::LogTag::ImageProcessing);
  return quarnel::base::resolveOnFirstUse(handle, kLibrary, name, "the Pango and Cairo");
}

}  // namespace

QUARNEL_ON_FIRST_USE(resolve, void, cairo_arc, (cairo_t *cr, double xc, double yc, double radius, double angle1, double angle2), (cr, xc, yc, radius, angle1, angle2))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_clip, (cairo_t *cr), (cr))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_close_path, (cairo_t *cr), (cr))
QUARNEL_ON_FIRST_USE(resolve, cairo_t *, cairo_create, (cairo_surface_t *target), (target))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_destroy, (cairo_t *cr), (cr))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_fill, (cairo_t *cr), (cr))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_fill_preserve, (cairo_t *cr), (cr))
QUARNEL_ON_FIRST_USE(resolve, int, cairo_format_stride_for_width, (cairo_format_t format, int width), (format, width))
QUARNEL_ON_FIRST_USE(resolve, cairo_pattern_t *, cairo_get_source, (cairo_t *cr), (cr))
QUARNEL_ON_FIRST_USE(resolve, cairo_surface_t *, cairo_image_surface_create, (cairo_format_t format, int width, int height), (format, width, height))
QUARNEL_ON_FIRST_USE(resolve, cairo_surface_t *, cairo_image_surface_create_for_data, (unsigned char *data, cairo_format_t format, int width, int height, int stride), (data, format, width, height, stride))
QUARNEL_ON_FIRST_USE(resolve, unsigned char *, cairo_image_surface_get_data, (cairo_surface_t *surface), (surface))
QUARNEL_ON_FIRST_USE(resolve, int, cairo_image_surface_get_height, (cairo_surface_t *surface), (surface))
QUARNEL_ON_FIRST_USE(resolve, int, cairo_image_surface_get_stride, (cairo_surface_t *surface), (surface))
QUARNEL_ON_FIRST_USE(resolve, int, cairo_image_surface_get_width, (cairo_surface_t *surface), (surface))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_line_to, (cairo_t *cr, double x, double y), (cr, x, y))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_move_to, (cairo_t *cr, double x, double y), (cr, x, y))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_new_path, (cairo_t *cr), (cr))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_paint, (cairo_t *cr), (cr))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_pattern_add_color_stop_rgba, (cairo_pattern_t *pattern, double offset, double red, double green, double blue, double alpha), (pattern, offset, red, green, blue, alpha))
QUARNEL_ON_FIRST_USE(resolve, cairo_pattern_t *, cairo_pattern_create_radial, (double cx0, double cy0, double radius0, double cx1, double cy1, double radius1), (cx0, cy0, radius0, cx1, cy1, radius1))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_pattern_destroy, (cairo_pattern_t *pattern), (pattern))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_pattern_set_extend, (cairo_pattern_t *pattern, cairo_extend_t extend), (pattern, extend))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_pattern_set_filter, (cairo_pattern_t *pattern, cairo_filter_t filter), (pattern, filter))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_rectangle, (cairo_t *cr, double x, double y, double width, double height), (cr, x, y, width, height))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_restore, (cairo_t *cr), (cr))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_save, (cairo_t *cr), (cr))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_scale, (cairo_t *cr, double sx, double sy), (cr, sx, sy))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_set_dash, (cairo_t *cr, const double *dashes, int num_dashes, double offset), (cr, dashes, num_dashes, offset))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_set_fill_rule, (cairo_t *cr, cairo_fill_rule_t fill_rule), (cr, fill_rule))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_set_line_cap, (cairo_t *cr, cairo_line_cap_t line_cap), (cr, line_cap))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_set_line_join, (cairo_t *cr, cairo_line_join_t line_join), (cr, line_join))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_set_line_width, (cairo_t *cr, double width), (cr, width))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_set_source, (cairo_t *cr, cairo_pattern_t *source), (cr, source))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_set_source_rgb, (cairo_t *cr, double red, double green, double blue), (cr, red, green, blue))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_set_source_rgba, (cairo_t *cr, double red, double green, double blue, double alpha), (cr, red, green, blue, alpha))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_set_source_surface, (cairo_t *cr, cairo_surface_t *surface, double x, double y), (cr, surface, x, y))
QUARNEL_ON_FIRST_USE(resolve, cairo_status_t, cairo_status, (cairo_t *cr), (cr))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_stroke, (cairo_t *cr), (cr))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_surface_destroy, (cairo_surface_t *surface), (surface))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_surface_finish, (cairo_surface_t *surface), (surface))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_surface_flush, (cairo_surface_t *surface), (surface))
QUARNEL_ON_FIRST_USE(resolve, cairo_status_t, cairo_surface_status, (cairo_surface_t *surface), (surface))
QUARNEL_ON_FIRST_USE(resolve, void, cairo_translate, (cairo_t *cr, double tx, double ty), (cr, tx, ty))
QUARNEL_ON_FIRST_USE(resolve, void, g_object_unref, (gpointer object), (object))
QUARNEL_ON_FIRST_USE(resolve, PangoLayout *, pango_cairo_create_layout, (cairo_t *cr), (cr))
QUARNEL_ON_FIRST_USE(resolve, void, pango_cairo_show_layout, (cairo_t *cr, PangoLayout *layout), (cr, layout))
QUARNEL_ON_FIRST_USE(resolve, void, pango_font_description_free, (PangoFontDescription *desc), (desc))
QUARNEL_ON_FIRST_USE(resolve, PangoFontDescription *, pango_font_description_from_string, (const char *str), (str))
QUARNEL_ON_FIRST_USE(resolve, void, pango_font_description_set_absolute_size, (PangoFontDescription *desc, double size), (desc, size))
QUARNEL_ON_FIRST_USE(resolve, void, pango_layout_get_extents, (PangoLayout *layout, PangoRectangle *ink_rect, PangoRectangle *logical_rect), (layout, ink_rect, logical_rect))
QUARNEL_ON_FIRST_USE(resolve, void, pango_layout_set_alignment, (PangoLayout *layout, PangoAlignment alignment), (layout, alignment))
QUARNEL_ON_FIRST_USE(resolve, void, pango_layout_set_font_description, (PangoLayout *layout, const PangoFontDescription *desc), (layout, desc))
QUARNEL_ON_FIRST_USE(resolve, void, pango_layout_set_text, (PangoLayout *layout, const char *text, int length), (layout, text, length))
QUARNEL_ON_FIRST_USE(resolve, void, pango_layout_set_width, (PangoLayout *layout, int width), (layout, width))
QUARNEL_ON_FIRST_USE(resolve, void, pango_layout_set_wrap, (PangoLayout *layout, PangoWrapMode wrap), (layout, wrap))
