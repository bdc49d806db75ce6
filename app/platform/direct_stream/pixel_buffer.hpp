#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarnel::platform::direct_stream {

/// One decoded video frame: 32-bit pixels in B, G, R, A byte order, rows top to bottom with no
/// padding (`bytesPerRow` = 4 × `width`). Frames are shared read-only between the decoder,
/// the capture service and the renderer.
struct PixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;

  std::size_t bytesPerRow() const { return static_cast<std::size_t>(width) * 4; }
};

using PixelBufferRef = std::shared_ptr<const PixelBuffer>;

}  // namespace quarnel::platform::direct_stream
