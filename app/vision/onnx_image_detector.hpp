// An image-detection model in ONNX form, run through OpenCV's DNN module: the screenshot is
// scaled to the model's square input keeping its aspect ratio (padded evenly), and the model's
// boxes are mapped back to the screenshot.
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
  float confidenceThreshold = 0.25f;  // the model's defaults: the system passes no thresholds
  float iouThreshold = 0.45f;
  std::vector<std::string> labels;    // class names by index; "picture" when missing
};

// How a screenshot was fitted into the model's square input.
struct Letterbox {
  double scale = 1, padX = 0, padY = 0;
  int imageWidth = 0, imageHeight = 0;
  static Letterbox fit(int imageWidth, int imageHeight, int inputSize);
};

// Reads the model's output: one candidate per row or per column (the shorter side holds the
// attributes), each the box centre, width and height in input pixels followed by one score per
// class. Candidates below the confidence threshold are dropped, overlapping ones of a class are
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
