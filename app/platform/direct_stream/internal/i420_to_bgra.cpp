#include "app/platform/direct_stream/internal/i420_to_bgra.hpp"

#include <algorithm>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace quarnel::platform::direct_stream::internal {
namespace {

// BT.601 for limited-range samples (Y 16–235, Cb and Cr 16–240), in 20-bit fixed point.
constexpr int fixedShift = 20;
constexpr int fixedHalf = 1 << (fixedShift - 1);
constexpr int yScale = 1220542;    // 1.164 = 255 / 219
constexpr int crToR = 1673527;     // 1.596
constexpr int crToG = -852492;     // -0.813
constexpr int cbToG = -409993;     // -0.391
constexpr int cbToB = 2116026;     // 2.018

inline std::uint8_t toByte(int value) { return static_cast<std::uint8_t>(std::clamp(value >> fixedShift, 0, 255)); }

// One row, pixel by pixel: for pictures of an odd width or height, which OpenCV's conversion
// does not take (phones' streams are even-sized).
void convertRow(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, int width,
                std::uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    const int luma = std::max(int(y[x]) - 16, 0) * yScale + fixedHalf;
    const int cb = int(u[x >> 1]) - 128;
    const int cr = int(v[x >> 1]) - 128;
    out[4 * x + 0] = toByte(luma + cbToB * cb);
    out[4 * x + 1] = toByte(luma + crToG * cr + cbToG * cb);
    out[4 * x + 2] = toByte(luma + crToR * cr);
    out[4 * x + 3] = 255;
  }
}

// Copies the planes into one block, luma rows then the Cb rows then the Cr rows, no padding:
// the layout OpenCV's conversion reads.
void gatherPlanes(const I420Picture& picture, std::vector<std::uint8_t>& block) {
  const auto width = static_cast<std::size_t>(picture.width);
  const auto chromaWidth = width / 2;
  const int chromaRows = picture.height / 2;
  block.resize(width * static_cast<std::size_t>(picture.height) * 3 / 2);
  std::uint8_t* out = block.data();
  for (int row = 0; row < picture.height; ++row, out += width) {
    std::memcpy(out, picture.y + row * picture.yStride, width);
  }
  for (const std::uint8_t* plane : {picture.u, picture.v}) {
    for (int row = 0; row < chromaRows; ++row, out += chromaWidth) {
      std::memcpy(out, plane + row * picture.chromaStride, chromaWidth);
    }
  }
}

}  // namespace

void convertI420ToBgra(const I420Picture& picture, std::uint8_t* bgra, std::vector<std::uint8_t>& scratch) {
  if (picture.width % 2 == 0 && picture.height % 2 == 0) {
    // OpenCV's conversion uses the same coefficients, in vector code.
    gatherPlanes(picture, scratch);
    const cv::Mat planes(picture.height * 3 / 2, picture.width, CV_8UC1, scratch.data());
    cv::Mat out(picture.height, picture.width, CV_8UC4, bgra);
    cv::cvtColor(planes, out, cv::COLOR_YUV2BGRA_I420);
    return;
  }
  const auto rowBytes = static_cast<std::ptrdiff_t>(picture.width) * 4;
  for (int row = 0; row < picture.height; ++row) {
    const std::ptrdiff_t chromaRow = row / 2;
    convertRow(picture.y + row * picture.yStride, picture.u + chromaRow * picture.chromaStride,
               picture.v + chromaRow * picture.chromaStride, picture.width, bgra + row * rowBytes);
  }
}

}  // namespace quarnel::platform::direct_stream::internal
