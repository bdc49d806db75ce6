// Pixels behind the step trace: JPEG decoding with the EXIF orientation applied, area
// downscaling, the touch markers and JPEG encoding. Frames are the JPEG files the capture
// service writes; other formats are not read.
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

// The decoded image with its orientation tag applied, or nothing.
std::optional<Image> decodeJpegFile(const std::filesystem::path& file);
// Scaled so that its longer side is at most `maxSide`, never enlarged.
Image downscaled(const Image& image, int maxSide);
// Corner brackets around each touch point (and a line to a drag's end), stroked with a
// blurred shadow. Nothing for an image smaller than one pixel.
std::optional<Image> annotate(const Image& image, const std::vector<Touch>& touches);
std::optional<std::string> encodeJpeg(const Image& image, int quality);
std::string base64(const std::string& bytes);

}  // namespace quarnel::mcp::trace
