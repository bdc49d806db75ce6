// Fingerprints of a screen that survive small rendering differences (64-bit and 256-bit DCT
// hashes, a colour hash, a grid of hashes), how two are compared, and SHA-256 text keys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/geometry.hpp"

namespace quarnel::vision {

// Only referred to: the records that keep hashes (visual memory) stay free of the image library.
struct Image;
using base::NormalizedRect;

class PerceptualHashService {
 public:
  struct Hash256 {
    std::uint64_t h0 = 0, h1 = 0, h2 = 0, h3 = 0;
    bool operator==(const Hash256&) const = default;
  };

  struct ColorHash {
    std::uint64_t r = 0, g = 0, b = 0;
    std::optional<float> dcR, dcG, dcB;
    bool operator==(const ColorHash&) const = default;
  };

  static std::optional<std::uint64_t> pHash64(const Image& image, const std::optional<NormalizedRect>& region = {});
  static std::optional<Hash256> hash256(const Image& image);
  static std::optional<ColorHash> colorHash(const Image& image, const std::optional<NormalizedRect>& region = {});
  static std::optional<std::vector<std::uint64_t>> gridHashes(const Image& image, int gridSize);

  static double similarity(std::uint64_t a, std::uint64_t b);
  static double similarity(const Hash256& a, const Hash256& b);
  static double similarity(const ColorHash& a, const ColorHash& b);

  // Building blocks.
  static std::optional<std::vector<float>> grayscaleThumbnail(const Image& image);
  static std::optional<std::array<std::vector<float>, 3>> rgbThumbnail(const Image& image);
  // The unnormalised two-dimensional DCT-II of a 32 × 32 grid; nothing unless 1,024 values.
  static std::optional<std::vector<float>> dct2D(const std::vector<float>& values);
  static std::vector<float> lowFrequencyBlock(const std::vector<float>& coefficients, int blockSize);
  static std::uint64_t medianHashBits64(std::vector<float> values);
  static Hash256 medianHashBits256(std::vector<float> values);
};

void to_json(nlohmann::json& json, const PerceptualHashService::ColorHash& hash);
void from_json(const nlohmann::json& json, PerceptualHashService::ColorHash& hash);

}  // namespace quarnel::vision
