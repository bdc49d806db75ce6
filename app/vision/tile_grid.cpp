// The tile grid: every candidate element as a numbered card ("T" and the tile id), packed into
// rows, drawn with Cairo and Pango in DejaVu Sans.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "app/vision/image_utils.hpp"
#include "app/vision/internal/decoded_images.hpp"

namespace quarnel::vision {
namespace {

constexpr double kCardMargin = 5;
constexpr double kNumberBadgeWidth = 32;
constexpr double kBadgeHeight = 20;
constexpr double kKeywordBoxHeight = 44;
constexpr double kGridSpacing = 35;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kYellow{1, 1, 0};
constexpr Rgb kMultiRed{0.88, 0.12, 0.14};
constexpr Rgb kPink{1.0, 0.176, 0.333};
constexpr Rgb kFrameRed{1, 0, 0};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

struct TextSize {
  double width = 0, height = 0;
};

std::unique_ptr<PangoLayout, decltype(&g_object_unref)> boldLayout(cairo_t* cr, double size, const std::string& text) {
  std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(pango_cairo_create_layout(cr), g_object_unref);
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans Bold");
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
  return layout;
}

TextSize measure(cairo_t* cr, double size, const std::string& text) {
  auto layout = boldLayout(cr, size, text);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

void fillRect(cairo_t* cr, double x, double y, double w, double h, Rgb c) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void drawCentered(cairo_t* cr, double size, const std::string& text, double midX, double midY, Rgb c) {
  auto layout = boldLayout(cr, size, text);
  TextSize s = measure(cr, size, text);
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
  cairo_move_to(cr, midX - s.width / 2, midY - s.height / 2);
  pango_cairo_show_layout(cr, layout.get());
}

// Paints a premultiplied bitmap of the given point size with its top-left corner at (x, y).
void paintSurface(cairo_t* cr, cairo_surface_t* source, double x, double y, double pointWidth, double pointHeight) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, pointWidth / cairo_image_surface_get_width(source), pointHeight / cairo_image_surface_get_height(source));
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Draws a BGRA image with its top-left corner at (x, y), at its own point size.
void drawImage(cairo_t* cr, const Image& image, double x, double y) {
  if (image.empty()) return;
  cv::Mat premultiplied;
  cv::cvtColor(image.pixels, premultiplied, cv::COLOR_RGBA2mRGBA);  // channel order is kept
  Surface source(cairo_image_surface_create_for_data(premultiplied.data, CAIRO_FORMAT_ARGB32, premultiplied.cols,
                                                     premultiplied.rows, static_cast<int>(premultiplied.step)));
  if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS) return;
  paintSurface(cr, source.get(), x, y, image.pointWidth, image.pointHeight);
  cairo_surface_finish(source.get());
}

// A bitmap Cairo draws on in the pixels of a matrix (its ARGB32 is B, G, R, A in memory on
// little-endian machines, the toolkit's own layout), so that the finished image is those pixels
// and not a second grid-sized copy of them.
struct Canvas {
  cv::Mat pixels;  // declared first: the surface and context draw on it until they go
  Surface surface;
  Context cr;
};

// The whole pixels of a point size at the scale factor; nothing to draw on when a side has none.
std::optional<cv::Size> pixelSize(double width, double height, double scale) {
  const int pw = static_cast<int>(width * scale), ph = static_cast<int>(height * scale);
  if (pw < 1 || ph < 1) return std::nullopt;
  return cv::Size(pw, ph);
}

// A fresh transparent bitmap of the point size at the scale factor, drawn in points.
std::optional<Canvas> canvas(double width, double height, double scale) {
  const auto size = pixelSize(width, height, scale);
  if (!size) return std::nullopt;
  const int pw = size->width, ph = size->height;
  Canvas made;
  made.pixels = cv::Mat(ph, pw, CV_8UC4, cv::Scalar::all(0));
  if (static_cast<std::size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pw)) != made.pixels.step[0])
    return std::nullopt;
  made.surface.reset(cairo_image_surface_create_for_data(made.pixels.data, CAIRO_FORMAT_ARGB32, pw, ph,
                                                         static_cast<int>(made.pixels.step[0])));
  if (cairo_surface_status(made.surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  made.cr.reset(cairo_create(made.surface.get()));
  cairo_scale(made.cr.get(), scale, scale);
  return made;
}

// The drawn pixels with their colours no longer premultiplied, converted in place a band of rows
// at a time: the grid is the largest image of a step's analysis, and a whole converted copy
// beside it was the run's highest moment of memory.
Image toImage(Canvas& made, double width, double height) {
  made.cr.reset();
  cairo_surface_flush(made.surface.get());
  made.surface.reset();
  constexpr int kBandRows = 64;
  cv::Mat band;
  for (int top = 0; top < made.pixels.rows; top += kBandRows) {
    cv::Mat rows = made.pixels.rowRange(top, std::min(top + kBandRows, made.pixels.rows));
    cv::cvtColor(rows, band, cv::COLOR_mRGBA2RGBA);
    band.copyTo(rows);
  }
  Image out;
  out.pixels = made.pixels;
  out.pointWidth = width;
  out.pointHeight = height;
  return out;
}

enum class CardStyle { plain, fromScreenshot };

struct CardGeometry {
  double width, height, keywordBoxTop, imageTop;
  bool keywordBox;
};

CardGeometry geometry(double w, double h, std::int64_t merged, const std::optional<std::string>& keywords, CardStyle style) {
  const double minimum = merged < 2 ? 42 : ImageUtils::multiBadgeWidth(true) + kNumberBadgeWidth + 2 * kCardMargin;
  double width = std::max(w + 2 * kCardMargin, minimum);
  if (keywords) width = std::max(width, 100.0);
  const bool box = keywords && !keywords->empty();
  if (style == CardStyle::plain) return {width, h + 94, 35, box ? 89.0 : 35.0, box};
  return {width, h + 35 + (box ? 49 : 0), 30, box ? 79.0 : 30.0, box};
}

CardGeometry geometry(const GridTile& tile, CardStyle style) {
  return geometry(tile.image.pointWidth, tile.image.pointHeight, tile.mergedContourCount, tile.contour.keywords, style);
}

// A tile's card of geometry `g`, premultiplied as Cairo drew it, until it is painted on the grid.
std::optional<Canvas> drawCard(const GridTile& tile, const CardGeometry& g, double scale) {
  const Image& image = tile.image;
  const std::int64_t merged = tile.mergedContourCount;
  const std::optional<std::string>& keywords = tile.contour.keywords;
  auto made = canvas(g.width, g.height, scale);
  if (!made) return std::nullopt;
  cairo_t* cr = made->cr.get();
  fillRect(cr, 0, 0, g.width, g.height, {1, 1, 1});

  const double multi = merged >= 2 ? ImageUtils::multiBadgeWidth(true) : 0;
  const double badgeX = std::max(5.0, (g.width - (multi + kNumberBadgeWidth)) / 2);
  fillRect(cr, badgeX, 5, kNumberBadgeWidth, kBadgeHeight, kYellow);
  // Appended rather than concatenated: GCC 12 warns falsely about "T" + a number when optimising.
  std::string label = "T";
  label += std::to_string(tile.id);
  drawCentered(cr, 14, label, badgeX + kNumberBadgeWidth / 2, 5 + kBadgeHeight / 2, {0, 0, 0});

  if (merged >= 2) {
    const TextSize text = measure(cr, 12, "MULTI");
    const double x = badgeX + kNumberBadgeWidth + 4, w = std::ceil(text.width) + 12;
    fillRect(cr, x, 5, w, kBadgeHeight, kMultiRed);
    drawCentered(cr, 12, "MULTI", x + w / 2, 5 + kBadgeHeight / 2, {1, 1, 1});
  }

  if (g.keywordBox) {
    const double boxWidth = g.width - 2 * kCardMargin;
    fillRect(cr, kCardMargin, g.keywordBoxTop, boxWidth, kKeywordBoxHeight, kPink);
    auto layout = boldLayout(cr, 12, *keywords);
    pango_layout_set_width(layout.get(), static_cast<int>(boxWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD);
    pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    const double drawn = std::min(static_cast<double>(logical.height) / PANGO_SCALE, kKeywordBoxHeight);
    const double top = g.keywordBoxTop + kKeywordBoxHeight / 2 - drawn / 2;
    cairo_save(cr);
    cairo_rectangle(cr, kCardMargin, top, boxWidth, drawn);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, kCardMargin, top);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
  }

  drawImage(cr, image, kCardMargin, g.imageTop);
  cairo_set_source_rgb(cr, kFrameRed.r, kFrameRed.g, kFrameRed.b);
  cairo_set_line_width(cr, 2);
  cairo_rectangle(cr, 1, 1, g.width - 2, g.height - 2);
  cairo_stroke(cr);
  made->cr.reset();
  cairo_surface_flush(made->surface.get());
  return made;
}

// The grid of the tiles' cards, laid out in rows of at most `maxRowWidth` points. Each card is
// drawn as it is painted and let go: its size is known from its geometry beforehand, so only one
// card's bitmap is held beside the grid's (every card at once came to about the grid's size
// again). A card too small to draw has no place in the rows.
std::optional<Image> composeGrid(const std::vector<GridTile>& tiles, CardStyle style, double maxRowWidth, double spacing,
                                 double scale) {
  struct Placed {
    const GridTile* tile;
    CardGeometry geometry;
  };
  struct Row {
    std::vector<Placed> cards;
    double width = 0, height = 0;
  };
  std::vector<Row> rows;
  Row current;
  for (const auto& tile : tiles) {
    const CardGeometry g = geometry(tile, style);
    if (!pixelSize(g.width, g.height, scale)) continue;
    if (!current.cards.empty() && spacing + current.width + g.width > maxRowWidth) {
      rows.push_back(std::move(current));
      current = Row{};
    }
    current.width = current.cards.empty() ? g.width : current.width + spacing + g.width;
    current.height = std::max(current.height, g.height);
    current.cards.push_back({&tile, g});
  }
  if (!current.cards.empty()) rows.push_back(std::move(current));
  if (rows.empty()) return std::nullopt;

  double width = 0, height = 0;
  for (const auto& row : rows) {
    width = std::max(width, row.width);
    height += row.height;
  }
  height += (rows.size() - 1) * spacing;
  auto made = canvas(width, height, scale);
  if (!made) return std::nullopt;
  double top = 0;
  for (const auto& row : rows) {
    double x = 0;
    for (const Placed& placed : row.cards) {
      const CardGeometry& g = placed.geometry;
      if (auto card = drawCard(*placed.tile, g, scale))
        paintSurface(made->cr.get(), card->surface.get(), x, top + (row.height - g.height) / 2, g.width, g.height);
      x += g.width + spacing;
    }
    top += row.height + spacing;
  }
  return toImage(*made, width, height);
}

}  // namespace

