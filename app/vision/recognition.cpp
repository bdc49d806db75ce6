#include "app/vision/recognition.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "app/vision/internal/edge_lines.hpp"
#include "app/vision/internal/screen_scratch.hpp"
#include "app/vision/internal/text_engine.hpp"

namespace quarnel::vision {

std::optional<NormalizedRect> TextObservation::boxFor(std::size_t begin, std::size_t end) const {
  std::optional<NormalizedRect> out;
  for (const auto& c : characters)
    if (c.begin < end && c.end > begin) out = out ? out->united(c.box) : c.box;
  return out;
}

namespace {

// Words the engine is less sure of than this are mostly shapes and icons read as letters.
constexpr float kMinimumWordConfidence = 35;
// A letter or digit standing apart at the start of a line is read this surely, or it is a mark.
constexpr float kSureMarkConfidence = 90;
// Text regions, in screenshot pixels and grey levels.
constexpr int kMinimumEdgeContrast = 14;
constexpr int kLineJoinWidth = 15;
constexpr int kMinimumRegionHeight = 10, kMaximumRegionHeight = 220;
constexpr double kMinimumTextContrast = 12;
// Longer than any letter's stroke at phone sizes: an edge this straight is a frame's.
constexpr int kFrameEdgeLength = 120;
// The white around a line read apart from the page.
constexpr int kApartMargin = 16;
// The tallest region read again apart when the engine read nothing in it: a line's.
constexpr int kMaximumUnreadHeight = 100;
// The mean difference of two cuts' pixels, over their four channels, under which they are the
// same icon drawn twice (antialiased at another fraction of a pixel).
constexpr double kSameCutDifference = 4 * 3.0;

// The mean grey level of the two-pixel ring around a box: the page it stands on.
double levelAround(const cv::Mat& gray, const cv::Rect& box) {
  const cv::Rect around = (box + cv::Size(4, 4) - cv::Point(2, 2)) & cv::Rect(0, 0, gray.cols, gray.rows);
  cv::Mat ring(around.size(), CV_8U, cv::Scalar(255));
  ring(box - around.tl()).setTo(0);
  return cv::mean(gray(around), ring)[0];
}

// A line drawn through or under the words of a region (a done item struck through, a link
// underlined) joins their letters into one shape the engine cannot read. Such a line is ink
// longer than any letter's stroke and thin: it is taken out, except where a letter's stroke
// crosses it, which keeps the letter whole.
void withoutStrikeLines(cv::Mat region) {
  const int h = region.rows, length = std::max(24, 2 * h);
  if (region.cols < 2 * length) return;
  const cv::Mat ink = region < 128;
  cv::Mat lines;
  cv::morphologyEx(ink, lines, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {length, 1}));
  if (cv::countNonZero(lines) == 0) return;
  const int thin = std::max(3, h / 5);
  cv::Mat thick;
  cv::morphologyEx(lines, thick, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {1, thin + 1}));
  lines &= ~thick;
  cv::Mat columns;
  cv::reduce(lines / 255, columns, 0, cv::REDUCE_SUM, CV_32S);
  const int crossed = cv::countNonZero(columns);
  if (crossed == 0) return;
  // Within a letter's stroke's reach is only just beyond the line: a letter's bowl around it
  // (the o a line strikes through) is no stroke crossing it.
  const int thickness = static_cast<int>(cv::sum(columns)[0]) / crossed;
  // With the grey of its antialiased edges.
  cv::dilate(lines, lines, cv::getStructuringElement(cv::MORPH_RECT, {1, 3}));
  const cv::Mat rest = ink & ~lines;
  const int reachLength = thickness + 4;
  const cv::Mat reach = cv::getStructuringElement(cv::MORPH_RECT, {1, reachLength});
  cv::Mat inkBelow, inkAbove;
  cv::dilate(rest, inkBelow, reach, cv::Point(0, 0));
  cv::dilate(rest, inkAbove, reach, cv::Point(0, reachLength - 1));
  region.setTo(255, lines & ~(inkBelow & inkAbove));
}

