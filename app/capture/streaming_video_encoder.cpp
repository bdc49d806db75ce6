#include "app/capture/streaming_video_encoder.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>
#include <tuple>

#include "app/platform/direct_stream/ffmpeg_library.hpp"
#include "app/vision/image.hpp"
#include "base/log.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::capture {

namespace fs = std::filesystem;

// Where a frame of `frameW` × `frameH` lands in a picture of `w` × `h`: as large as fits with
// its own aspect, centred, on even pixels so the chroma planes line up. A shape within 1 % of
// the picture's fills it whole rather than leaving a bar a pixel or two wide.
StreamingVideoEncoder::Placement StreamingVideoEncoder::fittedRect(int frameW, int frameH, int w, int h) {
  if (frameW <= 0 || frameH <= 0) return {0, 0, w, h};
  const double scale = std::min(double(w) / frameW, double(h) / frameH);
  int fw = std::clamp(static_cast<int>(std::lround(frameW * scale)) & ~1, 2, w);
  int fh = std::clamp(static_cast<int>(std::lround(frameH * scale)) & ~1, 2, h);
  if (w - fw <= w / 100 && h - fh <= h / 100) return {0, 0, w, h};
  return {((w - fw) / 2) & ~1, ((h - fh) / 2) & ~1, fw, fh};
}

struct StreamingVideoEncoder::State {
  fs::path output;
  int fps = 25;

  // Shared with the caller's thread.
  std::atomic<bool> writerFailed{false};
  std::atomic<int> appendedFrameCount{0};
  std::mutex inFlightMutex;
  int inFlightFrames = 0;

  // The queue's own.
  bool finalizeReached = false;
  bool isConfigured = false;
  int width = 0, height = 0;
  // The size the video is made at, when the caller knows the screen's; else the first frame's.
  std::optional<std::pair<int, int>> pictureSize;
  // Loaded with the first frame's writer; everything below was made through it.
  const platform::direct_stream::FfmpegLibrary* lib = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  std::int64_t lastSentSlot = -1;  // the picture holds what was sent there

  ~State() { release(); }

  void release() {
    if (!lib) return;
    lib->sws_freeContext(scaler);
    scaler = nullptr;
    lib->av_frame_free(&picture);
    lib->av_packet_free(&packet);
    lib->avcodec_free_context(&codec);
    if (format) {
      if (format->pb) lib->avio_closep(&format->pb);
      lib->avformat_free_context(format);
      format = nullptr;
    }
    stream = nullptr;
  }

  void fail(const char* what) {
    if (!writerFailed.exchange(true))
      base::log(base::LogLevel::warn, base::LogTag::Capture, std::string("Video writer failed: ") + what);
  }

