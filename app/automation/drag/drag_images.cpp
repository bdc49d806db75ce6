// Drawing of the drag engine's candidate, comparison, validation and handle positions images,
// and the tournament report.
#include "app/automation/drag/drag_images.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "app/vision/text_utils.hpp"

namespace quarnel::automation {
namespace {

constexpr double kThumbnailFraction = 0.9;
constexpr double kCaptionBand = 25;
constexpr double kCellGap = 4;
constexpr double kCaptionInset = 5;
constexpr double kCaptionSize = 12;
constexpr double kMarkerDiameter = 30;
constexpr double kOutlineWidth = 2;
constexpr int kMaxColumns = 6;
constexpr DragColor kGrey{0.5, 0.5, 0.5, 1};
constexpr DragColor kWhite{1, 1, 1, 1};
constexpr DragColor kBlack{0, 0, 0, 1};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Layout = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

std::string format(const char* pattern, double a, double b) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

void setColor(cairo_t* cr, const DragColor& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

Layout layoutFor(cairo_t* cr, const char* family, double size, const std::string& text) {
  Layout layout(pango_cairo_create_layout(cr), g_object_unref);
  PangoFontDescription* font = pango_font_description_from_string(family);
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
  return layout;
}

std::pair<double, double> extent(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

void drawText(cairo_t* cr, const char* family, double size, const std::string& text, double x, double y,
              const DragColor& color) {
  auto layout = layoutFor(cr, family, size, text);
  setColor(cr, color);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout.get());
}

void drawCentered(cairo_t* cr, double size, const std::string& text, double midX, double midY, const DragColor& color) {
  auto layout = layoutFor(cr, "DejaVu Sans Bold", size, text);
  auto [width, height] = extent(layout.get());
  setColor(cr, color);
  cairo_move_to(cr, midX - width / 2, midY - height / 2);
  pango_cairo_show_layout(cr, layout.get());
}

// The image scaled into the rectangle; an image without pixels leaves it as it is.
void drawImage(cairo_t* cr, const vision::Image& image, double x, double y, double width, double height) {
  if (image.empty() || image.pixels.type() != CV_8UC4) return;
  cv::Mat premultiplied;
  cv::cvtColor(image.pixels, premultiplied, cv::COLOR_RGBA2mRGBA);  // channel order is kept
  Surface source(cairo_image_surface_create_for_data(premultiplied.data, CAIRO_FORMAT_ARGB32, premultiplied.cols,
                                                     premultiplied.rows, static_cast<int>(premultiplied.step)));
  if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS) return;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, width / premultiplied.cols, height / premultiplied.rows);
  cairo_set_source_surface(cr, source.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_finish(source.get());
}

struct Canvas {
  Surface surface;
  Context cr;
  double width = 0, height = 0;
};

// A canvas of the point size at the screenshot's density, filled black; nothing below a pixel.
std::optional<Canvas> makeCanvas(double width, double height, double density, bool black) {
  if (!std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  const double pw = std::round(width * density), ph = std::round(height * density);
  if (!(pw >= 1) || !(ph >= 1) || pw > 32767 || ph > 32767) return std::nullopt;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  Context cr(cairo_create(surface.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cairo_scale(cr.get(), pw / width, ph / height);
  if (black) {
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_paint(cr.get());
  }
  return Canvas{std::move(surface), std::move(cr), width, height};
}

vision::Image finish(Canvas& canvas) {
  cairo_surface_flush(canvas.surface.get());
  cairo_surface_t* s = canvas.surface.get();
  cv::Mat view(cairo_image_surface_get_height(s), cairo_image_surface_get_width(s), CV_8UC4,
               cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s));
  vision::Image out;
  cv::cvtColor(view, out.pixels, cv::COLOR_mRGBA2RGBA);
  out.pointWidth = canvas.width;
  out.pointHeight = canvas.height;
  return out;
}

void disc(cairo_t* cr, double cx, double cy, double diameter, const DragColor& fill, const DragColor& outline) {
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, diameter / 2, 0, 2 * M_PI);
  setColor(cr, fill);
  cairo_fill_preserve(cr);
  setColor(cr, outline);
  cairo_set_line_width(cr, kOutlineWidth);
  cairo_stroke(cr);
}

// The common geometry of the candidate images.
struct Thumbnail {
  double width, height, scale;
};
Thumbnail thumbnailOf(const vision::Image& screenshot) {
  const double w = screenshot.pointWidth, h = screenshot.pointHeight;
  const double tw = kThumbnailFraction * w;
  return {tw, w > 0 ? tw * h / w : 0, w > 0 ? tw / w : 0};
}

void panel(cairo_t* cr, const vision::Image& screenshot, const Thumbnail& t, double left, double top,
           const std::string& caption) {
  drawImage(cr, screenshot, left, top + kCaptionBand, t.width, t.height);
  drawText(cr, "DejaVu Sans Bold", kCaptionSize, caption, left + kCaptionInset, top + kCaptionInset, kWhite);
}

void marker(cairo_t* cr, const Thumbnail& t, double left, double top, const base::NormalizedPoint& position,
            const DragColor& color, const std::string& label, double fontSize) {
  const double cx = left + position.x * t.width, cy = kCaptionBand + top + position.y * t.height;
  const DragColor contrast = contrastingTextColor(color);
  disc(cr, cx, cy, kMarkerDiameter * t.scale, color, contrast);
  drawCentered(cr, fontSize, label, cx, cy, contrast);
}

DragColor paletteColor(const std::vector<NamedColor>& palette, int index) {
  if (palette.empty()) return kGrey;
  const int size = static_cast<int>(palette.size());
  return palette[static_cast<std::size_t>(((index % size) + size) % size)].color;
}

DragColor averageColorOf(const vision::Image& screenshot) {
  auto average = vision::ColorUtils::averageColor(screenshot);
  if (!average) return kGrey;
  return {average->red, average->green, average->blue, average->alpha};
}

double hueOf(const DragColor& c) {
  const double r = c.red, g = c.green, b = c.blue;
  const double max = std::max({r, g, b}), min = std::min({r, g, b}), delta = max - min;
  if (delta <= 0) return 0;
  double hue;
  if (max == r) hue = std::fmod((g - b) / delta + 6, 6);
  else if (max == g) hue = (b - r) / delta + 2;
  else hue = (r - g) / delta + 4;
  return hue / 6;
}

DragColor fromHSV(double hue, double saturation, double value) {
  const double h = std::fmod(hue, 1.0) * 6;
  const int sector = static_cast<int>(std::floor(h)) % 6;
  const double f = h - std::floor(h);
  const double p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
  switch (sector) {
    case 0: return {value, t, p, 1};
    case 1: return {q, value, p, 1};
    case 2: return {p, value, t, 1};
    case 3: return {p, q, value, 1};
    case 4: return {t, p, value, 1};
    default: return {value, p, q, 1};
  }
}

std::string reasoningLine(const std::string& reasoning) { return "      \u2514\u2500 " + reasoning; }

}  // namespace

std::vector<NamedColor> makeCandidatePalette(const vision::Image& screenshot) {
  constexpr double kOffsets[] = {0, 40, -40, 80, -80, 120, -120};
  const double base = hueOf(averageColorOf(screenshot));
  std::vector<NamedColor> palette;
  for (int i = 0; i < 7; ++i) {
    double hue = base + kOffsets[i] / 360;
    if (hue > 1) hue -= 1;
    if (hue < 0) hue += 1;
    palette.push_back({fromHSV(hue, 0.9, 0.95), "color-" + std::to_string(i + 1)});
  }
  return palette;
}

DragColor contrastingTextColor(const DragColor& color) {
  const double luminance = 0.299 * color.red + 0.587 * color.green + 0.114 * color.blue;
  return luminance > 0.5 ? kBlack : kWhite;
}

std::optional<vision::Image> renderCandidatesImage(const vision::Image& screenshot,
                                                   const std::vector<HandleCandidate>& candidates) {
  if (candidates.empty()) return std::nullopt;
  const auto t = thumbnailOf(screenshot);
  const int cells = static_cast<int>(candidates.size()) + 1;
  const int columns = std::min(cells, kMaxColumns);
  const int rows = (cells + columns - 1) / columns;
  const double cellWidth = t.width + kCellGap, cellHeight = kCaptionBand + t.height + kCellGap;
  auto canvas = makeCanvas(columns * cellWidth - kCellGap, rows * cellHeight - kCellGap, screenshot.density(), true);
  if (!canvas) return std::nullopt;
  cairo_t* cr = canvas->cr.get();
  panel(cr, screenshot, t, 0, 0, "0: ORIGINAL");
  const auto palette = makeCandidatePalette(screenshot);
  const double fontSize = std::max(14 * t.scale, 8.0);
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const auto& c = candidates[k];
    const int cell = static_cast<int>(k) + 1;
    const double left = (cell % columns) * cellWidth, top = (cell / columns) * cellHeight;
    const auto& color = palette[k % palette.size()];
    panel(cr, screenshot, t, left, top,
          std::to_string(c.id) + " [" + color.name + "]: " + format("(%.2f, %.2f)", c.position.x, c.position.y));
    marker(cr, t, left, top, c.position, color.color, std::to_string(c.id), fontSize);
  }
  return finish(*canvas);
}

std::optional<vision::Image> renderMatchImage(const vision::Image& screenshot, const HandleCandidate& a,
                                              const HandleCandidate& b, const std::vector<NamedColor>& palette) {
  const auto t = thumbnailOf(screenshot);
  auto canvas = makeCanvas(3 * t.width + 2 * kCellGap, t.height + kCaptionBand, screenshot.density(), true);
  if (!canvas) return std::nullopt;
  cairo_t* cr = canvas->cr.get();
  const double fontSize = std::max(15 * t.scale, 8.0);
  const double middle = t.width + kCellGap, right = 2 * (t.width + kCellGap);
  panel(cr, screenshot, t, 0, 0, "A");
  marker(cr, t, 0, 0, a.position, paletteColor(palette, a.id), "A", fontSize);
  panel(cr, screenshot, t, middle, 0, "ORIGINAL");
  panel(cr, screenshot, t, right, 0, "B");
  marker(cr, t, right, 0, b.position, paletteColor(palette, b.id), "B", fontSize);
  return finish(*canvas);
}

std::optional<vision::Image> renderValidationImage(const vision::Image& screenshot, const HandleCandidate& candidate,
                                                   const std::vector<NamedColor>& palette) {
  const auto t = thumbnailOf(screenshot);
  auto canvas = makeCanvas(2 * t.width + kCellGap, t.height + kCaptionBand, screenshot.density(), true);
  if (!canvas) return std::nullopt;
  cairo_t* cr = canvas->cr.get();
  panel(cr, screenshot, t, 0, 0, "CANDIDATE");
  marker(cr, t, 0, 0, candidate.position, paletteColor(palette, candidate.id), "?", std::max(15 * t.scale, 8.0));
  panel(cr, screenshot, t, t.width + kCellGap, 0, "ORIGINAL");
  return finish(*canvas);
}

std::optional<vision::Image> renderHandlePositionsImage(const vision::Image& screenshot,
                                                        const std::vector<HandleMarker>& markers,
                                                        const std::string& targetText) {
  const double width = screenshot.pointWidth, height = screenshot.pointHeight;
  auto canvas = makeCanvas(width, height, screenshot.density(), false);
  if (!canvas) return std::nullopt;
  cairo_t* cr = canvas->cr.get();
  drawImage(cr, screenshot, 0, 0, width, height);
  if (markers.empty()) return finish(*canvas);

  DragColor main = averageColorOf(screenshot);
  main.alpha = 1;
  DragColor faded = main;
  faded.alpha = 0.5;
  const DragColor text = contrastingTextColor(main);
  if (markers.size() > 1) {
    const double dashes[] = {5, 3};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_set_line_width(cr, 2);
    DragColor line = main;
    line.alpha = 0.7;
    setColor(cr, line);
    cairo_move_to(cr, markers[0].point.x * width, markers[0].point.y * height);
    for (std::size_t i = 1; i < markers.size(); ++i) cairo_line_to(cr, markers[i].point.x * width, markers[i].point.y * height);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  for (const auto& m : markers) {
    const double cx = m.point.x * width, cy = m.point.y * height;
    disc(cr, cx, cy, kMarkerDiameter, m.isCurrent ? main : faded, text);
    drawCentered(cr, 14, std::to_string(m.number), cx, cy, text);
  }
  const auto caption = [&](const std::string& line, double x, double y) {
    auto layout = layoutFor(cr, "DejaVu Sans", 11, line);
    auto [w, h] = extent(layout.get());
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
  };
  caption("Target: " + targetText, 10, 10);
  caption(format("Current: (%.2f, %.2f)", markers.back().point.x, markers.back().point.y), 10, 26);
  return finish(*canvas);
}

std::string reportText(const TournamentDebugInfo& info) {
  std::string rule;
  for (int i = 0; i < 39; ++i) rule += "\u2550";
  std::vector<std::string> lines{rule, "\U0001F3C6 TOURNAMENT DEBUG INFO", rule, ""};
  lines.push_back("\U0001F4CB CANDIDATES (" + std::to_string(info.candidates.size()) + "):");
  for (const auto& c : info.candidates) {
    lines.push_back("  #" + std::to_string(c.id) + ": " + format("(%.3f, %.3f)", c.position.x, c.position.y) + " [" +
                    c.confidence + "]");
    if (c.reasoning) lines.push_back(reasoningLine(*c.reasoning));
  }
  lines.emplace_back();
  lines.push_back("\u2694\uFE0F MATCHES (" + std::to_string(info.matches.size()) + "):");
  for (std::size_t i = 0; i < info.matches.size(); ++i) {
    const auto& m = info.matches[i];
    std::string result = "\u2192 NEITHER (both eliminated)";
    if (m.result == PairwiseResult::winnerA) result = "\u2192 #" + std::to_string(m.candidateA.id) + " WINS";
    if (m.result == PairwiseResult::winnerB) result = "\u2192 #" + std::to_string(m.candidateB.id) + " WINS";
    lines.push_back("  Match " + std::to_string(i + 1) + " [" + m.matchName + "]: #" + std::to_string(m.candidateA.id) +
                    " vs #" + std::to_string(m.candidateB.id) + " " + result);
    if (m.reasoning) lines.push_back(reasoningLine(*m.reasoning));
  }
  lines.emplace_back();
  if (const auto& solo = info.soloValidation) {
    lines.push_back("\U0001F50D SOLO VALIDATION:");
    lines.push_back("  Candidate #" + std::to_string(solo->candidate.id) + ": " +
                    (solo->isValid ? "\u2705 VALID" : "\u274C INVALID"));
    if (solo->reasoning) lines.push_back(reasoningLine(*solo->reasoning));
    lines.emplace_back();
  }
  if (const auto& champion = info.champion) {
    lines.push_back("\U0001F3C6 CHAMPION: #" + std::to_string(champion->id) + " at " +
                    format("(%.3f, %.3f)", champion->position.x, champion->position.y));
  } else {
    lines.push_back("\u274C NO CHAMPION");
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

}  // namespace quarnel::automation