// Whether an outline encloses one middle that takes most of its box and is a frame's or a
// filled control's inside, not the stroke of a large letter that stands apart (drawn unlike
// the page around it, in a box about as wide as it is high).
bool aroundAnEmptyMiddle(const cv::Mat& gray, const cv::Rect& box, const cv::Mat& outline) {
  cv::Mat reached;
  cv::copyMakeBorder(outline, reached, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::floodFill(reached, cv::Point(0, 0), cv::Scalar(255));
  const cv::Mat middles = ~reached(cv::Rect(1, 1, outline.cols, outline.rows)) & ~outline;
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(middles, labels, stats, centroids, 4, CV_32S);
  int largest = 0, largestArea = 0;
  for (int i = 1; i < count; ++i)
    if (stats.at<int>(i, cv::CC_STAT_AREA) > largestArea) largest = i, largestArea = stats.at<int>(i, cv::CC_STAT_AREA);
  if (largestArea < 0.4 * static_cast<double>(outline.total())) return false;
  // A filled button is as wide as its label; a letter is about as wide as it is high.
  if (box.width > 1.5 * box.height) return true;
  const double page = levelAround(gray, box);
  const double middle = cv::mean(gray(box), labels == largest)[0];
  return std::abs(middle - page) < kMinimumTextContrast;
}

// A large title drawn over the line below it (a collapsing header mid-way, its descenders
// over the next line's letters) is one region whose two sizes of letters the engine reads as
// fragments of both. The title's strokes are several times thicker than the line's: an opening
// with a disc wider than the thin strokes keeps the title's letters alone. When it leaves
// letters of clearly two sizes, the title stays on the page and the line below it is returned,
// drawn without the title, for a reading of its own. Nothing for a region of one size of
// letters, thick or thin: the opening then keeps all of them or none, or what it keeps is no
// taller than the rest.
std::optional<cv::Mat> lineUnderLargeLetters(cv::Mat region) {
  constexpr int kTwoLines = 2 * kMinimumRegionHeight * 3;
  if (region.rows < kTwoLines) return std::nullopt;
  const cv::Mat ink = region < 128;
  // Thicker than the strokes of body text at phone density (about 7 px for a bold label), thinner
  // than a large title's (about 14 px).
  const int disc = std::max(9, region.rows / 12) | 1;
  cv::Mat large;
  cv::morphologyEx(ink, large, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {disc, disc}));
  if (cv::countNonZero(large) == 0) return std::nullopt;
  // The title's letters whole, with the grey of their edges and the corners the opening rounds.
  cv::Mat title;
  cv::dilate(large, title, cv::getStructuringElement(cv::MORPH_ELLIPSE, {disc / 2 * 2 + 1, disc / 2 * 2 + 1}));
  cv::Mat near;
  cv::dilate(title, near, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
  const cv::Mat rest = ink & ~near;
  // The letters' heights, and the rows the letters span.
  auto letters = [](const cv::Mat& mask, cv::Range& rows) {
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    std::vector<int> heights;
    rows = cv::Range(mask.rows, 0);
    for (int i = 1; i < count; ++i) {
      const int top = stats.at<int>(i, cv::CC_STAT_TOP), height = stats.at<int>(i, cv::CC_STAT_HEIGHT);
      if (height < kMinimumRegionHeight) continue;
      heights.push_back(height);
      rows = cv::Range(std::min(rows.start, top), std::max(rows.end, top + height));
    }
    std::sort(heights.begin(), heights.end());
    return heights;
  };
  cv::Range titleRows, restRows;
  const std::vector<int> titleHeights = letters(large, titleRows), restHeights = letters(rest, restRows);
  // Letters, not the crumbs of the title's thinner parts.
  if (titleHeights.size() < 2 || restHeights.size() < 3) return std::nullopt;
  if (titleHeights[titleHeights.size() / 2] < 1.5 * restHeights[restHeights.size() / 2]) return std::nullopt;
  // Where the title's strokes cross the line's letters, only their middles are taken out: their
  // grey edges there are the letters' own as much as the title's.
  near.rowRange(restRows).setTo(0);
  near.rowRange(restRows) |= large.rowRange(restRows);
  cv::Mat below = region.clone();
  below.setTo(255, near);
  region.setTo(255, ~title);
  return below;
}

struct NormalisedPage {
  cv::Mat page;
  // Lines drawn apart from the page (see lineUnderLargeLetters), each where it stands on it.
  std::vector<std::pair<cv::Rect, cv::Mat>> apart;
  // The boxes of the regions drawn on the page, where the engine should read something.
  std::vector<cv::Rect> drawn;
};

// A part of the text mask that may hold text.
struct Region {
  cv::Rect box;
  int area;
  // The part's own pixels, and those with everything it encloses.
  cv::Mat own, enclosing;
  // The outline of large letters around their own strokes: mostly ink, on the page around it.
  bool largeLetters;
};

// A part of the text mask too small to be a line: its box and its pixels with what it encloses.
struct Speck {
  cv::Rect box;
  cv::Mat enclosing;
};

// The glyph edges of the screen, whatever their polarity, and the text mask: those edges closed
// along the line.
struct TextMask {
  cv::Mat edgePixels, mask;
};

// In the scratch's slots 1 and 2 (slot 0 holds the grey screen).
TextMask textMaskOf(const cv::Mat& gray, internal::ScreenScratch& scratch) {
  // The morphological gradient, as cv::morphologyEx computes it (dilation less erosion), with
  // its two halves in the scratch's images instead of a temporary of its own.
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
  cv::Mat& edges = scratch[1];
  cv::Mat& eroded = scratch[2];
  cv::dilate(gray, edges, square);
  cv::erode(gray, eroded, square);
  cv::subtract(edges, eroded, edges);
  TextMask out;
  // Faint enough for a pale title on a light page; rendered screens have no noise to reject.
  cv::compare(edges, kMinimumEdgeContrast, eroded, cv::CMP_GT);
  out.edgePixels = eroded;
  // Joins the glyphs of a word and the words of a line, not labels that stand apart.
  cv::morphologyEx(out.edgePixels, edges, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {kLineJoinWidth, 1}));
  out.mask = edges;
  return out;
}

