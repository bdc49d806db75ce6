#include "app/capture/streaming_video_encoder.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/capture/mp4_writer.hpp"
#include "app/capture/x264_library.hpp"
#include "app/vision/image.hpp"
#include "base/log.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::capture {

namespace fs = std::filesystem;

// The colours of the pictures, in ISO/IEC 23091-2's codes: BT.709 primaries and the sRGB
// transfer of the screens they come from, BT.601's matrix of the conversion.
constexpr int kColourPrimaries = 1, kTransfer = 13, kMatrix = 6;

// x264's warnings and errors in the program's log rather than on its standard error.
void logFromEncoder(void*, int level, const char* format, va_list arguments) {
  if (level > X264_LOG_WARNING) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string line(text);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  base::log(base::LogLevel::warn, base::LogTag::Capture, "StreamingVideoEncoder", "H.264 encoder: " + line);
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
  // Loaded with the first frame's writer.
  const X264Library* lib = nullptr;
  x264_t* encoder = nullptr;
  Mp4Writer file;
  // The picture handed to the encoder: YUV 4:2:0, its three planes one after another.
  std::vector<std::uint8_t> picture;
  // A scaled frame's working copy, kept for the next frame while frames need it: a frame of the
  // video's own size lets it go (a stream's first frame of another size would otherwise keep it
  // for the whole run).
  cv::Mat scaled;
  std::int64_t lastSentSlot = -1;  // the picture holds what was sent there
  std::optional<std::pair<int, int>> refusedSize;  // the last size the encoder would not open for
  std::vector<std::uint8_t> headerSei;  // length-prefixed, until the first sample takes it

  ~State() { release(); }

  void release() {
    if (encoder) lib->encoder_close(encoder);
    encoder = nullptr;
  }

  void removeFile() {
    release();
    file.abandon();
    std::error_code ignored;
    fs::remove(output, ignored);
  }

  void fail(const char* what) {
    if (!writerFailed.exchange(true))
      base::log(base::LogLevel::warn, base::LogTag::Capture, "StreamingVideoEncoder", std::string("Video writer failed: ") + what);
  }

  // The writer for the first frame's size, rounded down to even sides. A writer that cannot be
  // made or started (no encoder library, an encoder that will not open, a file that cannot be
  // created) keeps nothing: the encoder stays unconfigured and the next frame tries again.
  void configure(int frameWidth, int frameHeight) {
    const int w = frameWidth & ~1, h = frameHeight & ~1;
    if (w < 2 || h < 2) return;
    std::error_code ignored;
    fs::remove(output, ignored);
    if (!lib && !(lib = loadX264())) return;  // said once, when the library was looked for
    x264_param_t param;
    // A real-time source: no look-ahead or reordering delay, so every frame handed in is
    // encoded before the next arrives and finalizing only closes the file.
    if (lib->param_default_preset(&param, "veryfast", "zerolatency") < 0) return;
    // One encoding thread: left to itself the encoder starts one and a half threads a core, each
    // with its own buffers for the screen-sized pictures (about 140 MB on 15 cores, the program's
    // peak); a second thread's slice costs 2–3 MB and, with the search below, saves no time.
    param.i_threads = kEncoderThreads;
    // Whole-pixel motion, found by the wider search: a screen scrolls and slides by whole pixels,
    // and without sub-pixel refinement the encoder keeps no half-pixel copies of its reference
    // and reconstructed pictures (three more luma planes each, 4.9 MB at 540 × 1200, 16.7 at
    // 1080 × 2340). The decoded frames keep their quality (bench/capture_bench's frames, PSNR
    // against the input: 48.7 → 49.9 dB at 540 × 1200, 43.7 → 43.6 at 1080 × 2340, 46.1 → 46.0
    // scaled by 0.46 so they move by fractions of a pixel) and a frame encodes faster.
    param.analyse.i_subpel_refine = 0;
    param.analyse.i_me_method = X264_ME_UMH;
    param.i_width = w;
    param.i_height = h;
    param.i_csp = X264_CSP_I420;
    param.i_fps_num = static_cast<std::uint32_t>(fps);
    param.i_fps_den = 1;
    param.i_timebase_num = 1;
    param.i_timebase_den = static_cast<std::uint32_t>(fps);
    param.rc.i_rc_method = X264_RC_ABR;
    param.rc.i_bitrate = static_cast<int>(kAverageBitRate / 1000);
    // Say how the pictures were converted (BT.601's matrix, limited range, from sRGB screens),
    // so a player does not decode them with another matrix and shift every colour.
    param.vui.i_colorprim = kColourPrimaries;
    param.vui.i_transfer = kTransfer;
    param.vui.i_colmatrix = kMatrix;
    param.vui.b_fullrange = 0;
    // The parameter sets go into the file's index; samples hold length-prefixed NAL units.
    param.b_repeat_headers = 0;
    param.b_annexb = 0;
    param.pf_log = logFromEncoder;
    param.i_log_level = X264_LOG_WARNING;
    // The encoder refuses a size it cannot take every time, and each refusal costs the library a
    // little memory it never frees: a frame of a refused size is not offered to it again.
    if (refusedSize == std::pair{w, h}) return;
    if (lib->param_apply_profile(&param, "high") < 0 || !(encoder = lib->encoder_open(&param))) {
      base::log(base::LogLevel::warn, base::LogTag::Capture,
                "StreamingVideoEncoder", "H.264 encoder not opened for " + std::to_string(w) + " x " + std::to_string(h));
      refusedSize = {w, h};
      return;
    }
    Mp4Writer::Track track{.width = w, .height = h, .fps = fps};
    track.colourPrimaries = kColourPrimaries;
    track.transfer = kTransfer;
    track.matrix = kMatrix;
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (lib->encoder_headers(encoder, &nals, &count) < 0) count = 0;
    for (int i = 0; i < count; ++i) {
      // Each unit after its 4-byte length.
      if (nals[i].i_payload <= 4) continue;
      std::vector<std::uint8_t> unit(nals[i].p_payload + 4, nals[i].p_payload + nals[i].i_payload);
      if (nals[i].i_type == NAL_SPS) track.sps = std::move(unit);
      if (nals[i].i_type == NAL_PPS) track.pps = std::move(unit);
      // The encoder's version and settings, kept with the first sample as FFmpeg's tools keep it.
      if (nals[i].i_type == NAL_SEI) headerSei.assign(nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    }
    if (!file.open(output, std::move(track))) {
      removeFile();
      return;
    }
    picture.assign(static_cast<std::size_t>(w) * h * 3 / 2, 0);
    width = w;
    height = h;
    isConfigured = true;
  }

  std::uint8_t* plane(int index) {
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    return picture.data() + (index == 0 ? 0 : luma + (index - 1) * (luma / 4));
  }

  // Draws the BGRA image into the picture, with BT.601's matrix in limited range. A frame of
  // another size is scaled to fill the picture whole, as the picture's buffers are the video's
  // size; nothing is written past the picture's planes.
  bool draw(const vision::Image& image) {
    const cv::Mat& pixels = image.pixels;
    if (pixels.empty() || pixels.type() != CV_8UC4) return false;
    const cv::Mat* source = &pixels;
    if (pixels.cols != width || pixels.rows != height) {
      const bool shrinking = width < pixels.cols && height < pixels.rows;
      cv::resize(pixels, scaled, cv::Size(width, height), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
      source = &scaled;
    } else {
      scaled.release();
    }
    cv::Mat target(height * 3 / 2, width, CV_8UC1, picture.data());
    cv::cvtColor(*source, target, cv::COLOR_BGRA2YUV_I420);
    return true;
  }

  // Writes what the encoder gave back; a file error is a failed writer.
  bool store(int bytes, const x264_nal_t* nals, const x264_picture_t& out) {
    if (bytes <= 0) return true;
    std::span<const std::uint8_t> sample(nals[0].p_payload, static_cast<std::size_t>(bytes));
    std::vector<std::uint8_t> first;
    if (!headerSei.empty()) {
      first = std::move(headerSei);
      headerSei.clear();
      first.insert(first.end(), sample.begin(), sample.end());
      sample = first;
    }
    if (!file.writeSample(sample, out.i_pts, out.b_keyframe != 0)) {
      fail("the file could not be written");
      return false;
    }
    return true;
  }

  // Hands the picture to the encoder for `slot` and writes what comes out.
  void send(std::int64_t slot) {
    x264_picture_t in;
    lib->picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    for (int index = 0; index < 3; ++index) {
      in.img.plane[index] = plane(index);
      in.img.i_stride[index] = index == 0 ? width : width / 2;
    }
    in.i_pts = slot;
    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int bytes = lib->encoder_encode(encoder, &nals, &count, &in, &out);
    if (bytes < 0) {
      fail("the encoder refused a frame");
      return;
    }
    appendedFrameCount.fetch_add(1);
    lastSentSlot = slot;
    store(bytes, nals, out);
  }

  // Frames the encoder still holds, written before the index.
  void drain() {
    while (!writerFailed && lib->encoder_delayed_frames(encoder) > 0) {
      x264_picture_t out;
      x264_nal_t* nals = nullptr;
      int count = 0;
      const int bytes = lib->encoder_encode(encoder, &nals, &count, nullptr, &out);
      if (bytes < 0) {
        fail("the encoder stopped");
        return;
      }
      if (!store(bytes, nals, out)) return;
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

  void finish() {
    finalizeReached = true;
    if (!isConfigured) {
      release();
      return;
    }
    if (!writerFailed) drain();
    release();
    // No half-written file stays behind. Each frame lasts one slot, so the file's length
    // includes its last frame.
    if (writerFailed || !file.close(lastSentSlot + 1)) {
      if (!writerFailed) fail("the file could not be finished");
      removeFile();
    }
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

void StreamingVideoEncoder::appendFrame(Frame image) {
  if (hasFinalized_ || writerFailed() || !image || image->empty()) return;
  {
    std::lock_guard lock(state_->inFlightMutex);
    if (state_->inFlightFrames >= kMaxFramesInFlight) return;  // dropped before it takes a slot
    ++state_->inFlightFrames;
  }
  const std::int64_t slot = frameIndex_++;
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

void StreamingVideoEncoder::finalize() {
  if (hasFinalized_) return;
  hasFinalized_ = true;
  std::promise<void> done;
  auto finished = done.get_future();
  writerQueue_->post([state = state_, &done] {
    state->finish();
    done.set_value();
  });
  finished.wait();
}

}  // namespace quarnel::capture
