// The image-detection network's module, libquarnel_onnx_network.so (onnx_network.hpp): OpenCV's
// DNN module, the one place of a program that links it.
#include <opencv2/dnn.hpp>

#include "app/vision/internal/onnx_network.hpp"

namespace quarnel::vision::internal {

namespace {

class OpenCvOnnxNetwork final : public OnnxNetwork {
 public:
  explicit OpenCvOnnxNetwork(cv::dnn::Net net) : net_(std::move(net)) {}

  bool forward(const cv::Mat& blob, cv::Mat& output, std::string& error) override {
    try {
      net_.setInput(blob);
      // Assigning a cv::Mat copies the header, not the pixels, so `output` may still refer to
      // memory the network writes on its next run.
      output = net_.forward();
      return true;
    } catch (const cv::Exception& e) {
      error = e.what();
      return false;
    }
  }

 private:
  cv::dnn::Net net_;
};

OnnxNetwork* load(const char* path) {
  try {
    cv::dnn::Net net = cv::dnn::readNetFromONNX(path);
    // A network without layers counts as unreadable, like a file OpenCV throws on.
    if (net.empty()) return nullptr;
    return new OpenCvOnnxNetwork(std::move(net));
  } catch (const cv::Exception&) {
    return nullptr;
  }
}

void reduceOverlaps(const std::vector<cv::Rect2d>& boxes, const std::vector<float>& scores, float scoreThreshold,
                    float overlapThreshold, std::vector<int>& kept) {
  // Two 10 × 10 boxes shifted by 2 share 80 of 120 units, an overlap of 0.67: at a threshold of
  // 0.5 the lower score is dropped, at 0.7 both stay.
  cv::dnn::NMSBoxes(boxes, scores, scoreThreshold, overlapThreshold, kept);
}

constexpr OnnxRuntime kRuntime{load, reduceOverlaps};

}  // namespace

}  // namespace quarnel::vision::internal

extern "C" const quarnel::vision::internal::OnnxRuntime* quarnelOnnxRuntime() { return &quarnel::vision::internal::kRuntime; }