// Sorts the outlines of a mask's parts into text regions and frames.
class RegionCollector {
 public:
  explicit RegionCollector(const cv::Mat& gray) : gray_(gray) {}

  // The regions among the outlines of a mask's parts, the mask at `origin` on the screen; inside
  // a frame's box, what its edges left (see regionsInsideFrames).
  void collect(const std::vector<std::vector<cv::Point>>& found, const std::vector<cv::Vec4i>& levels,
               const cv::Mat& partsMask, cv::Point origin, bool inFrame) {
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (levels[i][3] >= 0) continue;  // a hole's outline; its part is drawn with the part around it
      const cv::Rect local = cv::boundingRect(found[i]);
      const cv::Rect box = local + origin;
      const bool tooTall = box.height > kMaximumRegionHeight;
      if (box.height < kMinimumRegionHeight && box.width < 2 * kMinimumRegionHeight && !inFrame) {
        specks.push_back({box, enclosedBy(found, static_cast<int>(i), local)});
        continue;
      }
      if (box.height < kMinimumRegionHeight || box.width < 6 || (tooTall && inFrame)) continue;
      if (box.width <= 8 && box.height >= 40) continue;  // a vertical rule
      cv::Mat enclosing = enclosedBy(found, static_cast<int>(i), local);
      cv::Mat own = ownPixels(found, levels, static_cast<int>(i), local, enclosing) & partsMask(local);
      const int pixels = cv::countNonZero(own);
      // A frame (a card, a field, an outlined button) is an outline around an empty middle; the
      // outlines of large letters are as sparse, but around the many small middles of strokes.
      const bool sparse = pixels < 0.25 * box.area();
      // What is left of a frame without its edges is text only where it is the dense shape of a
      // line: the rounded corners left are sparse, and its rounded sides narrow brackets.
      if (inFrame && (sparse || 2 * box.width < box.height)) continue;
      if (tooTall || (sparse && aroundAnEmptyMiddle(gray_, box, own))) {
        if (!inFrame && sparse) frames.emplace_back(box, std::move(own));
        continue;
      }
      // Where the frame's edge ran along a letter's (the foot of a T's bar on the card's top edge),
      // the letter's outline is open and would not enclose its stroke: the whole box is drawn.
      if (inFrame) enclosing.setTo(255);
      regions.push_back({box, box.area(), std::move(own), std::move(enclosing), sparse});
    }
  }

  std::vector<Region> regions;
  // The parts too small for a line of their own: the dots of i and j, accents, full stops that
  // stand apart.
  std::vector<Speck> specks;
  // The parts too tall for a line or around an empty middle that may hold text run into them.
  std::vector<std::pair<cv::Rect, cv::Mat>> frames;

 private:
  // The part's pixels with everything its outline encloses, in its box.
  static cv::Mat enclosedBy(const std::vector<std::vector<cv::Point>>& found, int index, const cv::Rect& local) {
    cv::Mat enclosing(local.size(), CV_8U, cv::Scalar(0));
    cv::drawContours(enclosing, found, index, cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(), 0, -local.tl());
    cv::drawContours(enclosing, found, index, cv::Scalar(255), 1, cv::LINE_8, cv::noArray(), 0, -local.tl());
    return enclosing;
  }

  // The enclosed pixels less the insides of the part's holes.
  static cv::Mat ownPixels(const std::vector<std::vector<cv::Point>>& found, const std::vector<cv::Vec4i>& levels,
                           int index, const cv::Rect& local, const cv::Mat& enclosing) {
    cv::Mat own = enclosing.clone();
    // A hole's outline runs along the part's own pixels around it; only its inside is not the part.
    for (int hole = levels[index][2]; hole >= 0; hole = levels[hole][0]) {
      cv::drawContours(own, found, hole, cv::Scalar(0), cv::FILLED, cv::LINE_8, cv::noArray(), 0, -local.tl());
      cv::drawContours(own, found, hole, cv::Scalar(255), 1, cv::LINE_8, cv::noArray(), 0, -local.tl());
    }
    return own;
  }

  const cv::Mat& gray_;
};

