// PNG and JPEG through libpng and libjpeg-turbo themselves, the two formats screenshots, frames
// and uploads use. OpenCV's codec module would do the same through a chain of more than a
// hundred shared libraries (GDAL, GDCM, OpenEXR and their own dependencies) that every program
// linking it loads at start; these two libraries are already loaded by the text recogniser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

namespace quarnel::vision::internal {

// 8-bit pixels in OpenCV's channel order: a PNG as BGRA whatever its layout (16-bit samples
// cut to 8, palettes and grey expanded, opaque where it has no alpha), a JPEG as grey or BGR.
// Nothing when the bytes are no PNG or JPEG or are damaged. `reduction` (1, 2, 4 or 8) lets the
// JPEG decoder skip that share of the work: the image comes out that many times smaller on each
// side; a PNG ignores it.
// `into` is written into when it has the image's size and layout (a buffer kept from the last
// screen, which nobody else holds); otherwise the image gets a buffer of its own.
std::optional<cv::Mat> decodeImage(std::string_view bytes, int reduction = 1, cv::Mat into = {});

// Whether the bytes decode to BGRA (a PNG), from their signature alone: a hint for choosing
// the buffer to decode into.
bool decodesToBgra(std::string_view bytes);

// An 8-bit grey, BGR or BGRA image as PNG, tuned for speed: one row filter (sub), the fastest
// deflate level and run-length matching. `withoutAlpha` writes a BGRA image as RGB: the same
// file as its BGR conversion's, without converting the whole image first.
std::optional<std::string> encodePng(const cv::Mat& pixels, bool withoutAlpha = false);

// An 8-bit grey, BGR or BGRA image as a baseline JPEG at a quality of 0 to 100; a BGRA image's
// alpha is left out, as its BGR conversion's would be, without converting the image first.
std::optional<std::string> encodeJpeg(const cv::Mat& pixels, int quality);

}  // namespace quarnel::vision::internal