  // The writer for the first frame's size, rounded down to even sides. On any failure nothing
  // is kept and the next frame tries again.
  void configure(int frameWidth, int frameHeight) {
    if (pictureSize) std::tie(frameWidth, frameHeight) = *pictureSize;
    const int w = frameWidth & ~1, h = frameHeight & ~1;
    if (w < 2 || h < 2) return;
    std::error_code ignored;
    fs::remove(output, ignored);
    if (!lib && !(lib = platform::direct_stream::loadFfmpeg())) {
      fail("the video libraries could not be loaded");
      return;
    }
    const AVCodec* encoder = lib->avcodec_find_encoder_by_name("libx264");
    if (!encoder || lib->avformat_alloc_output_context2(&format, nullptr, "mp4", output.c_str()) < 0 || !format) {
      release();
      return;
    }
    codec = lib->avcodec_alloc_context3(encoder);
    stream = lib->avformat_new_stream(format, nullptr);
    picture = lib->av_frame_alloc();
    packet = lib->av_packet_alloc();
    if (!codec || !stream || !picture || !packet) {
      release();
      return;
    }
    codec->width = w;
    codec->height = h;
    codec->time_base = AVRational{1, fps};
    codec->framerate = AVRational{fps, 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // Say how the pictures were converted (the scaler's BT.601 matrix, limited range, from sRGB
    // screens), so a player does not decode them with another matrix and shift every colour.
    codec->colorspace = AVCOL_SPC_SMPTE170M;
    codec->color_range = AVCOL_RANGE_MPEG;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_IEC61966_2_1;
    codec->bit_rate = kAverageBitRate;
    codec->profile = FF_PROFILE_H264_HIGH;
    // Two encoding threads, as the program's other pools: left to itself the encoder starts one
    // and a half threads a core, each with its own buffers for the screen-sized pictures (about
    // 140 MB on 15 cores, the program's peak), and is slower per frame than with two.
    codec->thread_count = kEncoderThreads;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A real-time source: no look-ahead or reordering delay, so every frame handed in is
    // encoded before the next arrives and finalizing only closes the file.
    lib->av_opt_set(codec->priv_data, "preset", "veryfast", 0);
    lib->av_opt_set(codec->priv_data, "tune", "zerolatency", 0);
    lib->av_opt_set(codec->priv_data, "profile", "high", 0);
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = w;
    picture->height = h;
    if (lib->avcodec_open2(codec, encoder, nullptr) < 0 || lib->avcodec_parameters_from_context(stream->codecpar, codec) < 0 ||
        lib->av_frame_get_buffer(picture, 0) < 0) {
      release();
      return;
    }
    stream->time_base = codec->time_base;
    if (lib->avio_open(&format->pb, output.c_str(), AVIO_FLAG_WRITE) < 0 || lib->avformat_write_header(format, nullptr) < 0) {
      release();
      std::error_code ignoredRemove;
      fs::remove(output, ignoredRemove);
      return;
    }
    width = w;
    height = h;
    isConfigured = true;
  }

  // Draws the BGRA image into the picture. A frame of the video's shape fills it; a frame of
  // another shape (a stream's first frame before the screen's own, a rotated screen) is fitted
  // inside with black bars, never stretched. Nothing is written past the picture's planes.
  bool draw(const vision::Image& image) {
    const cv::Mat& pixels = image.pixels;
    if (pixels.empty() || pixels.type() != CV_8UC4) return false;
    const auto fit = fittedRect(pixels.cols, pixels.rows, width, height);
    scaler = lib->sws_getCachedContext(scaler, pixels.cols, pixels.rows, AV_PIX_FMT_BGRA, fit.w, fit.h,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler || lib->av_frame_make_writable(picture) < 0) return false;
    const bool bars = fit.w != width || fit.h != height;
    if (bars) fillBlack();
    std::uint8_t* target[] = {picture->data[0] + fit.y * picture->linesize[0] + fit.x,
                              picture->data[1] + fit.y / 2 * picture->linesize[1] + fit.x / 2,
                              picture->data[2] + fit.y / 2 * picture->linesize[2] + fit.x / 2};
    const std::uint8_t* source[] = {pixels.data};
    const int stride[] = {static_cast<int>(pixels.step[0])};
    lib->sws_scale(scaler, source, stride, 0, pixels.rows, target, picture->linesize);
    return true;
  }

  // Black in the limited range the encoder writes: luma 16, both chroma planes 128.
  void fillBlack() {
    for (int row = 0; row < height; ++row) std::memset(picture->data[0] + row * picture->linesize[0], 16, width);
    for (int plane = 1; plane <= 2; ++plane)
      for (int row = 0; row < height / 2; ++row)
        std::memset(picture->data[plane] + row * picture->linesize[plane], 128, width / 2);
  }

  // Hands one picture to the encoder and writes what comes out; a muxer or file error is a
  // failed writer.
  void send(std::int64_t slot) {
    picture->pts = slot;
    if (lib->avcodec_send_frame(codec, picture) < 0) {
      fail("the encoder refused a frame");
      return;
    }
    appendedFrameCount.fetch_add(1);
    lastSentSlot = slot;
    drainPackets();
  }

  bool drainPackets() {
    for (;;) {
      const int received = lib->avcodec_receive_packet(codec, packet);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
      if (received < 0) {
        fail("the encoder stopped");
        return false;
      }
      // Each frame lasts one slot, so the file's length includes its last frame.
      if (packet->duration <= 0) packet->duration = 1;
      lib->av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int written = lib->av_interleaved_write_frame(format, packet);
      lib->av_packet_unref(packet);
      if (written < 0 || (format->pb && format->pb->error < 0)) {
        fail("the file could not be written");
        return false;
      }
    }
  }

  void writeFrame(const vision::Image& image, std::int64_t slot) {
    if (finalizeReached || writerFailed) return;
    if (!isConfigured) configure(image.pixelWidth(), image.pixelHeight());
    if (!isConfigured || !draw(image)) return;
    send(slot);
  }

  void writeGap(const std::vector<std::pair<Frame, int>>& frames) {
    std::int64_t slot = 0;
    for (const auto& [image, count] : frames) {
      if (finalizeReached || writerFailed) return;
      if (count < 1 || !image) continue;
      if (!isConfigured) configure(image->pixelWidth(), image->pixelHeight());
      if (!isConfigured) return;
      if (!draw(*image)) continue;  // drawn once, appended once per frame it covers
      for (int i = 0; i < count && !writerFailed; ++i) send(slot++);
    }
  }

  // The last picture sent once more in the slot before `endSlot`, so it stays on screen until
  // the recording's end rather than for one slot.
  void holdLastPicture(std::int64_t endSlot) {
    if (!isConfigured || writerFailed || lastSentSlot < 0 || endSlot - 1 <= lastSentSlot) return;
    send(endSlot - 1);
  }

  void finish(std::optional<std::int64_t> endSlot) {
    if (endSlot) holdLastPicture(*endSlot);
    finalizeReached = true;
    if (!isConfigured) {
      release();
      return;
    }
    if (writerFailed) {
      // No half-written file stays behind.
      release();
      std::error_code ignored;
      fs::remove(output, ignored);
      return;
    }
    if (lib->avcodec_send_frame(codec, nullptr) >= 0) drainPackets();
    if (writerFailed) {
      release();
      std::error_code ignored;
      fs::remove(output, ignored);
      return;
    }
    if (lib->av_write_trailer(format) < 0)
      base::log(base::LogLevel::warn, base::LogTag::Capture, "Video could not be finished: " + output.string());
    release();
  }
};

StreamingVideoEncoder::StreamingVideoEncoder(fs::path outputURL, int fps, std::shared_ptr<base::Executor> writerQueue)
    : outputURL_(std::move(outputURL)),
      fps_(fps),
      writerQueue_(writerQueue ? std::move(writerQueue) : std::make_shared<base::SerialQueue>("capture.video-writer")),
      state_(std::make_shared<State>()) {
  state_->output = outputURL_;
  state_->fps = fps_;
}

StreamingVideoEncoder::~StreamingVideoEncoder() { finalize(); }

bool StreamingVideoEncoder::writerFailed() const { return state_->writerFailed.load(); }

int StreamingVideoEncoder::appendedFrameCount() const { return state_->appendedFrameCount.load(); }

int StreamingVideoEncoder::inFlightFrames() const {
  std::lock_guard lock(state_->inFlightMutex);
  return state_->inFlightFrames;
}

void StreamingVideoEncoder::setPictureSize(int width, int height) {
  if (frameIndex_ != 0 || width < 2 || height < 2) return;
  writerQueue_->post([state = state_, width, height] {
    if (!state->isConfigured) state->pictureSize = std::pair{width, height};
  });
}

void StreamingVideoEncoder::anchorTimeline(base::Date at) {
  if (origin_) return;
  origin_ = at - std::chrono::duration_cast<base::Date::duration>(std::chrono::duration<double>(
                     static_cast<double>(frameIndex_) / fps_));
}

std::int64_t StreamingVideoEncoder::slotAt(base::Date at) const {
  if (!origin_) return frameIndex_;
  const double seconds = std::chrono::duration<double>(at - *origin_).count();
  // The time value is 32-bit; a clock set back gives slot 0 and the caller's floor holds.
  const double slot = std::clamp(std::floor(seconds * fps_ + 0.5), 0.0, double(INT32_MAX));
  return static_cast<std::int64_t>(slot);
}

double StreamingVideoEncoder::videoSecondsAt(base::Date now) const {
  return static_cast<double>(std::max(frameIndex_, slotAt(now))) / fps_;
}

void StreamingVideoEncoder::appendFrame(Frame image, std::optional<base::Date> capturedAt) {
  if (hasFinalized_ || writerFailed() || !image || image->empty()) return;
  {
    std::lock_guard lock(state_->inFlightMutex);
    if (state_->inFlightFrames >= kMaxFramesInFlight) return;  // dropped before it takes a slot
    ++state_->inFlightFrames;
  }
  std::int64_t slot = frameIndex_;
  if (capturedAt) {
    if (!origin_) anchorTimeline(*capturedAt);
    // The first frame of an empty video is shown from its start, whenever it came.
    if (frameIndex_ > 0) slot = std::max(frameIndex_, slotAt(*capturedAt));
  }
  frameIndex_ = slot + 1;
  writerQueue_->post([state = state_, image = std::move(image), slot] {
    state->writeFrame(*image, slot);
    std::lock_guard lock(state->inFlightMutex);
    --state->inFlightFrames;
  });
}

void StreamingVideoEncoder::appendGapFrames(const std::vector<std::pair<Frame, int>>& frames) {
  if (hasFinalized_ || writerFailed() || frameIndex_ != 0) return;
  std::int64_t total = 0;
  for (const auto& entry : frames)
    if (entry.second >= 1) total += entry.second;
  if (total < 1) return;
  frameIndex_ = total;
  writerQueue_->post([state = state_, frames] { state->writeGap(frames); });
}

void StreamingVideoEncoder::finalize(std::optional<base::Date> endAt) {
  if (hasFinalized_) return;
  hasFinalized_ = true;
  std::optional<std::int64_t> endSlot;
  if (endAt && origin_) {
    endSlot = std::max(frameIndex_, slotAt(*endAt));
    frameIndex_ = *endSlot;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  writerQueue_->post([state = state_, endSlot, &done] {
    state->finish(endSlot);
    done.set_value();
  });
  finished.wait();
}

}  // namespace quarnel::capture