// A title scrolled over a card runs into the card's edge, and the two are one part of the mask,
// dropped as a frame. A frame's edges are straight runs of edge pixels far longer than any
// letter's stroke: without them, what ran into them stands apart again.
void collectInsideFrames(RegionCollector& collector, const cv::Mat& edgePixels) {
  const auto frames = std::move(collector.frames);
  for (const auto& [frame, own] : frames) {
    // The part's own pixels: the lines inside the frame are parts of their own.
    cv::Mat alone = edgePixels(frame) & own;
    cv::Mat straight, vertical;
    cv::morphologyEx(alone, straight, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {kFrameEdgeLength, 1}));
    cv::morphologyEx(alone, vertical, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {1, kFrameEdgeLength}));
    straight |= vertical;
    if (cv::countNonZero(straight) == 0) continue;
    cv::dilate(straight, straight, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    alone &= ~straight;
    // Across the gap the edge leaves where it ran through letters, and along the line.
    cv::morphologyEx(alone, alone, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {1, 7}));
    cv::morphologyEx(alone, alone, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {kLineJoinWidth, 1}));
    std::vector<std::vector<cv::Point>> pieces;
    std::vector<cv::Vec4i> piecesLevels;
    cv::findContours(alone, pieces, piecesLevels, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    collector.collect(pieces, piecesLevels, alone, frame.tl(), true);
  }
}

// The inner outline of a large letter's bowl (the hole of an o) is as sparse as the letter's
// outer one but stands on the letter's stroke: the letter around it draws it. The rest larger
// first, so that a region nested in another is drawn last and keeps its own polarity.
void dropBowlsAndOrder(std::vector<Region>& regions) {
  std::vector<bool> bowl(regions.size(), false);
  for (std::size_t i = 0; i < regions.size(); ++i)
    for (std::size_t j = 0; j < regions.size() && regions[i].largeLetters && !bowl[i]; ++j)
      bowl[i] = j != i && (regions[j].box & regions[i].box) == regions[i].box;
  std::size_t next = 0;
  for (std::size_t i = 0; i < regions.size(); ++i)
    if (!bowl[i]) regions[next++] = regions[i];
  regions.resize(next);
  std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.area > b.area; });
}

// A region's two classes of pixels (Otsu): their sizes and mean grey levels.
struct Classes {
  cv::Mat light;
  int lightCount = 0, darkCount = 0;
  double lightLevel = 0, darkLevel = 0;
  bool text = false;  // two classes far enough apart to be text on a background
};

