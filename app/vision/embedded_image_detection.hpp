// Pictures on a screenshot (photos, illustrations), found by an image-detection model, and the
// pipeline step that drops specks of contour detection inside them.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/vision/image.hpp"
#include "app/vision/vision_records.hpp"
#include "base/error.hpp"

namespace quarnel::vision {

class EmbeddedImageDetection {
 public:
  struct Prediction {
    std::string id;  // top label, "_", a fresh UUID
    float confidence = 0;
    NormalizedRect boundingBox;
    bool operator==(const Prediction&) const = default;
  };

  // One detected object as a model reports it, box with a bottom-left origin.
  struct Observation {
    struct Label {
      std::string identifier;
      float confidence = 0;
    };
    NormalizedRect bottomLeftBox;
    std::vector<Label> labels;  // ranked, best first
  };

  // The model behind detection. Without a model nothing is found.
  class Model {
   public:
    virtual ~Model() = default;
    // Throws EmbeddedImageDetectionError when the model cannot run on the image.
    virtual std::vector<Observation> observe(const Image& image) = 0;
    // Loads what the first observation needs, ahead of it. Never throws.
    virtual void prepare() {}
  };

  // No model: every detection answers an empty list.
  EmbeddedImageDetection() = default;
  explicit EmbeddedImageDetection(std::shared_ptr<Model> model) : model_(std::move(model)) {}

  // Throws EmbeddedImageDetectionError ("ImagePredictor") for an image without pixels and
  // rethrows the model's failures.
  std::vector<Prediction> detect(const Image& image) const;
  // The model's Model::prepare, where there is a model.
  void prepare() const {
    if (model_) model_->prepare();
  }

  // Observations in order become predictions; those without labels are skipped.
  static std::vector<Prediction> predictions(const std::vector<Observation>& observations);

 private:
  std::shared_ptr<Model> model_;
};

class EmbeddedImageDetectionError : public quarnel::Error {
 public:
  explicit EmbeddedImageDetectionError(const std::string& description) : Error(description) {}
  const char* domain() const { return "ImagePredictor"; }
  int code() const { return -1; }
};

struct NoiseReductionParameters {
  double noiseLevel = 0.02;
  double sharpness = 0.4;
  double gaussianSigma = 1.1;
  double thresholdLow = 0.15;
  double thresholdHigh = 0.3;
  int hysteresisPasses = 6;
  double morphologyRadius = 1.5;
  bool operator==(const NoiseReductionParameters&) const = default;
};

// The edge map of a screenshot (black, thickened edge lines on white) on which contours are
// detected, and the pipeline step that drops contour specks inside pictures.
class EmbeddedImageNoiseReducer {
 public:
  // With parameters chosen from the screenshot's edge density; nothing for an empty image.
  static std::optional<Image> reduce(const Image& image);
  static std::optional<Image> apply(const Image& image, const NoiseReductionParameters& parameters);
  // The share of edge pixels, 0 to 1; nothing for an image of 4 pixels or less on a side.
  static std::optional<double> measureEdgeDensity(const Image& image);
  static NoiseReductionParameters adaptiveParameters(double density);

  // Drops contours smaller than 18 pixels in either direction that lie inside a picture.
  static std::vector<Contour> filterContours(const std::vector<Contour>& contours,
                                             const std::vector<EmbeddedImageDetection::Prediction>& predictions,
                                             double pixelWidth, double pixelHeight);
};

}  // namespace quarnel::vision
