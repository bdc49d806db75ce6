#include "app/vision/recognition.hpp"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <climits>
#include <cstring>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "app/vision/internal/edge_lines.hpp"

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

// Dark text on light everywhere: every large, solid dark region (a coloured button, a dark bar)
// is inverted together with the light text inside it. Dark glyphs on light are too small or too
// thin to count as such a region and stay as they are.
cv::Mat normalisedForRecognition(const cv::Mat& bgra) {
  cv::Mat gray;
  cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
  cv::Mat dark = gray < 128;
  std::vector<std::vector<cv::Point>> outlines;
  cv::findContours(dark, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  const int minimumHeight = std::max(24, gray.rows / 100), minimumWidth = 2 * minimumHeight;
  cv::Mat source = gray.clone();
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    const cv::Rect box = cv::boundingRect(outlines[i]);
    if (box.width < minimumWidth || box.height < minimumHeight) continue;
    if (cv::contourArea(outlines[i]) < 0.6 * box.area()) continue;
    cv::Mat region(box.size(), CV_8UC1, cv::Scalar(0));
    cv::drawContours(region, outlines, static_cast<int>(i), cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(),
                     INT_MAX, -box.tl());
    // Inverted and stretched so that the region's own colour becomes white: the engine's
    // binarisation then sees the same paper as everywhere else.
    const double background = cv::mean(source(box), region)[0];
    cv::Mat inverted;
    cv::bitwise_not(source(box), inverted);
    inverted.convertTo(inverted, CV_8U, 255.0 / std::max(1.0, 255 - background));
    inverted.copyTo(gray(box), region);
  }
  return gray;
}

class TesseractRecognizer final : public TextRecognizer {
 public:
  std::vector<TextObservation> recognize(const Image& image) override {
    if (image.empty()) throw VisionError("TextRecognitionError", "The image has no pixels to read.");
    tesseract::TessBaseAPI& api = engine();
    // The engine's inner loops run in parallel; on a busy machine fewer helpers finish sooner
    // than a full team that waits for cores, so the runtime may size the team by the load.
    omp_set_dynamic(1);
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