Classes classesOf(const cv::Mat& pixels) {
  Classes c;
  cv::threshold(pixels, c.light, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  c.lightCount = cv::countNonZero(c.light);
  c.darkCount = static_cast<int>(pixels.total()) - c.lightCount;
  if (c.lightCount == 0 || c.darkCount == 0) return c;
  c.lightLevel = cv::mean(pixels, c.light)[0];
  cv::Mat darkMask;
  cv::bitwise_not(c.light, darkMask);
  c.darkLevel = cv::mean(pixels, darkMask)[0];
  c.text = c.lightLevel - c.darkLevel >= kMinimumTextContrast;
  return c;
}

// Whether region i's background is its light class.
//
// The words of one line stand on one background, but a short bold word read apart from the
// rest of its line ("in" after "Log" on a button, the space wider than the line's joining) can
// be mostly ink. Its background is the larger class of its line: the words beside it, of the
// same two colours, count with it.
bool onLightBackground(const cv::Mat& gray, const std::vector<Region>& regions, const std::vector<Classes>& classes,
                       std::size_t i) {
  const auto sameLine = [&](std::size_t j) {
    const cv::Rect& a = regions[i].box;
    const cv::Rect& b = regions[j].box;
    const int overlap = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    const int gap = std::max(a.x, b.x) - std::min(a.x + a.width, b.x + b.width);
    return overlap * 2 >= std::min(a.height, b.height) && gap <= std::max(a.height, b.height) &&
           std::abs(classes[i].lightLevel - classes[j].lightLevel) <= 2 * kMinimumTextContrast &&
           std::abs(classes[i].darkLevel - classes[j].darkLevel) <= 2 * kMinimumTextContrast;
  };
  const Region& region = regions[i];
  const Classes& c = classes[i];
  // A mark too small for a label of its own (the dot of an i, a full stop at a large size) and a
  // large bold letter standing apart are mostly ink: their background is the page around them,
  // not their larger class.
  if ((region.box.width < 2 * kMinimumRegionHeight && region.box.height < 2 * kMinimumRegionHeight) ||
      region.largeLetters) {
    const double page = levelAround(gray, region.box);
    return std::abs(page - c.lightLevel) <= std::abs(page - c.darkLevel);
  }
  long lineLight = c.lightCount, lineDark = c.darkCount;
  for (std::size_t j = 0; j < regions.size(); ++j) {
    if (j == i || !classes[j].text || !sameLine(j)) continue;
    lineLight += classes[j].lightCount;
    lineDark += classes[j].darkCount;
  }
  return lineLight >= lineDark;
}

// A region's pixels stretched linearly: background → 255, text → 0.
cv::Mat stretched(const cv::Mat& pixels, const Classes& c, bool lightBackground) {
  const double background = lightBackground ? c.lightLevel : c.darkLevel;
  const double ink = lightBackground ? c.darkLevel : c.lightLevel;
  const double alpha = 255.0 / (background - ink);
  cv::Mat drawn;
  pixels.convertTo(drawn, CV_8U, alpha, -ink * alpha);
  return drawn;
}

// Draws a region's pixels on the page stretched linearly.
void drawRegion(cv::Mat& page, const cv::Mat& gray, const Region& region, const Classes& c, bool lightBackground) {
  // Only the region and what it encloses (the middles of thick strokes, which the edges
  // surround): the corners of a rounded badge or of an icon's tile belong to the page around
  // it, and drawn as text they would turn the tile's outline into a glyph.
  cv::Mat kept = region.enclosing.clone();
  const cv::Mat drawn = stretched(gray(region.box), c, lightBackground);
  if (!lightBackground) {
    // Light text on a dark badge: the lighter page just outside the badge's rounded edge is no
    // text, but drawn as ink it would outline the badge and read as brackets. Ink that reaches
    // the region's border is that page.
    cv::Mat border = (drawn < 128) & kept;
    cv::copyMakeBorder(border, border, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(255));
    cv::floodFill(border, cv::Point(0, 0), cv::Scalar(0), nullptr, cv::Scalar(), cv::Scalar(), 8);
    kept &= ~((drawn < 128) & (border(cv::Rect(1, 1, drawn.cols, drawn.rows)) == 0));
  }
  drawn.copyTo(page(region.box), kept);
}

// The region a speck belongs to: the smallest one it stands over or in the upper half of, as
// the dot of an i stands over the letter's stem (the line's box reaches up to it only where the
// line has a taller letter); none for a speck that stands apart.
std::optional<std::size_t> lineOfSpeck(const Speck& speck, const std::vector<Region>& regions) {
  std::optional<std::size_t> line;
  const int middle = speck.box.x + speck.box.width / 2, bottom = speck.box.y + speck.box.height;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const cv::Rect& box = regions[i].box;
    if (middle < box.x || middle >= box.x + box.width) continue;
    if (bottom > box.y + box.height / 2 || speck.box.y < box.y - box.height / 2) continue;
    if (!line || regions[i].area < regions[*line].area) line = i;
  }
  return line;
}

// The page the engine reads: every text region of the screenshot redrawn as black text on
// white, at full contrast, in place, on an otherwise white page.
//
// Read as it is, a phone screen defeats the engine's one global binarisation and its page
// layout: white text on coloured badges and buttons, light-grey text on light backgrounds,
// pale titles, and the frames of outlined buttons and fields (read as lines or pictures, taking
// the text inside with them) were missed; about one word in eight of real app screens. So text
// regions are found first, from the morphological gradient (every glyph edge, whatever its
// polarity) closed along the line, and each region is normalised on its own: its pixels fall
// into two classes (Otsu), the larger one is the background (text is the minority of a line's
// box), and a linear stretch maps the background to white and the text to black. That inverts
// light-on-dark text, lifts grey text to black and leaves out frames, separators and pictures,
// which are no text regions. The engine then reads the page, so lines keep its reading order
// and boxes stay in screenshot pixels.
//
// Measured with bench/ocr_quality.sh (12 screens of three packaged web apps, 1080 × 2400):
// see the notes by makeTesseractRecognizer in recognition.hpp.
//
// The page and the masks are the scratch's images (slots 0 to 3): the page is read before the
// scratch goes back.
NormalisedPage normalisedForRecognition(const cv::Mat& bgra, internal::ScreenScratch& scratch) {
  cv::Mat& gray = scratch[0];
  cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
  const TextMask text = textMaskOf(gray, scratch);
  // The regions are the mask's connected parts, found by their outlines: tracing them costs a
  // fifteenth of labelling every pixel of the screen (bench/vision_bench.cpp), and only the
  // parts of a text line's height are drawn into masks of their own.
  std::vector<std::vector<cv::Point>> outlines;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContours(text.mask, outlines, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
  RegionCollector collector(gray);
  collector.collect(outlines, hierarchy, text.mask, {0, 0}, false);
  collectInsideFrames(collector, text.edgePixels);
  std::vector<Region>& regions = collector.regions;
  dropBowlsAndOrder(regions);

  std::vector<Classes> classes;
  classes.reserve(regions.size());
  for (const auto& region : regions) classes.push_back(classesOf(gray(region.box)));
  NormalisedPage out;
  scratch[3].create(gray.size(), CV_8UC1);
  scratch[3].setTo(255);
  out.page = scratch[3];
  std::vector<std::vector<const Speck*>> specksOf(regions.size());
  for (const auto& speck : collector.specks)
    if (const auto line = lineOfSpeck(speck, regions)) specksOf[*line].push_back(&speck);
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if (!classes[i].text) continue;
    const bool lightBackground = onLightBackground(gray, regions, classes, i);
    drawRegion(out.page, gray, regions[i], classes[i], lightBackground);
    out.drawn.push_back(regions[i].box);
    // In the line's colours: a dot is too small for classes of its own.
    for (const Speck* speck : specksOf[i])
      stretched(gray(speck->box), classes[i], lightBackground).copyTo(out.page(speck->box), speck->enclosing);
  }
  for (const auto& region : regions) {
    withoutStrikeLines(out.page(region.box));
    if (auto below = lineUnderLargeLetters(out.page(region.box))) out.apart.emplace_back(region.box, std::move(*below));
  }
  return out;
}

