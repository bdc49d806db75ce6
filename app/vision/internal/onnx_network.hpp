// OpenCV's DNN module behind a small interface: the image-detection network and its overlap
// reduction live in a module of their own (libquarnel_onnx_network.so), loaded the first time a
// model is opened or its boxes reduced. The DNN module brings protocol buffers and a dozen more
// shared libraries that a program's start does not need (bench/ui_bench.cpp times the start).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace quarnel::vision::internal {

class OnnxNetwork {
 public:
  virtual ~OnnxNetwork() = default;
  // The network's output for one input blob (1 × channels × height × width, float); false with
  // why in `error` when the network failed. One caller at a time.
  virtual bool forward(const cv::Mat& blob, cv::Mat& output, std::string& error) = 0;
};

// The table the module exports.
struct OnnxRuntime {
  // The network in an ONNX file, owned by the caller; nothing when it cannot be read.
  OnnxNetwork* (*load)(const char* path);
  // The indices of the boxes that survive non-maximum suppression, best first.
  void (*reduceOverlaps)(const std::vector<cv::Rect2d>& boxes, const std::vector<float>& scores, float scoreThreshold,
                         float overlapThreshold, std::vector<int>& kept);
};

// The module's table, loaded at the first call from any thread; when the module cannot be
// loaded, throws EmbeddedImageDetectionError saying what to install (logged once).
const OnnxRuntime& onnxRuntime();

}  // namespace quarnel::vision::internal

// The module's one entry, resolved by name.
extern "C" const quarnel::vision::internal::OnnxRuntime* quarnelOnnxRuntime();
