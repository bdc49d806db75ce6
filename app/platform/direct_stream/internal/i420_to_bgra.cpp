#include "app/platform/direct_stream/internal/i420_to_bgra.hpp"

#include <algorithm>

namespace quarnel::platform::direct_stream::internal {
namespace {

// BT.601 for limited-range samples (Y 16–235, Cb and Cr 16–240), in 20-bit fixed point.
constexpr int shift = 20;
constexpr int half = 1 << (shift - 1);
constexpr int yScale = 1220542;    // 1.164 = 255 / 219
constexpr int crToR = 1673527;     // 1.596
constexpr int crToG = -852492;     // -0.813
constexpr int cbToG = -409993;     // -0.391
constexpr int cbToB = 2116026;     // 2.018

inline std::uint8_t clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value >> shift, 0, 255)); }

// One row; a plain loop over pixels that the compiler vectorises in optimised builds.
void convertRow(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, int width,
                std::uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    const int luma = std::max(int(y[x]) - 16, 0) * yScale + half;
    const int cb = int(u[x >> 1]) - 128;
    const int cr = int(v[x >> 1]) - 128;
    out[4 * x + 0] = clamp(luma + cbToB * cb);
    out[4 * x + 1] = clamp(luma + crToG * cr + cbToG * cb);
    out[4 * x + 2] = clamp(luma + crToR * cr);
    out[4 * x + 3] = 255;
  }
}

}  // namespace

void convertI420ToBgra(const I420Picture& picture, std::uint8_t* bgra) {
  const auto rowBytes = static_cast<std::ptrdiff_t>(picture.width) * 4;
  for (int row = 0; row < picture.height; ++row) {
    const std::ptrdiff_t chromaRow = row / 2;
    convertRow(picture.y + row * picture.yStride, picture.u + chromaRow * picture.chromaStride,
               picture.v + chromaRow * picture.chromaStride, picture.width, bgra + row * rowBytes);
  }
}

}  // namespace quarnel::platform::direct_stream::internal
