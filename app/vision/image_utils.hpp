// Stateless operations on screenshots: encode and decode, crop, mask regions transparent, scale,
// combine and redraw. Failures give nothing; no operation throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/vision/image.hpp"
#include "app/vision/vision_records.hpp"

namespace quarnel::vision {

struct RgbaColor {
  double red = 0, green = 0, blue = 0, alpha = 1;  // 0 to 1
  bool operator==(const RgbaColor&) const = default;
};

class ImageUtils {
 public:
  enum class VerticalAnchor { top = 0, bottom = 1, middle = 2, full = 3 };
  enum class HorizontalAnchor { left = 0, right = 1, center = 2, full = 3 };

  static std::optional<std::string> pngData(const Image& image);
  // JPEG at a quality factor of 0 to 1.
  static std::optional<std::string> encodeWithProperties(const Image& image, double compressionFactor);
  // JPEG at full quality.
  static std::optional<std::string> jpegData(const Image& image) { return encodeWithProperties(image, 1.0); }
  static std::optional<std::string> downscaledJPEGData(const Image& image, int longestSide, double compressionFactor);
  // One point per pixel; nothing when the bytes are not a decodable image (PNG or JPEG).
  static std::optional<Image> imageFromData(std::string_view data);
  // The same for a reader that never writes to the pixels, not even through a copy of the
  // Image (its cv::Mat shares them): they are the bytes' remembered image itself, not a copy.
  static std::optional<Image> readOnlyImageFromData(std::string_view data);
  // The same, `reduction` (1, 2, 4 or 8) times smaller on each side, for a JPEG at a fraction of
  // the decoder's work; a PNG comes out whole. Not remembered as the bytes' image.
  static std::optional<Image> reducedImageFromData(std::string_view data, int reduction);
  static std::optional<Image> crop(const Image& image, double x, double y, double width, double height);
  // The same region over the image's own pixels, for a reader that never writes to them (a hash
  // of a settling screen): no copy of a screen each capture.
  static std::optional<Image> cropView(const Image& image, double x, double y, double width, double height);
  static std::optional<Image> highlightRegion(const Image& image, VerticalAnchor vertical, HorizontalAnchor horizontal,
                                              double heightFraction, double widthFraction);
  static std::optional<Image> highlightRect(const Image& image, double x, double y, double width, double height);
  static std::optional<Image> clearMargins(const Image& image, double top, double bottom, double left, double right);
  static Image downscaleToWidth(const Image& image, double maxWidth);
  static Image combineSideBySide(const Image& left, const Image& right, RgbaColor background);
  static std::optional<Image> flattenOnBlack(const Image& image);
  static std::optional<Image> redrawRGB(const Image& image, int pixelWidth, int pixelHeight);

  // The tile grid sent to the AI service: one numbered card per tile, packed into rows. Card
  // and grid geometry is in points; the bitmaps have `backingScaleFactor` pixels a point: the
  // primary screen's device pixel ratio, kNoScreenBackingScaleFactor in a process without one.
  static std::optional<Image> makeGridImage(const std::vector<GridTile>& tiles, double maxRowWidth, double spacing,
                                            double backingScaleFactor);
  // Cuts one tile per contour out of the screenshot, numbers them from 1 and composes the grid.
  // A tile's points are its pixels divided by the factor, so the grid shows the screenshot's
  // pixels one to one.
  static std::pair<std::optional<Image>, std::optional<std::vector<GridTile>>> makeGridImageAsync(
      std::string_view screenshot, const std::vector<Contour>& contours, double maxRowWidth,
      double backingScaleFactor);
  // The same from the screenshot's pixels, with the same tiles and grid as from its PNG: a caller
  // that has the image need not encode it for the grid to decode it again.
  static std::pair<std::optional<Image>, std::optional<std::vector<GridTile>>> makeGridImageAsync(
      const Image& screenshot, const std::vector<Contour>& contours, double maxRowWidth,
      double backingScaleFactor);
  static double multiBadgeWidth(bool isMerged);

  // No screen to ask (a process without a window): bitmaps are made at twice the point size, as
  // on a high-density screen.
  static constexpr double kNoScreenBackingScaleFactor = 2.0;
};

}  // namespace quarnel::vision
