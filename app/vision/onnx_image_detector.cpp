#include "app/vision/onnx_image_detector.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <opencv2/imgproc.hpp>

#include "app/vision/internal/onnx_network.hpp"
#include "base/log.hpp"

namespace quarnel::vision {

Letterbox Letterbox::fit(int imageWidth, int imageHeight, int inputSize) {
  Letterbox l;
  l.imageWidth = imageWidth;
  l.imageHeight = imageHeight;
  l.scale = std::min(static_cast<double>(inputSize) / imageWidth, static_cast<double>(inputSize) / imageHeight);
  l.padX = (inputSize - std::round(imageWidth * l.scale)) / 2;
  l.padY = (inputSize - std::round(imageHeight * l.scale)) / 2;
  return l;
}

std::vector<EmbeddedImageDetection::Observation> decodeDetections(const cv::Mat& output, const Letterbox& letterbox,
                                                                  const OnnxDetectorSettings& settings) {
  if (output.dims != 3 || output.size[0] != 1 || output.type() != CV_32F) return {};
  const int a = output.size[1], b = output.size[2];
  const bool attributesInRows = a < b;
  const int attributes = attributesInRows ? a : b, candidates = attributesInRows ? b : a;
  if (attributes < 5) return {};
  const float* data = output.ptr<float>();
  auto value = [&](int candidate, int attribute) {
    return attributesInRows ? data[attribute * candidates + candidate] : data[candidate * attributes + attribute];
  };

  std::vector<cv::Rect2d> boxes;
  std::vector<float> scores;
  std::vector<int> classes;
  for (int i = 0; i < candidates; ++i) {
    int best = 0;
    float score = value(i, 4);
    for (int c = 1; c < attributes - 4; ++c)
      if (value(i, 4 + c) > score) score = value(i, 4 + c), best = c;
    if (!(score >= settings.confidenceThreshold)) continue;
    const double cx = value(i, 0), cy = value(i, 1), w = value(i, 2), h = value(i, 3);
    // Undo the padding and the scaling, then keep the box inside the screenshot.
    double left = (cx - w / 2 - letterbox.padX) / letterbox.scale, top = (cy - h / 2 - letterbox.padY) / letterbox.scale;
    double right = (cx + w / 2 - letterbox.padX) / letterbox.scale, bottom = (cy + h / 2 - letterbox.padY) / letterbox.scale;
    left = std::clamp(left, 0.0, static_cast<double>(letterbox.imageWidth));
    right = std::clamp(right, 0.0, static_cast<double>(letterbox.imageWidth));
    top = std::clamp(top, 0.0, static_cast<double>(letterbox.imageHeight));
    bottom = std::clamp(bottom, 0.0, static_cast<double>(letterbox.imageHeight));
    if (right <= left || bottom <= top) continue;
    boxes.emplace_back(left, top, right - left, bottom - top);
    scores.push_back(score);
    classes.push_back(best);
  }

  // Overlaps are reduced within each class; pictures of different kinds may overlap.
  std::vector<int> kept;
  std::map<int, std::vector<int>> byClass;
  for (int i = 0; i < static_cast<int>(boxes.size()); ++i) byClass[classes[i]].push_back(i);
  for (const auto& [cls, members] : byClass) {
    std::vector<cv::Rect2d> classBoxes;
    std::vector<float> classScores;
    for (int i : members) classBoxes.push_back(boxes[i]), classScores.push_back(scores[i]);
    std::vector<int> survivors;
    internal::onnxRuntime().reduceOverlaps(classBoxes, classScores, settings.confidenceThreshold, settings.iouThreshold,
                                           survivors);
    for (int s : survivors) kept.push_back(members[s]);
  }
  std::sort(kept.begin(), kept.end(), [&](int x, int y) { return scores[x] > scores[y]; });
  std::vector<EmbeddedImageDetection::Observation> out;
  for (int k : kept) {
    const cv::Rect2d& r = boxes[k];
    const double W = letterbox.imageWidth, H = letterbox.imageHeight;
    const std::string label = classes[k] < static_cast<int>(settings.labels.size()) ? settings.labels[classes[k]] : "picture";
    out.push_back({NormalizedRect{r.x / W, 1 - (r.y + r.height) / H, r.width / W, r.height / H}, {{label, scores[k]}}});
  }
  return out;
}

namespace {

class OnnxModel final : public EmbeddedImageDetection::Model {
 public:
  OnnxModel(std::unique_ptr<internal::OnnxNetwork> net, OnnxDetectorSettings settings)
      : net_(std::move(net)), settings_(std::move(settings)) {}

  std::vector<EmbeddedImageDetection::Observation> observe(const Image& image) override {
    const int side = settings_.inputSize;
    const Letterbox letterbox = Letterbox::fit(image.pixelWidth(), image.pixelHeight(), side);
    // Scaled first, its alpha dropped after: the same pixels (each channel is averaged on its
    // own) for a tenth of the conversion's work on a phone screen.
    cv::Mat reduced, scaled;
    cv::resize(image.pixels, reduced,
               cv::Size(static_cast<int>(std::round(image.pixelWidth() * letterbox.scale)),
                        static_cast<int>(std::round(image.pixelHeight() * letterbox.scale))),
               0, 0, cv::INTER_AREA);
    cv::cvtColor(reduced, scaled, cv::COLOR_BGRA2BGR);
    cv::Mat input(side, side, CV_8UC3, cv::Scalar(114, 114, 114));
    scaled.copyTo(input(cv::Rect(static_cast<int>(letterbox.padX), static_cast<int>(letterbox.padY), scaled.cols, scaled.rows)));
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
  // The model sees the screen fitted into 320 × 320 (a phone screen becomes about 144 × 320):
  // enough for pictures down to list-row avatars, at about 24 ms of processor time a screen
  // (bench/vision_bench.cpp).
  settings.inputSize = 320;
  // The score a picture must reach. On validation screens (composed from the training's
  // pictures with seeds of their own: tools/embedded_images/evaluate.py --sweep) precision and
  // recall meet at 0.4, at 0.92 and 0.90; at 0.5 precision rises to 0.96 and recall falls to
  // 0.85. A missed picture only keeps the specks inside it; a false one can hide a control
  // smaller than 18 pixels, so the threshold is the meeting point, not lower.
  settings.confidenceThreshold = 0.4f;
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
                "No image-detection model at " + settings.modelPath.string() +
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
};

}  // namespace

EmbeddedImageDetection sharedEmbeddedImageDetection() { return EmbeddedImageDetection(std::make_shared<SharedModel>()); }

}  // namespace quarnel::vision
