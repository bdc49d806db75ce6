// The automation engine's screen reader: recognised text lines with word boxes and an annotated
// copy of the screenshot, detected pictures, and the merged screen elements with their text and
// row keywords. Callers run, in order: detectEmbeddedImages (tap and scroll resolution only),
// recognizeText on the screenshot (its PNG, or its pixels where nothing else needs the PNG),
// detectContours on the annotated copy (likewise), then read detectContoursObservations. Lives
// on the main executor's thread.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/vision/contour_utils.hpp"
#include "app/vision/embedded_image_detection.hpp"
#include "app/vision/onnx_image_detector.hpp"
#include "app/vision/recognition.hpp"
#include "app/vision/vision_records.hpp"
#include "base/observable.hpp"

namespace quarnel::vision {

class VisionService {
 public:
  // Pictures are detected with the model that ships with the program unless told otherwise.
  explicit VisionService(std::shared_ptr<TextRecognizer> recognizer = makeTesseractRecognizer(),
                         EmbeddedImageDetection embeddedImagesRequest = sharedEmbeddedImageDetection());

  // Result of the last contour detection; empty at creation.
  base::Observable<std::vector<Contour>> detectContoursObservations;
  // Result of the last embedded-image detection; empty at creation.
  base::Observable<std::vector<EmbeddedImageDetection::Prediction>> detectedEmbeddedImages;

  // Replaces the detected pictures; detector failures leave the list empty. Never throws.
  void detectEmbeddedImages(const Image& image);
  // The annotated copy (every line painted over in one colour) and the lines in recognition
  // order. Throws VisionError: the recogniser's own, "ImageConversionError" or
  // "AnnotatedImageError".
  std::pair<Image, std::vector<OCRResult>> recognizeText(std::string_view imageData);
  // The same on the screenshot's pixels, with the same lines and annotated copy as from its PNG
  // (the caller's pixels are copied, never written): a caller that has the image need not encode
  // it to have it decoded again.
  std::pair<Image, std::vector<OCRResult>> recognizeText(const Image& image);
  // Loads the recogniser's engine on the calling thread and the picture model, ahead of the
  // first screen: what the first screen's reading would otherwise wait for. False when the
  // engine could not be loaded (the first screen then says why). Never throws.
  bool prepareScreenReading() {
    embeddedImagesRequest_.prepare();
    return recognizer_->prepare();
  }
  // Detects, filters and merges the elements of the image. Undecodable data leaves the previous
  // list untouched.
  void detectContours(std::string_view imageData, const std::vector<OCRResult>& lines,
                      const NormalizedRect& referenceRect);
  // The same on decoded pixels: the annotated copy that recognizeText gives needs no PNG of its
  // own (encoding it costs about a tenth of a screen's recognition). An empty image leaves the
  // previous list untouched.
  void detectContours(const Image& image, const std::vector<OCRResult>& lines, const NormalizedRect& referenceRect);

  // The box of a quoted target phrase's words inside a tile's text.
  static std::optional<NormalizedRect> targetWordsRect(const GridTile& tile, std::string_view targetDescription);
  // Gives elements without meaningful text the key words of their row: the texts of the other
  // elements that overlap the full-width band at the element's height (touching is not enough).
  static void applyRowKeywords(std::vector<Contour>& contours);
  // The words of a recognised line with the box of each.
  static std::vector<OCRWordResult> wordResults(const TextObservation& line);

  static ContourProcessingConfig contourProcessingConfig();

 private:
  // Paints the recognised lines over the decoded pixels, this call's own.
  static std::pair<Image, std::vector<OCRResult>> annotatedText(Image decoded,
                                                                const std::vector<TextObservation>& observations);

  std::shared_ptr<TextRecognizer> recognizer_;
  EmbeddedImageDetection embeddedImagesRequest_;
};

}  // namespace quarnel::vision
