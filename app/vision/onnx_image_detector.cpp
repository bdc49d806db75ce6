#include "app/vision/onnx_image_detector.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <opencv2/core/utility.hpp>

#include "app/vision/internal/onnx_network.hpp"
#include "base/log.hpp"

namespace quarnel::vision {

Letterbox Letterbox::fit(int imageWidth, int imageHeight, int inputSize, int stride) {
  Letterbox l;
  l.imageWidth = imageWidth;
  l.imageHeight = imageHeight;
  l.scale = std::min(static_cast<double>(inputSize) / imageWidth, static_cast<double>(inputSize) / imageHeight);
  l.scaledWidth = std::max(1, static_cast<int>(std::lround(imageWidth * l.scale)));
  l.scaledHeight = std::max(1, static_cast<int>(std::lround(imageHeight * l.scale)));
  auto roundUp = [&](int side) { return stride > 0 ? (side + stride - 1) / stride * stride : inputSize; };
  l.inputWidth = roundUp(l.scaledWidth);
  l.inputHeight = roundUp(l.scaledHeight);
  // Whole pixels, so that the boxes are read back from where the screenshot was put.
  l.padX = (l.inputWidth - l.scaledWidth) / 2;
  l.padY = (l.inputHeight - l.scaledHeight) / 2;
  return l;
}

void fitIntoInput(const cv::Mat& bgra, const Letterbox& letterbox, cv::Mat& blob) {
  CV_Assert(bgra.type() == CV_8UC4 && bgra.cols == letterbox.imageWidth && bgra.rows == letterbox.imageHeight);
  const int width = letterbox.inputWidth, height = letterbox.inputHeight;
  const int outWidth = letterbox.scaledWidth, outHeight = letterbox.scaledHeight;
  const int padX = static_cast<int>(letterbox.padX), padY = static_cast<int>(letterbox.padY);
  const int dims[4] = {1, 3, height, width};
  blob.create(4, dims, CV_32F);
  blob.setTo(cv::Scalar(114.0 / 255));
  // Input pixel i covers the screenshot's whole pixels from i · size / scaled up to the next
  // one's, and at least the first of them when a screenshot smaller than the input is enlarged.
  auto blocks = [](int size, int bins) {
    std::vector<std::pair<int, int>> block(bins);
    auto first = [&](int i) { return static_cast<int>(static_cast<long long>(i) * size / bins); };
    for (int i = 0; i < bins; ++i) block[i] = {first(i), std::max(first(i + 1), first(i) + 1)};
    return block;
  };
  const auto xs = blocks(bgra.cols, outWidth), ys = blocks(bgra.rows, outHeight);
  const std::size_t plane = static_cast<std::size_t>(width) * height;
  float* const planes = blob.ptr<float>();
  // One input row's column sums: the rows of its block added up channel by channel, in one
  // contiguous loop the compiler vectorises, before the sums are cut into columns. 16 bits hold
  // the sums of up to 257 rows, twice as many to a vector as 32.
  auto reduce = [&](auto zero, const cv::Range& range) {
    std::vector<decltype(zero)> sums(static_cast<std::size_t>(bgra.cols) * 4);
    for (int row = range.start; row < range.end; ++row) {
      std::fill(sums.begin(), sums.end(), zero);
      for (int y = ys[row].first; y < ys[row].second; ++y) {
        const uchar* source = bgra.ptr<uchar>(y);
        for (std::size_t k = 0; k < sums.size(); ++k) sums[k] = static_cast<decltype(zero)>(sums[k] + source[k]);
      }
      const auto rows = static_cast<std::uint32_t>(ys[row].second - ys[row].first);
      const std::size_t at = static_cast<std::size_t>(row + padY) * width + padX;
      for (int column = 0; column < outWidth; ++column) {
        std::uint32_t b = 0, g = 0, r = 0;
        for (int x = xs[column].first; x < xs[column].second; ++x)
          b += sums[4 * x], g += sums[4 * x + 1], r += sums[4 * x + 2];
        const std::uint32_t count = rows * static_cast<std::uint32_t>(xs[column].second - xs[column].first);
        planes[at + column] = static_cast<float>((r + count / 2) / count) / 255;
        planes[plane + at + column] = static_cast<float>((g + count / 2) / count) / 255;
        planes[2 * plane + at + column] = static_cast<float>((b + count / 2) / count) / 255;
      }
    }
  };
  int tallest = 0;
  for (const auto& [first, end] : ys) tallest = std::max(tallest, end - first);
  const bool narrow = tallest <= 257;
  cv::parallel_for_(cv::Range(0, outHeight), [&](const cv::Range& range) {
    if (narrow)
      reduce(std::uint16_t{0}, range);
    else
      reduce(std::uint32_t{0}, range);
  });
}

namespace {

struct Candidate {
  cv::Rect2d box;  // in the screenshot's pixels
  float score;
  int cls;
};

// A candidate's box from input pixels back to the screenshot's, kept inside it; false when
// nothing of it is left.
bool toScreenshot(double left, double top, double right, double bottom, const Letterbox& letterbox, cv::Rect2d& box) {
  const double W = letterbox.imageWidth, H = letterbox.imageHeight;
  left = std::clamp((left - letterbox.padX) / letterbox.scale, 0.0, W);
  right = std::clamp((right - letterbox.padX) / letterbox.scale, 0.0, W);
  top = std::clamp((top - letterbox.padY) / letterbox.scale, 0.0, H);
  bottom = std::clamp((bottom - letterbox.padY) / letterbox.scale, 0.0, H);
  if (right <= left || bottom <= top) return false;
  box = cv::Rect2d(left, top, right - left, bottom - top);
  return true;
}

std::vector<Candidate> rowCandidates(const cv::Mat& output, const Letterbox& letterbox, float threshold) {
  const int a = output.size[1], b = output.size[2];
  const bool attributesInRows = a < b;
  const int attributes = attributesInRows ? a : b, candidates = attributesInRows ? b : a;
  if (attributes < 5) return {};
  const float* data = output.ptr<float>();
  auto value = [&](int candidate, int attribute) {
    return attributesInRows ? data[attribute * candidates + candidate] : data[candidate * attributes + attribute];
  };
  std::vector<Candidate> out;
  for (int i = 0; i < candidates; ++i) {
    int best = 0;
    float score = value(i, 4);
    for (int c = 1; c < attributes - 4; ++c)
      if (value(i, 4 + c) > score) score = value(i, 4 + c), best = c;
    if (!(score >= threshold)) continue;
    const double cx = value(i, 0), cy = value(i, 1), w = value(i, 2), h = value(i, 3);
    Candidate candidate{{}, score, best};
    if (toScreenshot(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, letterbox, candidate.box)) out.push_back(candidate);
  }
  return out;
}

std::vector<Candidate> gridCandidates(const cv::Mat& output, const Letterbox& letterbox, float threshold) {
  const int rows = output.size[2], columns = output.size[3];
  if (output.size[1] != 5 || rows <= 0 || columns <= 0 || letterbox.inputHeight <= 0) return {};
  const double stride = static_cast<double>(letterbox.inputHeight) / rows;
  const std::size_t plane = static_cast<std::size_t>(rows) * columns;
  const float* const scores = output.ptr<float>();
  std::vector<Candidate> out;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row) * columns + column;
      if (!(scores[cell] >= threshold)) continue;
      const double cx = (column + 0.5) * stride, cy = (row + 0.5) * stride;
      const float* d = scores + plane + cell;  // left, top, right, bottom, a plane apart
      Candidate candidate{{}, scores[cell], 0};
      if (toScreenshot(cx - d[0], cy - d[plane], cx + d[2 * plane], cy + d[3 * plane], letterbox, candidate.box))
        out.push_back(candidate);
    }
  return out;
}

}  // namespace

