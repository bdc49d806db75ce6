// Pictures on a screenshot (photos, illustrations), found by an image-detection model, and the
// pipeline step that drops specks of contour detection inside them.
#pragma once

#include <filesystem>
#include <memory>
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
  };

  // No model: every detection answers an empty list.
  EmbeddedImageDetection() = default;
  explicit EmbeddedImageDetection(std::shared_ptr<Model> model) : model_(std::move(model)) {}

  // Throws EmbeddedImageDetectionError ("ImagePredictor") for an image without pixels and
  // rethrows the model's failures.
  std::vector<Prediction> detect(const Image& image) const;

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

class EmbeddedImageNoiseReducer {
 public:
  // Drops contours smaller than 18 pixels in either direction that lie inside a picture.
  static std::vector<Contour> filterContours(const std::vector<Contour>& contours,
                                             const std::vector<EmbeddedImageDetection::Prediction>& predictions,
                                             double pixelWidth, double pixelHeight);
};

}  // namespace quarnel::vision
