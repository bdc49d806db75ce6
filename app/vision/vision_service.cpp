/*
 * Turns a screenshot into text lines with word boxes, then into screen elements carrying that
 * text. Recognised lines are painted over on a copy of the pixels; edge outlines found on that
 * copy are combined with the lines and the pictures detected earlier, and elements without useful
 * text borrow words from their row. The picture list and the element list are the state that lasts
 * between calls, so contour detection uses whatever the latest picture detection left. Finding a
 * quoted phrase's words in a tile is a separate step that reads no service state.
 */
#include "app/vision/vision_service.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "app/vision/image_utils.hpp"
#include "app/vision/internal/decoded_images.hpp"
#include "app/vision/internal/edge_lines.hpp"
#include "app/vision/internal/screen_scratch.hpp"
#include "base/text.hpp"
#include "core/string_processor.hpp"
#include "app/vision/text_utils.hpp"

namespace quarnel::vision {
namespace {

constexpr int kPaintOverMargin = 3;
constexpr int kRowKeywordLimit = 4;

// OpenCV pixels here are in blue, green, red, alpha order, so the channels are swapped while being
// scaled from 0..1 to 0..255; alpha is fixed at opaque.
cv::Scalar toScalar(const RgbaColor& c) { return cv::Scalar(c.blue * 255, c.green * 255, c.red * 255, 255); }

// Rounds outward so that partly covered pixels are included, then widens by grow on each side.
// With w = 100, an x range of 0.101 to 0.209 becomes 10 to 21, and a grow of 3 makes it 7 to 24.
// The result may reach past the image; cv::rectangle clips it when drawing.
cv::Rect pixelRect(const NormalizedRect& r, double w, double h, int grow) {
  return cv::Rect(cv::Point(static_cast<int>(std::floor(r.x * w)) - grow, static_cast<int>(std::floor(r.y * h)) - grow),
                  cv::Point(static_cast<int>(std::ceil(r.maxX() * w)) + grow, static_cast<int>(std::ceil(r.maxY() * h)) + grow));
}

// White space, line breaks and punctuation end a word.
bool isWordSeparator(UChar32 c) {
  return u_isUWhiteSpace(c) || u_ispunct(c) || c == '\n' || c == '\r';
}

// The pieces are exact byte slices of the text, which lets wordResults find them in the line
// again. "sign-in" gives "sign" and "in".
std::vector<std::string> wordPieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::string current;
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    // U8_NEXT moves i past the character and yields a negative c for malformed UTF-8; such bytes
    // stay part of the current word.
    if (c >= 0 && isWordSeparator(c)) {
      if (!current.empty()) pieces.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // collected.
      current.clear();
    } else {
      current.append(text, start, i - start);
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

// Text counts from two graphemes up after trimming; a single one counts when it is a listed
// standalone symbol. This decides both who needs row keywords and who may lend them.
bool isMeaningful(const std::string& text) {
  const std::string t(base::trimmed(text));
  const std::size_t count = base::graphemeCount(t);
  if (count >= 2) return true;
  const auto& symbols = OCRUtils::standaloneSymbols();
  return count == 1 && std::find(symbols.begin(), symbols.end(), t) != symbols.end();
}

}  // namespace

VisionService::VisionService(std::shared_ptr<TextRecognizer> recognizer, EmbeddedImageDetection embeddedImagesRequest)
    : recognizer_(std::move(recognizer)), embeddedImagesRequest_(std::move(embeddedImagesRequest)) {}

ContourProcessingConfig VisionService::contourProcessingConfig() { return ContourProcessingConfig{}; }

void VisionService::detectEmbeddedImages(const Image& image) {
  // Cleared before detecting, so that a failure leaves an empty list instead of the pictures of an
  // earlier screen.
  detectedEmbeddedImages.set({});
  try {
    detectedEmbeddedImages.set(embeddedImagesRequest_.detect(image));
  } catch (const std::exception&) {
    // A detector that cannot run finds no pictures; contour detection then keeps every speck.
  }
}

std::vector<OCRWordResult> VisionService::wordResults(const TextObservation& line) {
  std::vector<OCRWordResult> words;
  std::size_t searchStart = 0;
  for (const auto& piece : wordPieces(line.text)) {
    // Searching from the end of the previous word keeps repeated letters apart: in "Login in" the
    // second piece is found at byte 6, not at byte 3 inside "Login".
    const std::size_t found = line.text.find(piece, searchStart);
    if (found == std::string::npos) continue;
    auto box = line.boxFor(found, found + piece.size());
    // A word for which the recogniser gives no box is left out of the result.
    if (!box) continue;
    searchStart = found + piece.size();
    words.push_back(OCRWordResult{base::Uuid::random(), *box, piece});
  }
  return words;
}

std::pair<Image, std::vector<OCRResult>> VisionService::recognizeText(std::string_view imageData) {
  auto decoded = ImageUtils::imageFromData(imageData);
  if (!decoded) throw VisionError("TextRecognitionError", "The data is not an image that can be read.");
  const std::vector<TextObservation> observations = recognizer_->recognize(*decoded);
  return annotatedText(std::move(*decoded), observations);
}

std::pair<Image, std::vector<OCRResult>> VisionService::recognizeText(const Image& image) {
  // The pixels the image's PNG would decode to, so that both roads read and paint the same. The
  // recogniser only reads them: the copy painted on is made once it is done, so that the copy and
  // the recogniser's own working memory (its first pass loads the text engine) are never held at once.
  auto readable = internal::pixelsAsDecoded(image, true);
  if (!readable) throw VisionError("TextRecognitionError", "The image has no pixels that can be read.");
  const std::vector<TextObservation> observations = recognizer_->recognize(*readable);
  // Equal data pointers mean that readable still shares the caller's buffer, and painting on it
  // would alter the screenshot. The replacement can be empty too, hence the second check.
  if (readable->pixels.data == image.pixels.data) readable = internal::pixelsAsDecoded(image, false);
  if (!readable) throw VisionError("TextRecognitionError", "The image has no pixels that can be read.");
  return annotatedText(std::move(*readable), observations);
}

std::pair<Image, std::vector<OCRResult>> VisionService::annotatedText(Image decoded,
                                                                     const std::vector<TextObservation>& observations) {
  // The colour is settled before anything is painted and serves all lines. Red stands in when the
  // average or its contrasting colour cannot be computed.
  const RgbaColor average = ColorUtils::averageColor(decoded).value_or(RgbaColor{1, 0, 0, 1});
  const cv::Scalar fill = toScalar(ColorUtils::contrastingColor(average).value_or(RgbaColor{1, 0, 0, 1}));
  const int w = decoded.pixelWidth(), h = decoded.pixelHeight();
  if (w < 1 || h < 1) throw VisionError("AnnotatedImageError", "The annotated copy of the screenshot cannot be drawn.");
  // The decoded pixels are this call's own and the recogniser is done with them: they become the
  // annotated copy without another full-screen copy.
  cv::Mat annotated = decoded.pixels;

  std::vector<OCRResult> lines;
  for (const auto& observation : observations) {
    // The filled box hides the letters, so contour detection on this copy meets a solid block
    // there, not the edges of glyphs.
    cv::rectangle(annotated, pixelRect(observation.box, w, h, kPaintOverMargin), fill, cv::FILLED);
    std::vector<OCRWordResult> words = wordResults(observation);
    for (const auto& word : words) cv::rectangle(annotated, pixelRect(word.rect, w, h, 0), fill, 1);
    lines.push_back(OCRResult{observation.box, observation.text, std::move(words)});
  }
  return {Image::fromPixels(annotated), std::move(lines)};
}

void VisionService::detectContours(std::string_view imageData, const std::vector<OCRResult>& lines,
                                   const NormalizedRect& referenceRect) {
  auto decoded = internal::decodedImage(imageData, true);
  if (!decoded) return;
  detectContours(*decoded, lines, referenceRect);
}

void VisionService::detectContours(const Image& image, const std::vector<OCRResult>& lines,
                                   const NormalizedRect& referenceRect) {
  if (image.empty()) return;
  // The edge lines are read as a mask: the black-on-white edge map would only be inverted back.
  internal::ScreenScratch scratch;
  auto edgeLines = internal::edgeLineMask(image, scratch);
  if (!edgeLines) return;
  // The old elements are dropped only once the edge mask exists; the returns above leave them as
  // they were.
  detectContoursObservations.set({});

  std::vector<Contour> detected;
  for (auto& outline : internal::maskOutlines(*edgeLines)) {
    if (outline.points.empty()) continue;
    // Starting with the minimum at 1 and the maximum at 0 lets the first normalised point set
    // both. Points (0.2, 0.3) and (0.5, 0.4) give x 0.2, y 0.3, width 0.3 and height 0.1.
    double minX = 1, minY = 1, maxX = 0, maxY = 0;
    for (auto [x, y] : outline.points) {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    Contour c;
    c.boundingBox = {minX, minY, maxX - minX, maxY - minY};
    // The outline is moved from here, so its extent has to be measured first.
    c.rawValue = std::make_shared<PlatformContour>(std::move(outline));
    detected.push_back(std::move(c));
  }
  std::vector<Contour> textContours;
  // Text lines become elements without a raw outline, which is how they differ from the detected
  // shapes.
  for (const auto& line : lines) {
    Contour c;
    c.boundingBox = line.rect;
    c.ocrResult = line;
    textContours.push_back(std::move(c));
  }
  std::vector<Contour> elements = ContourUtils::processContours(
      detected, textContours, detectedEmbeddedImages.value(), contourProcessingConfig(), image.pixelWidth(),
      image.pixelHeight(), referenceRect);
  // Keywords are added after merging, when the final boxes and texts are known, and before the
  // list is set, so readers of the new list find them in place.
  applyRowKeywords(elements);
  detectContoursObservations.set(std::move(elements));
}

void VisionService::applyRowKeywords(std::vector<Contour>& contours) {
  // Only texts are read from the other elements and only keywords are written, so the result for
  // one element does not depend on those handled before it.
  for (std::size_t e = 0; e < contours.size(); ++e) {
    Contour& element = contours[e];
    if (element.ocrResult && isMeaningful(element.ocrResult->text)) continue;
    const NormalizedRect band{0, element.boundingBox.y, 1, element.boundingBox.height};
    std::string joined;
    bool any = false;
    for (std::size_t o = 0; o < contours.size(); ++o) {
      if (o == e || !contours[o].ocrResult || !isMeaningful(contours[o].ocrResult->text)) continue;
      // The row is the band's interior: an element that only touches it belongs to the next row.
      const NormalizedRect& b = contours[o].boundingBox;
      // Both comparisons are strict: a band from 0.30 to 0.34 does not take in a box from 0.34 to
      // 0.38. Horizontal position plays no part.
      if (!(b.minY() < band.maxY() && band.minY() < b.maxY())) continue;
      if (any) joined += ' ';
      // Texts are joined in list order, not from left to right.
      joined += contours[o].ocrResult->text;
      any = true;
    }
    if (!any) continue;
    std::string keywords;
    for (const auto& word : OCRUtils::lemmatize(joined, kRowKeywordLimit)) {
      if (!keywords.empty()) keywords += ' ';
      keywords += word;
    }
    keywords = std::string(base::trimmed(keywords));
    // When no word remains, the keywords the element already had are left alone.
    if (!keywords.empty()) element.keywords = keywords;
  }
}

// Compares words without regard to case and needs both a quoted passage and a tile with recognised
// text. The passage's words may be found in part, but those found must stand in the tile in the
// passage's order.
std::optional<NormalizedRect> VisionService::targetWordsRect(const GridTile& tile, std::string_view description) {
  auto passage = core::StringProcessor::extractQuotedText(description);
  if (!passage || !tile.contour.ocrResult) return std::nullopt;
  // Split at white space and line breaks in the Unicode sense: a no-break space or a line
  // separator parts two words as a plain space does.
  std::vector<std::string> targets;
  std::string current;
  const std::string& text = *passage;
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c >= 0 && u_isUWhiteSpace(c)) {
      if (!current.empty()) targets.push_back(base::lowercased(current));
      current.clear();
    } else {
      current.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
  }
  if (!current.empty()) targets.push_back(base::lowercased(current));
  const auto& tileWords = tile.contour.ocrResult->wordRects;
  // These pointers refer to the tile's own words, which stay unchanged during the call.
  std::vector<const OCRWordResult*> matching;
  for (const auto& word : tileWords)
    if (std::find(targets.begin(), targets.end(), base::lowercased(word.word)) != targets.end()) matching.push_back(&word);
  // Keeps the passage's order and drops words the tile lacks. Every matching tile word has its
  // target in this list, so the lookup below always finds a position.
  std::vector<std::string> found;
  for (const auto& target : targets)
    if (std::any_of(tileWords.begin(), tileWords.end(), [&](const OCRWordResult& w) { return base::lowercased(w.word) == target; }))
      found.push_back(target);
  if (matching.empty() || found.empty()) return std::nullopt;
  std::size_t previous = 0;
  for (const auto* word : matching) {
    const std::size_t position = std::find(found.begin(), found.end(), base::lowercased(word->word)) - found.begin();
    // For the passage "Log in", a tile reading "Log in now" gives positions 0 and 1 and passes;
    // "in Log" gives 1 and then 0 and is refused. Equal positions pass, so a word repeated in a
    // row is accepted.
    if (position < previous) return std::nullopt;
    previous = position;
  }
  NormalizedRect box = matching.front()->rect;
  // The box also spans tile words lying between the matching ones.
  for (const auto* word : matching) box = box.united(word->rect);
  return box;
}

}  // namespace quarnel::vision
