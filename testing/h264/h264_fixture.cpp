/*
 * Produces H.264 test streams from computed pictures and supplies the means to compare pictures
 * with them. encodeStream() feeds makePicture() output through a StreamEncoder and keeps the
 * inputs beside the bytes; decodePng() brings an image back to the same BGRA layout, so
 * meanAbsoluteDifference() can measure the two against each other. Failing library calls that go
 * through check() surface as std::runtime_error. An encoder takes any number of encode() calls,
 * then one finish().
 */
#include "testing/h264/h264_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace quarnel::testing::h264 {

SourcePicture makePicture(int width, int height, int index) {
  SourcePicture picture{width, height, std::vector<std::uint8_t>(
                                           static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* pixel = &picture.bgra[(static_cast<std::size_t>(y) * width + x) * 4];
      // Blue runs from 0 at the left edge to 255 at the right; max() avoids dividing by zero when
      // the picture is one pixel wide.
      pixel[0] = static_cast<std::uint8_t>((x * 255) / std::max(width - 1, 1));
      pixel[1] = static_cast<std::uint8_t>((y * 255) / std::max(height - 1, 1));
      // Stays within 28 to 228, so the cast cannot wrap. Each step of `index` moves the diagonal
      // wave by six pixels, which makes successive pictures differ.
      pixel[2] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + y + index * 6) / 12.0));
      pixel[3] = 255;
    }
  }
  return picture;
}

namespace {

void check(int status, const char* what) {
  if (status < 0) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
}

void drain(AVCodecContext* context, AVPacket* packet, std::vector<std::uint8_t>& out) {
  while (true) {
    const int status = avcodec_receive_packet(context, packet);
    // Neither is an error: EAGAIN means the encoder wants another picture, EOF that a flushed
    // encoder is empty.
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
    check(status, "avcodec_receive_packet");
    out.insert(out.end(), packet->data, packet->data + packet->size);
    av_packet_unref(packet);
  }
}

}  // namespace

struct StreamEncoder::State {
  int width = 0, height = 0;
  std::int64_t pts = 0;
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* toYuv = nullptr;
  // The free functions accept null, so a StreamEncoder constructor that throws halfway still
  // releases what it had allocated.
  ~State() {
    sws_freeContext(toYuv);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
  }
};

StreamEncoder::StreamEncoder(int width, int height, int keyframeInterval, int slicesPerPicture,
                             const EncoderTools& tools)
    : state_(std::make_unique<State>()) {
  av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics would drown the test output
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) throw std::runtime_error("libavcodec has no libx264 encoder");
  auto& s = *state_;
  s.width = width;
  s.height = height;
  s.context = avcodec_alloc_context3(codec);
  s.context->width = width;
  s.context->height = height;
  s.context->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one picture, which is why encode() can simply count pts up by one.
  s.context->time_base = AVRational{1, 25};
  s.context->framerate = AVRational{25, 1};
  s.context->gop_size = keyframeInterval;
  // Without B-frames pictures leave in the order they came; with one thread and zerolatency below,
  // none is held back for later ones.
  s.context->max_b_frames = 0;
  s.context->slices = slicesPerPicture;
  s.context->thread_count = 1;
  av_opt_set(s.context->priv_data, "preset", "ultrafast", 0);
  av_opt_set(s.context->priv_data, "tune", "zerolatency", 0);
  av_opt_set(s.context->priv_data, "crf", "18", 0);
  // The private options have to be set before avcodec_open2(), which reads them while it sets up
  // the encoder.
  if (!tools.profile.empty()) av_opt_set(s.context->priv_data, "profile", tools.profile.c_str(), 0);
  if (!tools.x264Params.empty()) av_opt_set(s.context->priv_data, "x264-params", tools.x264Params.c_str(), 0);
  check(avcodec_open2(s.context, codec, nullptr), "avcodec_open2");
  s.frame = av_frame_alloc();
  s.frame->format = s.context->pix_fmt;
  s.frame->width = width;
  s.frame->height = height;
  // Allocates from the format and size set just above, so those must come first.
  check(av_frame_get_buffer(s.frame, 0), "av_frame_get_buffer");
  s.packet = av_packet_alloc();
  s.toYuv = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                           nullptr, nullptr, nullptr);
  if (!s.toYuv) throw std::runtime_error("sws_getContext failed");
}

StreamEncoder::~StreamEncoder() = default;

