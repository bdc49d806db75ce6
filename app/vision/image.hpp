// A decoded screen image: its pixels and the size in points at which it is drawn. Most images
// have one point per pixel; crops of a denser image keep its density.
#pragma once

#include <opencv2/core.hpp>

namespace quarnel::vision {

struct Image {
  cv::Mat pixels;  // 8-bit BGRA, row 0 at the top
  double pointWidth = 0;
  double pointHeight = 0;

  // One point per pixel.
  static Image fromPixels(cv::Mat bgra) {
    Image image;
    image.pointWidth = bgra.cols;
    image.pointHeight = bgra.rows;
    image.pixels = std::move(bgra);
    return image;
  }
  bool empty() const { return pixels.empty(); }
  int pixelWidth() const { return pixels.cols; }
  int pixelHeight() const { return pixels.rows; }
  // Pixels per point horizontally; 1 when the point width is 0 or there are no pixels.
  double density() const { return pointWidth > 0 && !pixels.empty() ? pixels.cols / pointWidth : 1.0; }
};

}  // namespace quarnel::vision
