// Pixels behind the step trace: decoding of the frame files (JPEG with its EXIF orientation
// applied, and PNG, which a step's own screenshot may be stored as), area downscaling, the
// touch markers and JPEG encoding.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::mcp::trace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3, rows top to bottom
};

struct Touch {
  double x = 0;
  double y = 0;
  std::optional<double> endX;
  std::optional<double> endY;
};

// The decoded JPEG or PNG file, a JPEG's orientation tag applied, or nothing for any other
// file or a damaged one.
std::optional<Image> decodeImageFile(const std::filesystem::path& file);
// Scaled so that its longer side is at most `maxSide`, never enlarged.
Image downscaled(const Image& image, int maxSide);
// Corner brackets around each touch point (and a line to a drag's end), stroked with a
// blurred shadow. Nothing for an image smaller than one pixel.
std::optional<Image> annotate(const Image& image, const std::vector<Touch>& touches);
std::optional<std::string> encodeJpeg(const Image& image, int quality);
std::string base64(const std::string& bytes);

}  // namespace quarnel::mcp::trace