// The regions drawn on the page that the engine read nothing in, of a line's height and no wider
// than half the screen (larger ones are pictures and icons' tiles), less those inside another.
std::vector<cv::Rect> unreadRegions(const std::vector<cv::Rect>& drawn, const std::vector<TextObservation>& lines,
                                    cv::Size page) {
  std::vector<cv::Point> read;
  for (const auto& line : lines)
    for (const auto& c : line.characters)
      read.emplace_back(static_cast<int>((c.box.x + c.box.width / 2) * page.width),
                        static_cast<int>((c.box.y + c.box.height / 2) * page.height));
  std::vector<cv::Rect> unread;
  for (const auto& box : drawn) {
    if (box.height > kMaximumUnreadHeight || 2 * box.width > page.width) continue;
    if (std::any_of(read.begin(), read.end(), [&](const cv::Point& p) { return box.contains(p); })) continue;
    unread.push_back(box);
  }
  std::vector<cv::Rect> outermost;
  for (const auto& box : unread)
    if (std::none_of(unread.begin(), unread.end(), [&](const cv::Rect& other) {
          return other != box && (other & box) == box;
        }))
      outermost.push_back(box);
  return outermost;
}

// Regions cut from a screenshot and stacked in one column: each cut is the region with a margin
// of the screenshot around it, its edges drawn out on every side (so that no frame appears
// around it where its background meets the next one's) to the column's width and a margin.
//
// Screens repeat their icons (a list's chevrons, its checkboxes, the expanders of a tree): a cut
// whose pixels are those of one already in the column is not read again but takes its reading.
struct Column {
  struct Cut {
    cv::Rect onScreen, inColumn;
    std::vector<cv::Point> copiesAt;  // where the same pixels stand elsewhere on the screen
  };
  cv::Mat pixels;
  std::vector<Cut> cuts;
};

