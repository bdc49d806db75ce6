// The edge map: denoise, Canny edges, inverted to black on white, edge lines thickened.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "app/vision/embedded_image_detection.hpp"
#include "app/vision/internal/edge_lines.hpp"
#include "app/vision/internal/screen_scratch.hpp"

namespace quarnel::vision {
namespace {

// Thresholds are fractions of a unit gradient on the 0…255 scale: 0.3 is met by the blurred step
// between a white screen and a light grey separator, as the edges of flat screen elements need.
constexpr double kFullStepGradient = 255.0;

// The stages work in the scratch's images: the grey screen and the blur in slots 0 and 1, the
// sharpened screen in slot 2, the smoothed one in slot 0 and the edges in slot 1; the thickened
// lines go to slot 2.

cv::Mat& denoised(const cv::Mat& bgra, double noiseLevel, double sharpness, internal::ScreenScratch& scratch) {
  cv::Mat& gray = scratch[0];
  cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
  // A light blur removes sensor-like noise; unsharp masking restores the edges it softened.
  cv::Mat& blurred = scratch[1];
  cv::GaussianBlur(gray, blurred, cv::Size(3, 3), std::max(0.3, noiseLevel * 40));
  cv::Mat& sharpened = scratch[2];
  cv::addWeighted(gray, sharpness, blurred, 1 - sharpness, 0, sharpened);
  return sharpened;
}

cv::Mat& edges(const cv::Mat& gray, double sigma, double low, double high, internal::ScreenScratch& scratch) {
  cv::Mat& smoothed = scratch[0];
  cv::Mat& out = scratch[1];
  cv::GaussianBlur(gray, smoothed, cv::Size(0, 0), sigma);
  cv::Canny(smoothed, out, low * kFullStepGradient, high * kFullStepGradient, 3, true);
  return out;
}

// The density and, when the image was measured at full size, the edges it was measured on.
std::optional<std::pair<double, cv::Mat>> measure(const Image& image, internal::ScreenScratch& scratch) {
  if (image.empty() || image.pixelWidth() <= 4 || image.pixelHeight() <= 4) return std::nullopt;
  cv::Mat source = image.pixels;
  const double f = std::min(4096.0 / std::max(image.pixelWidth(), image.pixelHeight()), 1.0);
  const bool scaled = f < 0.999;
  if (scaled) cv::resize(image.pixels, source, cv::Size(), f, f, cv::INTER_AREA);
  const NoiseReductionParameters defaults;
  const cv::Mat& map = edges(denoised(source, defaults.noiseLevel, defaults.sharpness, scratch), defaults.gaussianSigma,
                             defaults.thresholdLow, defaults.thresholdHigh, scratch);
  const double density = cv::mean(map)[0] / 255.0;
  return std::pair{density, scaled ? cv::Mat() : map};
}

// The edge lines (set pixels) grown by the radius on each side: a maximum over a disc, which on
// the inverted map is the minimum that thickens dark lines on white.
cv::Mat thickened(const cv::Mat& edgeLines, double radius, internal::ScreenScratch& scratch) {
  const int diameter = std::max(1, static_cast<int>(std::lround(2 * radius)) | 1);
  cv::Mat& out = scratch[2];
  cv::dilate(edgeLines, out, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(diameter, diameter)));
  return out;
}

cv::Mat appliedMask(const Image& image, const NoiseReductionParameters& p, internal::ScreenScratch& scratch) {
  const cv::Mat& map = edges(denoised(image.pixels, p.noiseLevel, p.sharpness, scratch), static_cast<float>(p.gaussianSigma),
                             static_cast<float>(p.thresholdLow), static_cast<float>(p.thresholdHigh), scratch);
  return thickened(map, p.morphologyRadius, scratch);
}

// Black lines on white.
Image asImage(const cv::Mat& lineMask, const Image& like) {
  cv::Mat gray, bgra;
  cv::bitwise_not(lineMask, gray);
  cv::cvtColor(gray, bgra, cv::COLOR_GRAY2BGRA);
  Image out;
  out.pixels = bgra;
  out.pointWidth = like.pointWidth;
  out.pointHeight = like.pointHeight;
  return out;
}

}  // namespace

std::optional<double> EmbeddedImageNoiseReducer::measureEdgeDensity(const Image& image) {
  internal::ScreenScratch scratch;
  auto measured = measure(image, scratch);
  if (!measured) return std::nullopt;
  return measured->first;
}

NoiseReductionParameters EmbeddedImageNoiseReducer::adaptiveParameters(double density) {
  NoiseReductionParameters p;
  if (density < 0.03) return p;
  const double e = std::min((density - 0.03) / 0.03, 1.0);
  p.gaussianSigma = 1.1 + 0.25 * e;
  p.thresholdLow = 0.15 + 0.05 * e;
  p.thresholdHigh = 0.3 + 0.07 * e;
  p.morphologyRadius = 1.5 + 0.4 * e;
  return p;
}

std::optional<Image> EmbeddedImageNoiseReducer::reduce(const Image& image) {
  internal::ScreenScratch scratch;
  auto mask = internal::edgeLineMask(image, scratch);
  if (!mask) return std::nullopt;
  return asImage(*mask, image);
}

std::optional<Image> EmbeddedImageNoiseReducer::apply(const Image& image, const NoiseReductionParameters& p) {
  if (image.empty()) return std::nullopt;
  internal::ScreenScratch scratch;
  return asImage(appliedMask(image, p, scratch), image);
}

namespace internal {

std::optional<cv::Mat> edgeLineMask(const Image& image, ScreenScratch& scratch) {
  if (image.empty()) return std::nullopt;
  auto measured = measure(image, scratch);
  const NoiseReductionParameters parameters = measured ? EmbeddedImageNoiseReducer::adaptiveParameters(measured->first) : NoiseReductionParameters{};
  // A sparse screen keeps the default parameters: the edges it was measured on are its edges.
  if (measured && !measured->second.empty() && parameters == NoiseReductionParameters{})
    return thickened(measured->second, parameters.morphologyRadius, scratch);
  return appliedMask(image, parameters, scratch);
}

}  // namespace internal

}  // namespace quarnel::vision
