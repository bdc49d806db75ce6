/*
 * Turns a model's observations into labelled boxes, and uses such boxes to thin out a list of
 * contours. Detection hands the model's answer straight to the conversion; the contour filter gets
 * the resulting predictions from its caller.
 */
#include "app/vision/embedded_image_detection.hpp"

namespace quarnel::vision {

std::vector<EmbeddedImageDetection::Prediction> EmbeddedImageDetection::predictions(
    const std::vector<Observation>& observations) {
  std::vector<Prediction> out;
  for (const auto& o : observations) {
    if (o.labels.empty()) continue;
    const auto& top = o.labels.front();
    const NormalizedRect& b = o.bottomLeftBox;
    // The random suffix keeps two pictures with the same top label apart, so ids differ between
    // runs on one screenshot.
    out.push_back(Prediction{top.identifier + "_" + base::Uuid::random().string(), top.confidence,
                             NormalizedRect::fromBottomLeftOrigin(b.x, b.y, b.width, b.height)});
  }
  return out;
}

std::vector<EmbeddedImageDetection::Prediction> EmbeddedImageDetection::detect(const Image& image) const {
  // Checked before the pixels: without a model even an empty image gives an empty list, not an
  // error.
  if (!model_) return {};
  if (image.empty()) throw EmbeddedImageDetectionError("Invalid NSImage without CGImage.");
  return predictions(model_->observe(image));
}

std::vector<Contour> EmbeddedImageNoiseReducer::filterContours(
    const std::vector<Contour>& contours, const std::vector<EmbeddedImageDetection::Prediction>& predictions,
    double pixelWidth, double pixelHeight) {
  auto inPixels = [&](const NormalizedRect& r) {
    return NormalizedRect{r.x * pixelWidth, r.y * pixelHeight, r.width * pixelWidth, r.height * pixelHeight};
  };
  std::vector<Contour> out;
  for (const auto& c : contours) {
    const NormalizedRect box = inPixels(c.boundingBox);
    // One short side is enough: 300 × 2 pixels is small, 18 × 18 is not.
    const bool small = box.width < 18 || box.height < 18;
    bool inside = false;
    for (const auto& p : predictions)
      if (inPixels(p.boundingBox).contains(box)) inside = true;
    if (!(small && inside)) out.push_back(c);
  }
  return out;
}

}  // namespace quarnel::vision