Column columnOf(const cv::Mat& bgra, const std::vector<cv::Rect>& regions) {
  const cv::Rect screen(0, 0, bgra.cols, bgra.rows);
  const int margin = kApartMargin / 2;
  Column column;
  int width = 0;
  for (const auto& region : regions) {
    const cv::Rect onScreen = (region + cv::Size(2 * margin, 2 * margin) - cv::Point(margin, margin)) & screen;
    auto same = std::find_if(column.cuts.begin(), column.cuts.end(), [&](const Column::Cut& cut) {
      return cut.onScreen.size() == onScreen.size() &&
             cv::norm(bgra(cut.onScreen), bgra(onScreen), cv::NORM_L1) <= kSameCutDifference * onScreen.area();
    });
    if (same != column.cuts.end()) {
      same->copiesAt.push_back(onScreen.tl());
      continue;
    }
    column.cuts.push_back({onScreen, {}, {}});
    width = std::max(width, onScreen.width + 2 * kApartMargin);
  }
  std::vector<cv::Mat> pieces;
  int y = 0;
  for (auto& cut : column.cuts) {
    cv::Mat piece;
    cv::copyMakeBorder(bgra(cut.onScreen), piece, kApartMargin, kApartMargin, kApartMargin,
                       width - cut.onScreen.width - kApartMargin, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    cut.inColumn = {kApartMargin, y + kApartMargin, cut.onScreen.width, cut.onScreen.height};
    y += piece.rows;
    pieces.push_back(std::move(piece));
  }
  cv::vconcat(pieces, column.pixels);
  return column;
}

class TesseractRecognizer final : public TextRecognizer {
 public:
  std::vector<TextObservation> recognize(const Image& image) override {
    if (image.empty()) throw VisionError("TextRecognitionError", "The image has no pixels to read.");
    internal::TextEngine& api = engine();
    internal::ScreenScratch scratch;
    const NormalisedPage normalised = normalisedForRecognition(image.pixels, scratch);
    const Where page{{0, 0}, normalised.page.size()};
    std::vector<TextObservation> lines = read(api, normalised.page, page);
    for (const auto& [box, below] : normalised.apart) {
      // On a margin of white: a word touching its image's edge counts as cut.
      cv::Mat framed;
      cv::copyMakeBorder(below, framed, kApartMargin, kApartMargin, kApartMargin, kApartMargin, cv::BORDER_CONSTANT,
                         cv::Scalar(255));
      Where strip = page;
      strip.offset = box.tl() - cv::Point(kApartMargin, kApartMargin);
      for (auto& line : read(api, framed, strip)) insertInReadingOrder(lines, std::move(line));
    }
    const std::vector<cv::Rect> unread = unreadRegions(normalised.drawn, lines, page.page);
    if (!unread.empty())
      for (auto& line : readAgainInAColumn(api, image.pixels, unread)) insertInReadingOrder(lines, std::move(line));
    return lines;
  }

  bool prepare() override {
    try {
      engine();
      return true;
    } catch (const VisionError&) {
      return false;  // the thread's engine is tried again at its first read, which says why it failed
    }
  }

 private:
  // One long-lived engine per thread: loading its model costs far more than a pass.
  static internal::TextEngine& engine() {
    thread_local std::unique_ptr<internal::TextEngine> api = internal::openTextEngine();
    return *api;
  }

  // Where an image read stands on the page.
  struct Where {
    cv::Point offset;
    cv::Size page;
  };

  // The lines of one image, with boxes normalised to the page it stands on.
  static std::vector<TextObservation> read(internal::TextEngine& api, const cv::Mat& gray, const Where& where) {
    return collect(engineWords(api, gray, internal::Layout::scattered), gray.cols, gray.rows, where.offset, where.page);
  }

  static std::vector<internal::EngineWord> engineWords(internal::TextEngine& api, const cv::Mat& gray,
                                                       internal::Layout layout) {
    std::vector<internal::EngineWord> words;
    if (!api.read(gray.data, gray.cols, gray.rows, static_cast<int>(gray.step), layout,
                  internal::Binarising::beforeEngine, words))
      throw VisionError("TextRecognitionError", "Text recognition failed on the image.");
    return words;
  }

  // In reading order: before the first line that starts below it.
  static void insertInReadingOrder(std::vector<TextObservation>& lines, TextObservation line) {
    auto at = std::find_if(lines.begin(), lines.end(), [&](const TextObservation& l) { return l.box.y > line.box.y; });
    lines.insert(at, std::move(line));
  }

  // The engine's layout of a whole screen takes a lone short label for a speck and reads nothing
  // there: the number before a table's row ("1."), a badge's count over an icon, a short value in
  // its field ("80"). Each region read nothing in is cut from the screenshot with a margin of
  // what surrounds it, the cuts are stacked in one column, normalised like a screen and read as
  // one block, where every line is read however short; each word read goes back to where its cut
  // stands on the screen. One engine call on a strip a fraction of the screen's size.
  static std::vector<TextObservation> readAgainInAColumn(internal::TextEngine& api, const cv::Mat& bgra,
                                                         const std::vector<cv::Rect>& regions) {
    const Column column = columnOf(bgra, regions);
    internal::ScreenScratch scratch;
    const NormalisedPage normalised = normalisedForRecognition(column.pixels, scratch);
    const std::vector<internal::EngineWord> words = engineWords(api, normalised.page, internal::Layout::column);
    std::vector<TextObservation> lines;
    for (const auto& cut : column.cuts) {
      std::vector<internal::EngineWord> its;
      for (const auto& word : words)
        if (word.hasBox && (word.top + word.bottom) / 2 >= cut.inColumn.y &&
            (word.top + word.bottom) / 2 < cut.inColumn.y + cut.inColumn.height)
          its.push_back(word);
      if (its.empty()) continue;
      its.front().startsLine = true;
      std::vector<cv::Point> at{cut.onScreen.tl()};
      at.insert(at.end(), cut.copiesAt.begin(), cut.copiesAt.end());
      for (const cv::Point& where : at)
        for (auto& line : collect(its, column.pixels.cols, column.pixels.rows, where - cut.inColumn.tl(), bgra.size()))
          if (!isAShapeAlone(line, bgra.size())) lines.push_back(std::move(line));
    }
    return lines;
  }

  // What a lone shape read as a line of its own reads as, where the screen's layout took it for
  // no text: a disclosure chevron or a pair of them ("v", "Vv", "Aw", "NN"), a checkbox's or a
  // radio button's outline ("O", "0", "o", about as wide as it is high, where the letter and the
  // digit are narrower), and an icon's stroke read as one small letter ("a", "e", "l").
  static bool isAShapeAlone(const TextObservation& line, cv::Size page) {
    std::istringstream words(line.text);
    std::vector<std::string> all{std::istream_iterator<std::string>(words), {}};
    if (all.empty()) return true;
    const bool chevrons = std::all_of(all.begin(), all.end(), [](const std::string& w) {
      return w.size() <= 2 && w.find_first_not_of("vVwWaAnNmM^") == std::string::npos;
    });
    if (chevrons) return true;
    if (all.size() != 1 || all.front().size() != 1) return false;
    const char c = all.front().front();
    const double width = line.box.width * page.width, height = line.box.height * page.height;
    if (std::string_view("oO0Q").find(c) != std::string_view::npos && width >= 0.85 * height) return true;
    return c >= 'a' && c <= 'z';
  }

  // A tree's connector before a line's label (the mark before a schema's field) or a switch's knob
  // before its label reads as one or two letters or a sign: "a", "4", "Ht", "@". Such
  // a mark stands apart from the label by more than its own height, wider than any space between
  // words, is smaller than the label's letters, and the engine is unsure of it. Kept, it would
  // join the label's line ("a limit"), which then never matches the label.
  static bool isMarkBeforeLine(const internal::EngineWord& mark, const internal::EngineWord& next) {
    if (!mark.startsLine || mark.endsLine || mark.text.size() > 2 || next.startsLine || !next.hasBox) return false;
    // A label beside it, not another mark (a badge's count before a chevron stays).
    if (std::none_of(next.text.begin(), next.text.end(), [](unsigned char c) { return std::isalnum(c) || c >= 0x80; }))
      return false;
    const int height = mark.bottom - mark.top, nextHeight = next.bottom - next.top;
    return mark.confidence < kSureMarkConfidence && next.left - mark.right >= height && height < 0.85 * nextHeight;
  }

  static std::vector<TextObservation> collect(const std::vector<internal::EngineWord>& words, int width, int height,
                                              cv::Point offset, cv::Size page) {
    std::vector<TextObservation> lines;
    auto normalised = [&](int left, int top, int right, int bottom) {
      const double w = page.width, h = page.height;
      return NormalizedRect{(left + offset.x) / w, (top + offset.y) / h, (right - left) / w, (bottom - top) / h};
    };
    TextObservation line;
    auto closeLine = [&] {
      if (!line.text.empty()) lines.push_back(std::move(line));
      line = TextObservation{};
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
      const auto& read = words[i];
      if (read.startsLine) closeLine();
      if (!read.hasText || read.confidence < kMinimumWordConfidence) continue;
      const std::string& word = read.text;
      if (word.empty() || !read.hasBox) continue;
      // A word the screen's edge cuts shows only part of its letters, which read as other ones.
      if (read.left <= 0 || read.top <= 0 || read.right >= width || read.bottom >= height) continue;
      // The disclosure chevrons of lists, menus and selects read as the letter v.
      if (read.startsLine && read.endsLine && word.find_first_not_of("vV") == std::string::npos) continue;
      if (i + 1 < words.size() && isMarkBeforeLine(read, words[i + 1])) continue;
      if (!line.text.empty()) line.text += ' ';
      // The characters of the word, each with its own box.
      std::size_t at = line.text.size();
      line.text += word;
      std::size_t consumed = 0;
      for (const auto& symbol : read.symbols) {
        if (consumed + symbol.length > word.size()) break;
        line.characters.push_back({at + consumed, at + consumed + symbol.length,
                                   normalised(symbol.left, symbol.top, symbol.right, symbol.bottom)});
        consumed += symbol.length;
      }
      const NormalizedRect box = normalised(read.left, read.top, read.right, read.bottom);
      line.box = at == 0 ? box : line.box.united(box);
    }
    closeLine();
    return lines;
  }
};

}  // namespace

std::shared_ptr<TextRecognizer> makeTesseractRecognizer() { return std::make_shared<TesseractRecognizer>(); }

std::vector<PlatformContour> detectContourOutlines(const Image& edgeMap) {
  if (edgeMap.empty()) return {};
  cv::Mat gray;
  cv::cvtColor(edgeMap.pixels, gray, cv::COLOR_BGRA2GRAY);
  return internal::maskOutlines(gray < 128);
}

std::vector<PlatformContour> internal::maskOutlines(const cv::Mat& mask) {
  if (mask.empty()) return {};
  std::vector<std::vector<cv::Point>> outlines;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContours(mask, outlines, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
  const double w = mask.cols, h = mask.rows;
  std::vector<PlatformContour> out;
  out.reserve(outlines.size());
  for (const auto& outline : outlines) {
    PlatformContour contour;
    contour.points.reserve(outline.size());
    for (const auto& p : outline) contour.points.emplace_back(p.x / w, p.y / h);
    out.push_back(std::move(contour));
  }
  return out;
}

}  // namespace quarnel::vision