std::vector<std::uint8_t> StreamEncoder::encode(const SourcePicture& picture) {
  auto& s = *state_;
  if (picture.width != s.width || picture.height != s.height ||
      picture.bgra.size() != static_cast<std::size_t>(s.width) * s.height * 4)
    throw std::runtime_error("picture of another size than the stream");
  // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
  // fresh one in that case, so the conversion does not overwrite it.
  check(av_frame_make_writable(s.frame), "av_frame_make_writable");
  const std::uint8_t* source[4] = {picture.bgra.data(), nullptr, nullptr, nullptr};
  // Rows are packed without padding: 64 pixels wide gives 256 bytes per row.
  const int strides[4] = {s.width * 4, 0, 0, 0};
  sws_scale(s.toYuv, source, strides, 0, s.height, s.frame->data, s.frame->linesize);
  s.frame->pts = s.pts++;
  check(avcodec_send_frame(s.context, s.frame), "avcodec_send_frame");
  std::vector<std::uint8_t> out;
  drain(s.context, s.packet, out);
  return out;
}

std::vector<std::uint8_t> StreamEncoder::finish() {
  // A null frame starts the flush. The encoder takes no pictures after that, so a later encode()
  // throws.
  check(avcodec_send_frame(state_->context, nullptr), "avcodec_send_frame");
  std::vector<std::uint8_t> out;
  drain(state_->context, state_->packet, out);
  return out;
}

EncodedStream encodeStream(const EncodeOptions& options) {
  StreamEncoder encoder(options.width, options.height, options.keyframeInterval, options.slicesPerPicture,
                        options.tools);
  EncodedStream stream;
  for (int i = 0; i < options.frameCount; ++i) {
    // A second segment with firstPicture 6 after one of six pictures goes on with patterns 6, 7
    // and so on, without a jump.
    auto picture = makePicture(options.width, options.height, options.firstPicture + i);
    auto unit = encoder.encode(picture);
    stream.annexB.insert(stream.annexB.end(), unit.begin(), unit.end());
    stream.pictures.push_back(std::move(picture));
  }
  auto rest = encoder.finish();
  stream.annexB.insert(stream.annexB.end(), rest.begin(), rest.end());
  return stream;
}

SourcePicture decodePng(std::string_view png) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PNG);
  if (!codec) throw std::runtime_error("libavcodec has no PNG decoder");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* toBgra = nullptr;
  // Holds references to the pointers, not copies, so it also frees the scaler created further
  // down, and does so when a check() throws.
  struct Release {
    AVCodecContext*& context;
    AVPacket*& packet;
    AVFrame*& frame;
    SwsContext*& sws;
    ~Release() {
      sws_freeContext(sws);
      av_frame_free(&frame);
      av_packet_free(&packet);
      avcodec_free_context(&context);
    }
  } release{context, packet, frame, toBgra};
  check(avcodec_open2(context, codec, nullptr), "avcodec_open2");
  // Allocates the zeroed padding that libavcodec's decoders need behind the data, which the
  // caller's view does not promise.
  check(av_new_packet(packet, static_cast<int>(png.size())), "av_new_packet");
  std::copy(png.begin(), png.end(), reinterpret_cast<char*>(packet->data));
  check(avcodec_send_packet(context, packet), "avcodec_send_packet");
  check(avcodec_receive_frame(context, frame), "avcodec_receive_frame");
  SourcePicture picture{frame->width, frame->height,
                        std::vector<std::uint8_t>(static_cast<std::size_t>(frame->width) * frame->height * 4)};
  // Converts from whatever pixel format the PNG decoded to; the size is unchanged, so point
  // sampling loses nothing.
  toBgra = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                          frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
  if (!toBgra) throw std::runtime_error("sws_getContext failed");
  std::uint8_t* target[4] = {picture.bgra.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {frame->width * 4, 0, 0, 0};
  sws_scale(toBgra, frame->data, frame->linesize, 0, frame->height, target, strides);
  return picture;
}

double meanAbsoluteDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Pictures that cannot be compared count as hugely different, so a test for a small difference
  // fails; this also keeps the division below from meeting zero.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  std::size_t channels = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;  // alpha
    sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    ++channels;
  }
  // For one pixel, (10, 20, 30, 255) against (13, 20, 24, 0) sums to 3 + 0 + 6 = 9 over three
  // channels, giving 3.
  return sum / static_cast<double>(channels);
}

}  // namespace quarnel::testing::h264
