#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnel::platform::direct_stream::internal {

/// A decoded 8-bit 4:2:0 picture: a full-size luma plane and two chroma planes of half the width
/// and height (rounded up), each row `stride` bytes apart.
struct I420Picture {
  const std::uint8_t* y = nullptr;
  const std::uint8_t* u = nullptr;
  const std::uint8_t* v = nullptr;
  std::ptrdiff_t yStride = 0;
  std::ptrdiff_t chromaStride = 0;
  int width = 0;
  int height = 0;
};

/// Writes the picture as B, G, R, A pixels (alpha 255), `width` × 4 bytes a row, no padding.
/// Limited-range BT.601 with each chroma sample covering its 2 × 2 pixels: what FFmpeg's
/// libswscale gives for the same frame, so a stream decoded here looks as it did there.
/// `scratch` holds the planes gathered for the vectorised conversion of an even-sized picture;
/// kept by the caller from frame to frame, it is allocated once per size.
void convertI420ToBgra(const I420Picture& picture, std::uint8_t* bgra, std::vector<std::uint8_t>& scratch);

}  // namespace quarnel::platform::direct_stream::internal
