// An image-detection model in ONNX form, run through OpenCV's DNN module: the screenshot is
// scaled into the model's input keeping its aspect ratio (padded evenly), and the model's boxes
// are mapped back to the screenshot.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/vision/embedded_image_detection.hpp"

namespace quarnel::vision {

struct OnnxDetectorSettings {
  std::filesystem::path modelPath;
  int inputSize = 640;                // the model's square input side in pixels
  // 0: the input is inputSize × inputSize. Otherwise the model is convolutional only and takes
  // the screenshot fitted into inputSize on its long side, each side rounded up to this.
  int inputStride = 0;
  float confidenceThreshold = 0.25f;  // the model's defaults: the system passes no thresholds
  float iouThreshold = 0.45f;
  std::vector<std::string> labels;    // class names by index; "picture" when missing
};

// How a screenshot was fitted into the model's input: scaled by `scale` to scaledWidth ×
// scaledHeight, placed padX, padY whole pixels into an input of inputWidth × inputHeight.
struct Letterbox {
  double scale = 1, padX = 0, padY = 0;
  int imageWidth = 0, imageHeight = 0;
  int scaledWidth = 0, scaledHeight = 0, inputWidth = 0, inputHeight = 0;
  // Into inputSize × inputSize, or with a stride into inputSize on the long side, each side of
  // the input rounded up to the stride.
  static Letterbox fit(int imageWidth, int imageHeight, int inputSize, int stride = 0);
};

// The model's input for an 8-bit BGRA screenshot: a 1 × 3 × inputHeight × inputWidth float blob
// in RGB order scaled to 0–1, the screenshot in it reduced by the plain mean of the whole pixels
// each input pixel covers (rounded to 8 bits, as training reduces its screens), the rest grey
// (114). One pass over the screenshot, with no image of it in between.
void fitIntoInput(const cv::Mat& bgra, const Letterbox& letterbox, cv::Mat& blob);

// Reads the model's output, in one of two forms:
// - [1, 4 + classes, candidates] or its transpose (the shorter side holds the attributes): each
//   candidate the box centre, width and height in input pixels followed by one score per class;
// - [1, 5, rows, columns], one picture class: per grid cell its score, then its distances in
//   input pixels from the cell's centre to the box's left, top, right and bottom edges (the
//   cells' stride is the input's height over the rows).
// Candidates below the confidence threshold are dropped, overlapping ones of a class are
// reduced to the best, and boxes come back normalised to the screenshot with a bottom-left
// origin, as detection observations are.
std::vector<EmbeddedImageDetection::Observation> decodeDetections(const cv::Mat& output, const Letterbox& letterbox,
                                                                  const OnnxDetectorSettings& settings);

// The model, or nothing when the file is missing or cannot be loaded; detection then finds no
// pictures.
std::shared_ptr<EmbeddedImageDetection::Model> makeOnnxEmbeddedImageModel(const OnnxDetectorSettings& settings);

// The model that ships with the program (tools/embedded_images trains it): the file is looked
// for beside the running program (where a packaged program keeps it), then where the build put
// it. The settings say the model's input size and the thresholds the program applies.
inline constexpr const char* kEmbeddedImageModelFile = "embedded_image_detector.onnx";
OnnxDetectorSettings shippedEmbeddedImageDetectorSettings();

// The shipped model, made on the first call from any thread and kept for the life of the
// process; nothing, for the rest of the process, when it cannot be made (logged once).
std::shared_ptr<EmbeddedImageDetection::Model> sharedEmbeddedImageModel();

// A detector on the shared model, resolved at its first detection: making one costs nothing,
// so every vision service has one, and a program that never detects never loads the model.
EmbeddedImageDetection sharedEmbeddedImageDetection();

}  // namespace quarnel::vision
