// The edge map: noise reduction, Canny edges, inverted to black on white, edge lines thickened.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/vision/embedded_image_detection.hpp"
#include "app/vision/internal/edge_lines.hpp"
#include "app/vision/internal/screen_scratch.hpp"

namespace quarnel::vision {
namespace {

// Thresholds are fractions of a unit gradient on the 0…255 scale: 0.3 is met by the blurred step
// between a white screen and a light grey separator, as the edges of flat screen elements need.
constexpr double kFullStepGradient = 255.0;

// The stages work in the scratch's images: the grey screen in slot 0, its local mean in slot 1,
// the denoised screen in slot 2 and the pixels within the noise level in slot 3; then the
// smoothed screen in slot 0, the weak edges in slot 1 and the edges in slot 3; the thickened
// lines go to slot 2.

// Noise below the level is smoothed away, steps above it are sharpened: a pixel within
// `noiseLevel` (on the 0…1 scale) of the mean of its 3 × 3 neighbourhood differs from it by
// noise only and takes the mean; a pixel further from it lies on a step, and is pushed away
// from the mean by `sharpness` times its distance, which steepens the step.
cv::Mat& denoised(const cv::Mat& bgra, double noiseLevel, double sharpness, internal::ScreenScratch& scratch) {
  cv::Mat& gray = scratch[0];
  cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
  cv::Mat& mean = scratch[1];
  cv::blur(gray, mean, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  // Pushed away from the mean: pixel + sharpness × (pixel − mean).
  cv::Mat& out = scratch[2];
  const double amount = std::max(0.0, sharpness);
  cv::addWeighted(gray, 1 + amount, mean, -amount, 0, out);
  // Within the noise level of the mean: the mean.
  cv::Mat& distance = scratch[3];
  cv::absdiff(gray, mean, distance);
  cv::compare(distance, std::floor(std::max(0.0, noiseLevel) * 255.0), distance, cv::CMP_LE);
  mean.copyTo(out, distance);
  return out;
}

// Canny's edges with a hysteresis of at most `passes` passes: the steps above the high
// threshold are edges, and each pass adds the steps above the low one that touch an edge
// (eight neighbours). An unbounded hysteresis follows a faint line of texture from one strong
// edge across a whole picture. The weak steps are the local maxima of the gradient above the
// low threshold; the strong ones those of them above the high one, as Canny compares them (the
// squared length of the gradient against the squared threshold, cut to a whole number). The
// passes walk out from the edges found so far, so they cost what the edge pixels are, not
// whole screens.
cv::Mat& edges(const cv::Mat& gray, double sigma, double low, double high, int passes,
               internal::ScreenScratch& scratch) {
  cv::Mat& smoothed = scratch[0];
  cv::GaussianBlur(gray, smoothed, cv::Size(0, 0), sigma);
  // Canny with equal thresholds keeps every local maximum of the gradient above them: above the
  // low one, the steps the passes may follow; above the high one, the edges they start from.
  cv::Mat& weak = scratch[1];
  cv::Canny(smoothed, weak, low * kFullStepGradient, low * kFullStepGradient, 3, true);
  // The edges the passes start from: the weak steps whose gradient is above the high threshold,
  // measured at those points alone with Canny's own 3 × 3 Sobel (replicated border) and squared
  // comparison, which costs what the weak steps are rather than a second pass over the screen.
  const double highThreshold = std::min(32767.0, high * kFullStepGradient);
  const auto strongSquared = static_cast<std::int64_t>(std::floor(highThreshold * highThreshold));
  cv::Mat& out = scratch[3];
  out.create(weak.size(), CV_8UC1);
  out.setTo(0);
  std::vector<cv::Point> front, next;
  const int lastRow = weak.rows - 1, lastColumn = weak.cols - 1;
  for (int y = 0; y <= lastRow; ++y) {
    const std::uint8_t* candidate = weak.ptr<std::uint8_t>(y);
    const std::uint8_t* above = smoothed.ptr<std::uint8_t>(std::max(0, y - 1));
    const std::uint8_t* row = smoothed.ptr<std::uint8_t>(y);
    const std::uint8_t* below = smoothed.ptr<std::uint8_t>(std::min(lastRow, y + 1));
    std::uint8_t* edge = out.ptr<std::uint8_t>(y);
    for (int x = 0; x <= lastColumn; ++x) {
      if (!candidate[x]) continue;
      const int l = std::max(0, x - 1), r = std::min(lastColumn, x + 1);
      const std::int64_t gx = (above[r] - above[l]) + 2 * (row[r] - row[l]) + (below[r] - below[l]);
      const std::int64_t gy = (below[l] - above[l]) + 2 * (below[x] - above[x]) + (below[r] - above[r]);
      if (gx * gx + gy * gy <= strongSquared) continue;
      edge[x] = 255;
      front.emplace_back(x, y);
    }
  }
  for (int pass = 0; pass < passes && !front.empty(); ++pass) {
    next.clear();
    for (const auto& at : front) {
      for (int y = std::max(0, at.y - 1); y <= std::min(weak.rows - 1, at.y + 1); ++y) {
        const std::uint8_t* candidate = weak.ptr<std::uint8_t>(y);
        std::uint8_t* edge = out.ptr<std::uint8_t>(y);
        for (int x = std::max(0, at.x - 1); x <= std::min(weak.cols - 1, at.x + 1); ++x) {
          if (!candidate[x] || edge[x]) continue;
          edge[x] = 255;
          next.emplace_back(x, y);
        }
      }
    }
    std::swap(front, next);
  }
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
                             defaults.thresholdLow, defaults.thresholdHigh, defaults.hysteresisPasses, scratch);
  // The density is read back as one average pixel of 8 bits a channel: the mean rounds to a
  // whole level, and the parameters follow from that level.
  const double density = std::round(cv::mean(map)[0]) / 255.0;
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
                             static_cast<float>(p.thresholdLow), static_cast<float>(p.thresholdHigh), p.hysteresisPasses,
                             scratch);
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
