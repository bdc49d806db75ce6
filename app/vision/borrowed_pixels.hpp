// BGRA pixels that another buffer holds (a frame of the device's stream), read as an image
// without a copy. A frame of the stream is megabytes (1200 × 1600 × 4 = 7.7 MB at the scale
// its pipeline draws it) and stays alive while its stream delivers nothing newer: a copy of it
// for the engine's readers doubled what the newest frame held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

namespace quarnel::vision {

// A Mat over `data` that keeps `owner` alive for as long as it or any Mat made from it (a
// copy, a region) refers to the pixels, and lets it go with the last of them. The pixels are
// the owner's: readers share them and must never write to them. Nothing for no pixels.
cv::Mat borrowedPixels(const std::uint8_t* data, int width, int height, std::size_t bytesPerRow,
                       std::shared_ptr<const void> owner);

}  // namespace quarnel::vision
