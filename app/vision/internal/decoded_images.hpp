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

// What `decodedImage` gives for the image's PNG (`ImageUtils::pngData`), without the round trip:
// 8-bit BGRA at one point per pixel. The PNG of an opaque image holds its colours alone and
// decodes them to full alpha, which the image has already; any other BGRA image is held and given
// back as it is, grey and BGR ones come back as BGRA. With `readOnly` a BGRA image's own pixels
// are shared, and the caller must never write to them; otherwise the copy is the caller's, made
// in the buffer kept from the last screen when nobody holds it. Nothing for an image that no PNG
// can hold (no pixels, or not 8-bit grey, BGR or BGRA).
std::optional<Image> pixelsAsDecoded(const Image& image, bool readOnly);

}  // namespace quarnel::vision::internal
