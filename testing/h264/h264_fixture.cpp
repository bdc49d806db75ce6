#include "testing/h264/h264_fixture.hpp"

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
      pixel[0] = static_cast<std::uint8_t>((x * 255) / std::max(width - 1, 1));
      pixel[1] = static_cast<std::uint8_t>((y * 255) / std::max(height - 1, 1));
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
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
    check(status, "avcodec_receive_packet");
    out.insert(out.end(), packet->data, packet->data + packet->size);
    av_packet_unref(packet);
  }
}

}  // namespace

EncodedStream encodeStream(const EncodeOptions& options) {
  av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics would drown the test output
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) throw std::runtime_error("libavcodec has no libx264 encoder");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = options.width;
  context->height = options.height;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = AVRational{1, 25};
  context->framerate = AVRational{25, 1};
  context->gop_size = options.keyframeInterval;
  context->max_b_frames = 0;
  context->slices = options.slicesPerPicture;
  context->thread_count = 1;
  av_opt_set(context->priv_data, "preset", "ultrafast", 0);
  av_opt_set(context->priv_data, "tune", "zerolatency", 0);
  av_opt_set(context->priv_data, "crf", "18", 0);
  check(avcodec_open2(context, codec, nullptr), "avcodec_open2");

  AVFrame* frame = av_frame_alloc();
  frame->format = context->pix_fmt;
  frame->width = options.width;
  frame->height = options.height;
  check(av_frame_get_buffer(frame, 0), "av_frame_get_buffer");
  AVPacket* packet = av_packet_alloc();
  SwsContext* toYuv = sws_getContext(options.width, options.height, AV_PIX_FMT_BGRA,
                                     options.width, options.height, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
  EncodedStream stream;
  for (int i = 0; i < options.frameCount; ++i) {
    auto picture = makePicture(options.width, options.height, options.firstPicture + i);
    check(av_frame_make_writable(frame), "av_frame_make_writable");
    const std::uint8_t* source[4] = {picture.bgra.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {options.width * 4, 0, 0, 0};
    sws_scale(toYuv, source, strides, 0, options.height, frame->data, frame->linesize);
    frame->pts = i;
    check(avcodec_send_frame(context, frame), "avcodec_send_frame");
    drain(context, packet, stream.annexB);
    stream.pictures.push_back(std::move(picture));
  }
  check(avcodec_send_frame(context, nullptr), "avcodec_send_frame");
  drain(context, packet, stream.annexB);
  sws_freeContext(toYuv);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return stream;
}

double meanAbsoluteDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  std::size_t channels = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;  // alpha
    sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    ++channels;
  }
  return sum / static_cast<double>(channels);
}

}  // namespace quarnel::testing::h264
