// Decoding for the toolkit's own readers. The contour detection and the tile grid only read the
// screenshot they decode; they may share the pixels that the toolkit remembers for the same
// bytes instead of taking a full-screen copy of them.
#pragma once

#include <optional>
#include <string_view>

#include "app/vision/image.hpp"

namespace quarnel::vision::internal {

// As `ImageUtils::imageFromData`; with `readOnly` the pixels may be shared with the toolkit's
// memory of recent images, and the caller must never write to them.
std::optional<Image> decodedImage(std::string_view data, bool readOnly);

}  // namespace quarnel::vision::internal
