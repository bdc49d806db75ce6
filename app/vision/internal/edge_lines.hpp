// The edge map and its contours in the form the vision service works on: one 8-bit channel whose
// set pixels are the thickened edge lines. The public edge map (black lines on white, BGRA) is
// this mask inverted; contour detection reads the mask directly and skips two colour conversions
// and an inversion of a full screen.
#pragma once

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "app/vision/image.hpp"
#include "app/vision/vision_records.hpp"

namespace quarnel::vision::internal {

class ScreenScratch;

// The thickened edge lines of `EmbeddedImageNoiseReducer::reduce`, set (255) on clear (0);
// nothing for an empty image. The mask is one of the scratch's images: read it before the
// scratch goes back.
std::optional<cv::Mat> edgeLineMask(const Image& image, ScreenScratch& scratch);

// Every outline of the set pixels of a one-channel mask, at every nesting level, normalised.
std::vector<PlatformContour> maskOutlines(const cv::Mat& mask);

}  // namespace quarnel::vision::internal
