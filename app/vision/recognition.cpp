#include "app/vision/recognition.hpp"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "app/vision/internal/edge_lines.hpp"

// GCC's OpenMP runtime, which Tesseract's library runs its parallel regions on (linked by
// name, see CMakeLists.txt): its standard entry point, declared here since clang's own omp.h
// belongs to the other runtime.
extern "C" void omp_set_max_active_levels(int);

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
// Text regions, in screenshot pixels and grey levels.
constexpr int kMinimumEdgeContrast = 14;
constexpr int kLineJoinWidth = 15;
constexpr int kMinimumRegionHeight = 10, kMaximumRegionHeight = 220;
constexpr double kMinimumTextContrast = 12;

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
// which are no text regions. The engine then reads the page once, so lines keep its reading
// order and boxes stay in screenshot pixels.
//
// Measured with bench/ocr_quality.sh (12 screens of three packaged web apps, 1080 × 2400):
// see the notes by makeTesseractRecognizer in recognition.hpp.
cv::Mat normalisedForRecognition(const cv::Mat& bgra) {
  cv::Mat gray;
  cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
  cv::Mat edges;
  cv::morphologyEx(gray, edges, cv::MORPH_GRADIENT, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
  // Faint enough for a pale title on a light page; rendered screens have no noise to reject.
  cv::Mat mask = edges > kMinimumEdgeContrast;
  // Joins the glyphs of a word and the words of a line, not labels that stand apart.
  cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {kLineJoinWidth, 1}));
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  struct Region {
    cv::Rect box;
    int area, label;
  };
  std::vector<Region> regions;
  for (int i = 1; i < count; ++i) {
    const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                       stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    const int pixels = stats.at<int>(i, cv::CC_STAT_AREA);
    if (box.height < kMinimumRegionHeight || box.height > kMaximumRegionHeight || box.width < 6) continue;
    if (box.width <= 8 && box.height >= 40) continue;  // a vertical rule
    // A frame (a card, a field, an outlined button) is an outline around an empty middle.
    if (pixels < 0.25 * box.area()) continue;
    regions.push_back({box, box.area(), i});
  }
  // Larger first, so that a region nested in another is drawn last and keeps its own polarity.
  std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.area > b.area; });
  cv::Mat page(gray.size(), CV_8UC1, cv::Scalar(255));
  for (const auto& region : regions) {
    const cv::Mat pixels = gray(region.box);
    cv::Mat classes;
    const double threshold = cv::threshold(pixels, classes, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const int light = cv::countNonZero(classes), dark = static_cast<int>(pixels.total()) - light;
    if (light == 0 || dark == 0) continue;
    const double lightLevel = cv::mean(pixels, classes)[0];
    cv::Mat darkMask;
    cv::bitwise_not(classes, darkMask);
    const double darkLevel = cv::mean(pixels, darkMask)[0];
    if (lightLevel - darkLevel < kMinimumTextContrast) continue;
    (void)threshold;
    // background → 255, text → 0
    const bool lightBackground = light >= dark;
    const double background = lightBackground ? lightLevel : darkLevel, ink = lightBackground ? darkLevel : lightLevel;
    const double alpha = 255.0 / (background - ink);
    // Only the region and what it encloses (the middles of thick strokes, which the edges
    // surround): the corners of a rounded badge or of an icon's tile belong to the page around
    // it, and drawn as text they would turn the tile's outline into a glyph.
    const cv::Mat own = labels(region.box) == region.label;
    cv::Mat reached;
    cv::copyMakeBorder(own, reached, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::floodFill(reached, cv::Point(0, 0), cv::Scalar(255));
    cv::Mat kept = own | ~reached(cv::Rect(1, 1, own.cols, own.rows));
    cv::Mat drawn;
    pixels.convertTo(drawn, CV_8U, alpha, -ink * alpha);
    drawn.copyTo(page(region.box), kept);
  }
  return page;
}

class TesseractRecognizer final : public TextRecognizer {
 public:
  std::vector<TextObservation> recognize(const Image& image) override {
    if (image.empty()) throw VisionError("TextRecognitionError", "The image has no pixels to read.");
    tesseract::TessBaseAPI& api = engine();
    // The engine's network layers run in parallel regions of a fixed team of four with little
    // work each: the team's hand-overs and its threads spinning between regions cost more than
    // they save on one screenshot, and far more on a busy machine (bench/vision_bench.cpp), so
    // the engine runs on the calling thread alone. The team size is fixed in the engine's own
    // code, which a thread count cannot override; no active parallel level makes every region
    // run on the thread that meets it. Only the engine uses this runtime in the process.
    // Measured side by side (bench/vision_bench.cpp, release, 1080 × 2400, a shared machine at a
    // load of about 27 on 8 cores): one bare pass 105 ms on the calling thread, 26.8 s with the
    // team of four; with LLVM's runtime loaded beside GCC's and a load-sized team, 132 ms.
    omp_set_max_active_levels(0);
    cv::Mat gray = normalisedForRecognition(image.pixels);
    api.SetImage(gray.data, gray.cols, gray.rows, 1, static_cast<int>(gray.step));
    if (api.Recognize(nullptr) != 0) throw VisionError("TextRecognitionError", "Text recognition failed on the image.");
    std::vector<TextObservation> lines = collect(api, gray.cols, gray.rows);
    api.Clear();
    return lines;
  }

 private:
  static tesseract::TessBaseAPI& engine() {
    thread_local std::unique_ptr<tesseract::TessBaseAPI> api = [] {
      auto created = std::make_unique<tesseract::TessBaseAPI>();
      if (created->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
        throw VisionError("TextRecognitionError",
                          "The English text recognition data could not be loaded; install tesseract-ocr-eng.");
      // Screens are scattered labels, not pages of prose.
      created->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
      // Its notes on every page (resolution estimates, diacritics) are no one's business.
      created->SetVariable("debug_file", "/dev/null");
      return created;
    }();
    return *api;
  }

  static std::vector<TextObservation> collect(tesseract::TessBaseAPI& api, int width, int height) {
    std::vector<TextObservation> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return lines;
    auto normalised = [&](int left, int top, int right, int bottom) {
      return NormalizedRect{static_cast<double>(left) / width, static_cast<double>(top) / height,
                            static_cast<double>(right - left) / width, static_cast<double>(bottom - top) / height};
    };
    TextObservation line;
    auto closeLine = [&] {
      if (!line.text.empty()) lines.push_back(std::move(line));
      line = TextObservation{};
    };
    do {
      if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) closeLine();
      if (!it->IsAtBeginningOf(tesseract::RIL_WORD)) continue;
      const float confidence = it->Confidence(tesseract::RIL_WORD);
      std::unique_ptr<char[]> wordText(it->GetUTF8Text(tesseract::RIL_WORD));
      if (!wordText || confidence < kMinimumWordConfidence) continue;
      std::string word(wordText.get());
      if (word.empty()) continue;
      if (!line.text.empty()) line.text += ' ';
      // The characters of the word, each with its own box.
      std::size_t offset = line.text.size();
      line.text += word;
      std::unique_ptr<tesseract::ResultIterator> symbol(new tesseract::ResultIterator(*it));
      std::size_t consumed = 0;
      do {
        std::unique_ptr<char[]> symbolText(symbol->GetUTF8Text(tesseract::RIL_SYMBOL));
        int left, top, right, bottom;
        if (!symbolText || !symbol->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) continue;
        const std::size_t length = std::strlen(symbolText.get());
        if (consumed + length > word.size()) break;
        line.characters.push_back({offset + consumed, offset + consumed + length, normalised(left, top, right, bottom)});
        consumed += length;
      } while (!symbol->IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) && symbol->Next(tesseract::RIL_SYMBOL));
      int left, top, right, bottom;
      if (it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
        NormalizedRect box = normalised(left, top, right, bottom);
        line.box = offset == 0 ? box : line.box.united(box);
      }
    } while (it->Next(tesseract::RIL_WORD));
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