std::vector<EmbeddedImageDetection::Observation> decodeDetections(const cv::Mat& output, const Letterbox& letterbox,
                                                                  const OnnxDetectorSettings& settings) {
  if (output.type() != CV_32F || output.dims < 3 || output.size[0] != 1) return {};
  std::vector<Candidate> candidates;
  if (output.dims == 3)
    candidates = rowCandidates(output, letterbox, settings.confidenceThreshold);
  else if (output.dims == 4)
    candidates = gridCandidates(output, letterbox, settings.confidenceThreshold);

  // Overlaps are reduced within each class; pictures of different kinds may overlap. Only the
  // candidates that passed the threshold take part.
  std::vector<int> kept;
  std::map<int, std::vector<int>> byClass;
  for (int i = 0; i < static_cast<int>(candidates.size()); ++i) byClass[candidates[i].cls].push_back(i);
  for (const auto& [cls, members] : byClass) {
    std::vector<cv::Rect2d> classBoxes;
    std::vector<float> classScores;
    for (int i : members) classBoxes.push_back(candidates[i].box), classScores.push_back(candidates[i].score);
    std::vector<int> survivors;
    internal::onnxRuntime().reduceOverlaps(classBoxes, classScores, settings.confidenceThreshold, settings.iouThreshold,
                                           survivors);
    for (int s : survivors) kept.push_back(members[s]);
  }
  std::sort(kept.begin(), kept.end(), [&](int x, int y) { return candidates[x].score > candidates[y].score; });
  std::vector<EmbeddedImageDetection::Observation> out;
  const double W = letterbox.imageWidth, H = letterbox.imageHeight;
  for (int k : kept) {
    const cv::Rect2d& r = candidates[k].box;
    const int cls = candidates[k].cls;
    const std::string label = cls < static_cast<int>(settings.labels.size()) ? settings.labels[cls] : "picture";
    out.push_back({NormalizedRect{r.x / W, 1 - (r.y + r.height) / H, r.width / W, r.height / H},
                   {{label, candidates[k].score}}});
  }
  return out;
}

