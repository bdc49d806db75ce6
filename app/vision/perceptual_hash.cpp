#include "app/vision/perceptual_hash.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "app/vision/image_utils.hpp"

namespace quarnel::vision {
namespace {

constexpr int kSide = 32;

// The redraw to 32 × 32 averages whole areas, the high-quality choice for such a reduction.
// For the grey thumbnail of an image many times larger than it, every pixel falls into exactly
// one of the 32 × 32 cells and each cell is the mean of its pixels, in one pass. Colour and small
// images are resampled by area.
// The alpha bytes of a row are all 255 exactly when their AND is: a reduction the compiler
// vectorises, so the check costs a fraction of the thumbnail it guards.
bool isOpaque(const cv::Mat& bgra) {
  for (int y = 0; y < bgra.rows; ++y) {
    const uchar* row = bgra.ptr<uchar>(y);
    uchar all = 255;
    for (int x = 3; x < bgra.cols * 4; x += 4) all &= row[x];
    if (all != 255) return false;
  }
  return true;
}

// Images hold straight alpha, but the thumbnails are drawn the way a composite onto a zeroed
// bitmap draws them: colour times alpha. Otherwise the colour stored behind a transparent pixel,
// which nobody sees, would move the hashes, and two masked regions that look alike on screen
// could hash apart. For an opaque image the composite changes nothing, so it is read as it is.
std::optional<cv::Mat> visiblePixels(const Image& image) {
  if (isOpaque(image.pixels)) return image.pixels;
  auto flattened = ImageUtils::flattenOnBlack(image);
  if (!flattened) return std::nullopt;
  return flattened->pixels;
}

std::optional<cv::Mat> thumbnail(const Image& image, int code) {
  if (image.empty()) return std::nullopt;
  auto visible = visiblePixels(image);
  if (!visible) return std::nullopt;
  const cv::Mat& pixels = *visible;
  const bool gray = code == cv::COLOR_BGRA2GRAY;
  if (pixels.cols < 2 * kSide || pixels.rows < 2 * kSide) {
    cv::Mat converted, small;
    cv::cvtColor(pixels, converted, code);
    cv::resize(converted, small, cv::Size(kSide, kSide), 0, 0, cv::INTER_AREA);
    return small;
  }
  if (!gray) {
    cv::Mat converted, small;
    cv::cvtColor(pixels, converted, code);
    cv::resize(converted, small, cv::Size(kSide, kSide), 0, 0, cv::INTER_AREA);
    return small;
  }
  cv::Mat grey;
  cv::cvtColor(pixels, grey, code);
  std::array<std::uint32_t, kSide * kSide> sums{}, counts{};
  std::vector<int> cellOfColumn(grey.cols);
  for (int x = 0; x < grey.cols; ++x) cellOfColumn[x] = x * kSide / grey.cols;
  for (int y = 0; y < grey.rows; ++y) {
    const int rowCell = y * kSide / grey.rows * kSide;
    const uchar* row = grey.ptr<uchar>(y);
    for (int x = 0; x < grey.cols; ++x) {
      sums[rowCell + cellOfColumn[x]] += row[x];
      ++counts[rowCell + cellOfColumn[x]];
    }
  }
  cv::Mat out(kSide, kSide, CV_8UC1);
  for (int cell = 0; cell < kSide * kSide; ++cell)
    out.data[cell] = static_cast<uchar>((sums[cell] + counts[cell] / 2) / counts[cell]);
  return out;
}

std::optional<Image> region(const Image& image, const std::optional<NormalizedRect>& r) {
  if (!r) return image;
  return ImageUtils::cropView(image, r->x, r->y, r->width, r->height);  // only read
}

// cos(π/32 · (n + ½) · k) for every k and n, computed once.
const std::array<double, kSide * kSide>& cosineTable() {
  static const auto table = [] {
    std::array<double, kSide * kSide> t{};
    for (int k = 0; k < kSide; ++k)
      for (int n = 0; n < kSide; ++n) t[k * kSide + n] = std::cos(std::numbers::pi / kSide * (n + 0.5) * k);
    return t;
  }();
  return table;
}

void dct1D(const float* in, std::size_t stride, float* out, std::size_t outStride) {
  const auto& table = cosineTable();
  for (int k = 0; k < kSide; ++k) {
    double sum = 0;
    for (int n = 0; n < kSide; ++n) sum += in[n * stride] * table[k * kSide + n];
    out[k * outStride] = static_cast<float>(sum);
  }
}

std::optional<std::uint64_t> hash64Of(const std::vector<float>& thumb) {
  auto coefficients = PerceptualHashService::dct2D(thumb);
  if (!coefficients) return std::nullopt;
  return PerceptualHashService::medianHashBits64(PerceptualHashService::lowFrequencyBlock(*coefficients, 8));
}

std::vector<bool> medianBits(std::vector<float> values, std::size_t width) {
  if (values.size() < width) values.resize(width, 0.0f);
  std::vector<float> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  const float median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5f;
  std::vector<bool> bits(width);
  for (std::size_t i = 0; i < width; ++i) bits[i] = values[i] > median;  // NaN compares false
  return bits;
}

int equalBits(std::uint64_t a, std::uint64_t b) { return std::popcount(~(a ^ b)); }

}  // namespace

std::optional<std::vector<float>> PerceptualHashService::grayscaleThumbnail(const Image& image) {
  auto gray = thumbnail(image, cv::COLOR_BGRA2GRAY);
  if (!gray) return std::nullopt;
  std::vector<float> out(kSide * kSide);
  for (int i = 0; i < kSide * kSide; ++i) out[i] = gray->data[i];
  return out;
}

std::optional<std::array<std::vector<float>, 3>> PerceptualHashService::rgbThumbnail(const Image& image) {
  auto rgba = thumbnail(image, cv::COLOR_BGRA2RGBA);
  if (!rgba) return std::nullopt;
  std::array<std::vector<float>, 3> out;
  for (auto& channel : out) channel.resize(kSide * kSide);
  for (int i = 0; i < kSide * kSide; ++i)
    for (int c = 0; c < 3; ++c) out[c][i] = rgba->data[i * 4 + c];
  return out;
}

std::optional<std::vector<float>> PerceptualHashService::dct2D(const std::vector<float>& values) {
  if (values.size() != kSide * kSide) return std::nullopt;
  std::vector<float> rows(kSide * kSide), out(kSide * kSide);
  for (int r = 0; r < kSide; ++r) dct1D(&values[r * kSide], 1, &rows[r * kSide], 1);
  for (int c = 0; c < kSide; ++c) dct1D(&rows[c], kSide, &out[c], kSide);
  return out;
}

std::vector<float> PerceptualHashService::lowFrequencyBlock(const std::vector<float>& coefficients, int s) {
  std::vector<float> out;
  for (int v = 0; v < s; ++v)
    for (int u = 0; u < s; ++u)
      if (v != 0 || u != 0) out.push_back(coefficients[v * kSide + u]);
  out.push_back(coefficients[s]);
  return out;
}

std::uint64_t PerceptualHashService::medianHashBits64(std::vector<float> values) {
  auto bits = medianBits(std::move(values), 64);
  std::uint64_t hash = 0;
  for (int i = 0; i < 64; ++i)
    if (bits[i]) hash |= std::uint64_t{1} << (63 - i);
  return hash;
}

PerceptualHashService::Hash256 PerceptualHashService::medianHashBits256(std::vector<float> values) {
  auto bits = medianBits(std::move(values), 256);
  std::array<std::uint64_t, 4> words{};
  for (int i = 0; i < 256; ++i)
    if (bits[i]) words[i / 64] |= std::uint64_t{1} << (63 - i % 64);
  return Hash256{words[0], words[1], words[2], words[3]};
}

std::optional<std::uint64_t> PerceptualHashService::pHash64(const Image& image, const std::optional<NormalizedRect>& r) {
  auto source = region(image, r);
  if (!source) return std::nullopt;
  auto thumb = grayscaleThumbnail(*source);
  if (!thumb) return std::nullopt;
  return hash64Of(*thumb);
}

std::optional<PerceptualHashService::Hash256> PerceptualHashService::hash256(const Image& image) {
  auto thumb = grayscaleThumbnail(image);
  if (!thumb) return std::nullopt;
  auto coefficients = dct2D(*thumb);
  if (!coefficients) return std::nullopt;
  return medianHashBits256(lowFrequencyBlock(*coefficients, 16));
}

std::optional<PerceptualHashService::ColorHash> PerceptualHashService::colorHash(const Image& image,
                                                                                 const std::optional<NormalizedRect>& r) {
  auto source = region(image, r);
  if (!source) return std::nullopt;
  auto thumb = rgbThumbnail(*source);
  if (!thumb) return std::nullopt;
  std::array<float, 3> means{};
  std::array<std::uint64_t, 3> hashes{};
  for (int c = 0; c < 3; ++c) {
    float sum = 0;
    for (float v : (*thumb)[c]) sum += v;
    means[c] = sum / static_cast<float>((*thumb)[0].size());
    auto h = hash64Of((*thumb)[c]);
    if (!h) return std::nullopt;
    hashes[c] = *h;
  }
  return ColorHash{hashes[0], hashes[1], hashes[2], means[0], means[1], means[2]};
}

std::optional<std::vector<std::uint64_t>> PerceptualHashService::gridHashes(const Image& image, int n) {
  if (n <= 0) return std::nullopt;
  const double c = 1.0 / n;
  std::vector<std::uint64_t> out;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      auto h = pHash64(image, NormalizedRect{j * c, i * c, c, c});
      if (!h) return std::nullopt;
      out.push_back(*h);
    }
  return out;
}

