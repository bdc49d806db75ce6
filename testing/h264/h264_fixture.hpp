#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::testing::h264 {

/// One picture given to the encoder, as 32-bit B, G, R, A pixels, rows top to bottom.
struct SourcePicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};

/// The encoder's coding tools, as libx264 takes them; empty: its "ultrafast" choice (Constrained
/// Baseline: CAVLC, 4 × 4 transforms, one reference frame).
struct EncoderTools {
  std::string profile;     // "baseline", "main" or "high"
  std::string x264Params;  // e.g. "cabac=1:8x8dct=1:ref=3"
};

struct EncodeOptions {
  int width = 64;
  int height = 48;
  int frameCount = 6;
  int slicesPerPicture = 1;
  int keyframeInterval = 250;
  /// Picture number at which the pattern starts (moves the pattern between segments).
  int firstPicture = 0;
  EncoderTools tools;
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

/// Encodes pictures one at a time, as a live source gives them: libx264 (through libavcodec),
/// no B-frames and no look-ahead, so each picture's Annex-B unit comes out as it goes in; SPS
/// and PPS precede the first IDR picture.
class StreamEncoder {
 public:
  StreamEncoder(int width, int height, int keyframeInterval = 250, int slicesPerPicture = 1,
                const EncoderTools& tools = {});
  ~StreamEncoder();
  StreamEncoder(const StreamEncoder&) = delete;
  StreamEncoder& operator=(const StreamEncoder&) = delete;

  /// The Annex-B bytes of one picture of the encoder's size.
  std::vector<std::uint8_t> encode(const SourcePicture& picture);
  /// What the encoder still holds.
  std::vector<std::uint8_t> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// A PNG image as B, G, R, A pixels (libavcodec's PNG decoder); throws on bytes it cannot read.
SourcePicture decodePng(std::string_view png);

/// Mean absolute difference per colour channel between two pictures of one size.
double meanAbsoluteDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

}  // namespace quarnel::testing::h264
