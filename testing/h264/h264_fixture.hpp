#pragma once

#include <cstdint>
#include <vector>

namespace quarnel::testing::h264 {

/// One picture given to the encoder, as 32-bit B, G, R, A pixels, rows top to bottom.
struct SourcePicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};

struct EncodeOptions {
  int width = 64;
  int height = 48;
  int frameCount = 6;
  int slicesPerPicture = 1;
  int keyframeInterval = 250;
  /// Picture number at which the pattern starts (moves the pattern between segments).
  int firstPicture = 0;
};

struct EncodedStream {
  std::vector<std::uint8_t> annexB;  // the whole Annex-B byte stream
  std::vector<SourcePicture> pictures;  // the encoder's input, in order
};

/// Makes a smooth moving test pattern of the given size.
SourcePicture makePicture(int width, int height, int index);

/// Encodes pictures with libx264 (through libavcodec): no B-frames, one output unit per
/// picture, SPS and PPS in the stream before the first IDR picture.
EncodedStream encodeStream(const EncodeOptions& options);

/// Mean absolute difference per colour channel between two pictures of one size.
double meanAbsoluteDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

}  // namespace quarnel::testing::h264