namespace {

class OnnxModel final : public EmbeddedImageDetection::Model {
 public:
  OnnxModel(std::unique_ptr<internal::OnnxNetwork> net, OnnxDetectorSettings settings)
      : net_(std::move(net)), settings_(std::move(settings)) {}

  std::vector<EmbeddedImageDetection::Observation> observe(const Image& image) override {
    const Letterbox letterbox =
        Letterbox::fit(image.pixelWidth(), image.pixelHeight(), settings_.inputSize, settings_.inputStride);
    cv::Mat input;
    fitIntoInput(image.pixels, letterbox, input);
    cv::Mat output;
    std::string error;
    bool ran = false;
    {
      std::lock_guard lock(mutex_);  // one network, shared by every caller
      ran = net_->forward(input, output, error);
    }
    if (!ran) throw EmbeddedImageDetectionError("The image-detection model failed: " + error);
    return decodeDetections(output, letterbox, settings_);
  }

 private:
  std::unique_ptr<internal::OnnxNetwork> net_;
  OnnxDetectorSettings settings_;
  std::mutex mutex_;
};

}  // namespace

std::shared_ptr<EmbeddedImageDetection::Model> makeOnnxEmbeddedImageModel(const OnnxDetectorSettings& settings) {
  std::error_code error;
  if (settings.modelPath.empty() || !std::filesystem::is_regular_file(settings.modelPath, error)) return nullptr;
  try {
    std::unique_ptr<internal::OnnxNetwork> net(internal::onnxRuntime().load(settings.modelPath.c_str()));
    if (!net) return nullptr;
    return std::make_shared<OnnxModel>(std::move(net), settings);
  } catch (const EmbeddedImageDetectionError&) {
    return nullptr;  // the module is missing, which was logged
  }
}

OnnxDetectorSettings shippedEmbeddedImageDetectorSettings() {
  OnnxDetectorSettings settings;
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && std::filesystem::is_regular_file(program.parent_path() / kEmbeddedImageModelFile, error))
    settings.modelPath = program.parent_path() / kEmbeddedImageModelFile;
#ifdef QUARNEL_EMBEDDED_IMAGE_MODEL
  else
    settings.modelPath = QUARNEL_EMBEDDED_IMAGE_MODEL;
#endif
  // The model sees the screen fitted into 320 pixels on its long side, each side rounded up to
  // its stride of 32 (a phone screen becomes 144 × 320 in an input of 160 × 320): enough for
  // pictures down to list-row avatars, at half the work of a 320 × 320 square
  // (bench/vision_bench.cpp times it).
  settings.inputSize = 320;
  settings.inputStride = 32;
  // The score a picture must reach. On validation screens (composed from the training's and the
  // more packages' pictures with seeds of their own: tools/embedded_images/evaluate.py --sweep
  // --more-pictures) precision and recall meet at 0.35, at 0.87 and 0.88; at 0.3 recall rises to
  // 0.92 and precision falls to 0.81, at 0.4 precision rises to 0.91 and recall falls to 0.85.
  // A missed picture only keeps the specks inside it; a false one can hide a control smaller
  // than 18 pixels, so the threshold is the meeting point, not lower.
  settings.confidenceThreshold = 0.35f;
  // Several cells of a picture each answer its box; pictures side by side in a gallery never
  // overlap, so an overlap of 0.45 is one picture told twice.
  settings.iouThreshold = 0.45f;
  settings.labels = {"picture"};
  return settings;
}

std::shared_ptr<EmbeddedImageDetection::Model> sharedEmbeddedImageModel() {
  static const std::shared_ptr<EmbeddedImageDetection::Model> model = [] {
    const OnnxDetectorSettings settings = shippedEmbeddedImageDetectorSettings();
    auto made = makeOnnxEmbeddedImageModel(settings);
    if (!made)
      base::log(base::LogLevel::warn, base::LogTag::EmbeddedImageDetection,
                "OnnxImageDetector", "No image-detection model at " + settings.modelPath.string() +
                    ": pictures on screens are not detected, and the outlines inside them stay candidates. "
                    "Reinstall the program to bring the model back.");
    return made;
  }();
  return model;
}

namespace {

// Stands for the shared model until the first detection asks for it.
class SharedModel final : public EmbeddedImageDetection::Model {
 public:
  std::vector<EmbeddedImageDetection::Observation> observe(const Image& image) override {
    const auto model = sharedEmbeddedImageModel();
    return model ? model->observe(image) : std::vector<EmbeddedImageDetection::Observation>{};
  }
  void prepare() override { sharedEmbeddedImageModel(); }
};

}  // namespace

EmbeddedImageDetection sharedEmbeddedImageDetection() { return EmbeddedImageDetection(std::make_shared<SharedModel>()); }

}  // namespace quarnel::vision