double PerceptualHashService::similarity(std::uint64_t a, std::uint64_t b) { return equalBits(a, b) * 0.015625; }

double PerceptualHashService::similarity(const Hash256& a, const Hash256& b) {
  const int differing = std::popcount(a.h0 ^ b.h0) + std::popcount(a.h1 ^ b.h1) + std::popcount(a.h2 ^ b.h2) +
                        std::popcount(a.h3 ^ b.h3);
  return (256 - differing) * 0.00390625;
}

double PerceptualHashService::similarity(const ColorHash& a, const ColorHash& b) {
  const double hashPart = (equalBits(a.r, b.r) / 64.0 + equalBits(a.g, b.g) / 64.0 + equalBits(a.b, b.b) / 64.0) / 3;
  if (!(a.dcR && a.dcG && a.dcB && b.dcR && b.dcG && b.dcB)) return hashPart;
  const float dR = *a.dcR - *b.dcR, dG = *a.dcG - *b.dcG, dB = *a.dcB - *b.dcB;
  const double d = std::sqrt(static_cast<double>(dR) * dR + static_cast<double>(dG) * dG + static_cast<double>(dB) * dB);
  const double meanPart = 1 - d / 441.6729559300637;
  return std::min(hashPart, meanPart);
}

namespace {

// A channel mean is a 32-bit float and is written as one: the shortest decimal that reads back
// as that float ("127.48535"), not the digits of its exact value as a double ("127.4853515625").
double asWrittenFloat(float value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double out = value;
  std::from_chars(text, written.ptr, out);
  return out;
}

}  // namespace

void to_json(nlohmann::json& json, const PerceptualHashService::ColorHash& h) {
  json = nlohmann::json{{"r", h.r}, {"g", h.g}, {"b", h.b}};
  if (h.dcR) json["dcR"] = asWrittenFloat(*h.dcR);
  if (h.dcG) json["dcG"] = asWrittenFloat(*h.dcG);
  if (h.dcB) json["dcB"] = asWrittenFloat(*h.dcB);
}

void from_json(const nlohmann::json& json, PerceptualHashService::ColorHash& h) {
  h.r = json.at("r").get<std::uint64_t>();
  h.g = json.at("g").get<std::uint64_t>();
  h.b = json.at("b").get<std::uint64_t>();
  auto mean = [&](const char* key) -> std::optional<float> {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return std::nullopt;
    return it->get<float>();
  };
  h.dcR = mean("dcR");
  h.dcG = mean("dcG");
  h.dcB = mean("dcB");
}

}  // namespace quarnel::vision