double ImageUtils::multiBadgeWidth(bool isMerged) {
  if (!isMerged) return 0;
  static const double width = [] {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    Context cr(cairo_create(surface.get()));
    return std::ceil(measure(cr.get(), 12, "MULTI").width) + 4 + 12;
  }();
  return width;
}

std::optional<Image> ImageUtils::makeGridImage(const std::vector<GridTile>& tiles, double maxRowWidth, double spacing,
                                               double backingScaleFactor) {
  return composeGrid(tiles, CardStyle::plain, maxRowWidth, spacing, backingScaleFactor);
}

std::pair<std::optional<Image>, std::optional<std::vector<GridTile>>> ImageUtils::makeGridImageAsync(
    std::string_view screenshot, const std::vector<Contour>& contours, double maxRowWidth, double backingScaleFactor) {
  auto decoded = internal::decodedImage(screenshot, true);
  if (!decoded) return {std::nullopt, std::nullopt};
  return makeGridImageAsync(*decoded, contours, maxRowWidth, backingScaleFactor);
}

std::pair<std::optional<Image>, std::optional<std::vector<GridTile>>> ImageUtils::makeGridImageAsync(
    const Image& screenshot, const std::vector<Contour>& contours, double maxRowWidth, double backingScaleFactor) {
  // Only read: the tiles are copies of their crops.
  auto decoded = internal::pixelsAsDecoded(screenshot, true);
  if (!decoded) return {std::nullopt, std::nullopt};
  const double W = decoded->pixelWidth(), H = decoded->pixelHeight();
  std::vector<GridTile> tiles;
  std::int64_t nextId = 1;
  for (const auto& contour : contours) {
    const NormalizedRect& b = contour.boundingBox;
    double left = b.x * W - 10, top = b.y * H - 10;
    if (!(left > 0)) left = 0;
    if (!(top > 0)) top = 0;
    const double right = std::min(W, left + b.width * W + 20), bottom = std::min(H, top + b.height * H + 20);
    // Outward to whole pixels, inside the screenshot.
    cv::Rect crop = cv::Rect(cv::Point(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top))),
                             cv::Point(static_cast<int>(std::ceil(right)), static_cast<int>(std::ceil(bottom)))) &
                    cv::Rect(0, 0, decoded->pixelWidth(), decoded->pixelHeight());
    if (crop.width <= 0 || crop.height <= 0) continue;  // no tile, and the id stays free

    GridTile tile;
    tile.image.pixels = decoded->pixels(crop).clone();
    tile.image.pointWidth = crop.width / backingScaleFactor;
    tile.image.pointHeight = crop.height / backingScaleFactor;
    const std::vector<Contour> sources = contour.sourceContours.value_or(std::vector<Contour>{contour});
    tile.id = nextId++;
    tile.contour = contour;
    tile.mergedContourCount = static_cast<std::int64_t>(sources.size());
    tile.isComposedOnlyOfOCRContours =
        !sources.empty() && std::all_of(sources.begin(), sources.end(), [](const Contour& s) { return !s.rawValue && s.ocrResult; });
    tile.localBoundingBox = contour.boundingBox;
    tiles.push_back(std::move(tile));
  }
  if (tiles.empty()) return {std::nullopt, std::nullopt};
  auto grid = composeGrid(tiles, CardStyle::fromScreenshot, maxRowWidth, kGridSpacing, backingScaleFactor);
  return {std::move(grid), std::move(tiles)};
}

}  // namespace quarnel::vision
