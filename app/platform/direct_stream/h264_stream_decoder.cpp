#include "app/platform/direct_stream/h264_stream_decoder.hpp"

#include <optional>
#include <vector>

#include "app/platform/direct_stream/ffmpeg_library.hpp"
#include "app/platform/direct_stream/internal/annex_b_scanner.hpp"
#include "base/serial_queue.hpp"

extern "C" {
#include <libavutil/error.h>
}

namespace quarnel::platform::direct_stream {
namespace {

constexpr int persistentFailureThreshold = 30;
constexpr std::uint8_t startCode[] = {0, 0, 0, 1};

using Bytes = std::vector<std::uint8_t>;

}  // namespace

/// Everything the decoder's queue touches. Only blocks on the queue read or write it.
struct H264StreamDecoder::State {
  FrameHandler onFrame;
  FailureHandler onFailure;
  internal::AnnexBScanner scanner;
  std::optional<Bytes> sps;
  std::optional<Bytes> pps;
  // The parameter sets the session was built from stand where the format description stood.
  bool hasFormatDescription = false;
  // Loaded with the first session; everything below was made through it.
  const FfmpegLibrary* lib = nullptr;
  AVCodecContext* session = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  std::vector<Bytes> pendingSliceNALs;
  int consecutiveDecodeFailures = 0;
  std::optional<std::string> pendingOutputFailure;
  bool failed = false;
  bool invalidated = false;

  ~State() {
    invalidateSession();
    if (!lib) return;
    lib->av_packet_free(&packet);
    lib->av_frame_free(&frame);
    lib->sws_freeContext(scaler);
  }

  void invalidateSession() {
    if (lib) lib->avcodec_free_context(&session);
    hasFormatDescription = false;
  }

  void ingest(const Bytes& bytes) {
    if (invalidated || failed) return;
    scanner.append(bytes);
    while (auto nal = scanner.nextNALUnit()) {
      handleNALUnit(std::move(*nal));
      if (invalidated || failed) return;
    }
    scanner.discardIfOversized();
  }

  void handleNALUnit(Bytes nal) {
    switch (nal[0] & 0x1F) {
      case 1:
      case 5:
        if (startsNewPicture(nal)) flushPendingSlices();
        pendingSliceNALs.push_back(std::move(nal));
        return;
      case 7:
        replaceParameterSet(sps, std::move(nal));
        return;
      case 8:
        replaceParameterSet(pps, std::move(nal));
        return;
      default:
        return;  // SEI, access unit delimiters and the rest carry nothing the picture needs
    }
  }

  void replaceParameterSet(std::optional<Bytes>& stored, Bytes nal) {
    if (stored && *stored == nal) return;
    // The pending picture belongs to the old parameter sets.
    flushPendingSlices();
    stored = std::move(nal);
    makeSession();
  }

  // `first_mb_in_slice` is the first Exp-Golomb field of the slice header; it is 0 exactly
  // when the top bit of the byte after the NAL header is set.
  static bool startsNewPicture(const Bytes& nal) { return nal.size() < 2 || (nal[1] & 0x80) != 0; }

  void flushPendingSlices() {
    if (pendingSliceNALs.empty()) return;
    auto units = std::move(pendingSliceNALs);
    pendingSliceNALs.clear();
    decodeAccessUnit(units);
  }

  void makeSession() {
    if (!sps || !pps) return;
    invalidateSession();
    if (!lib && !(lib = loadFfmpeg())) {
      fail("CMVideoFormatDescription creation failed (the video libraries could not be loaded)");
      return;
    }
    // The format description: both parameter sets, SPS first, as the codec's extra data.
    Bytes description;
    for (const Bytes* set : {&*sps, &*pps}) {
      description.insert(description.end(), std::begin(startCode), std::end(startCode));
      description.insert(description.end(), set->begin(), set->end());
    }
    const AVCodec* codec = lib->avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = codec ? lib->avcodec_alloc_context3(codec) : nullptr;
    auto* extradata = static_cast<std::uint8_t*>(
        lib->av_mallocz(description.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context || !extradata) {
      lib->av_free(extradata);
      lib->avcodec_free_context(&context);
      fail("CMVideoFormatDescription creation failed (" + std::to_string(AVERROR(ENOMEM)) + ")");
      return;
    }
    std::copy(description.begin(), description.end(), extradata);
    context->extradata = extradata;
    context->extradata_size = static_cast<int>(description.size());
    hasFormatDescription = true;
    // One frame out per access unit, in decode order, on this queue; errors are reported
    // instead of concealed so that a broken stream counts as failing.
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->thread_count = 1;
    context->err_recognition |= AV_EF_EXPLODE;
    const int status = lib->avcodec_open2(context, codec, nullptr);
    if (status != 0) {
      lib->avcodec_free_context(&context);
      fail("VTDecompressionSession creation failed (" + std::to_string(status) + ")");
      return;
    }
    session = context;
  }

  void decodeAccessUnit(const std::vector<Bytes>& nals) {
    if (!session || !hasFormatDescription) return;
    if (!packet) packet = lib->av_packet_alloc();
    if (!frame) frame = lib->av_frame_alloc();
    std::size_t size = 0;
    for (const auto& nal : nals) size += sizeof startCode + nal.size();
    if (!packet || !frame || lib->av_new_packet(packet, static_cast<int>(size)) != 0) return;
    std::uint8_t* out = packet->data;
    for (const auto& nal : nals) {
      out = std::copy(std::begin(startCode), std::end(startCode), out);
      out = std::copy(nal.begin(), nal.end(), out);
    }
    const int submitStatus = lib->avcodec_send_packet(session, packet);
    lib->av_packet_unref(packet);
    if (submitStatus == 0) receiveDecodedFrame();
    auto outputFailure = std::move(pendingOutputFailure);
    pendingOutputFailure.reset();
    std::optional<std::string> detail;
    if (submitStatus != 0) {
      detail = "submit status " + std::to_string(submitStatus);
    } else {
      detail = std::move(outputFailure);
    }
    if (!detail) return;
    consecutiveDecodeFailures += 1;
    if (consecutiveDecodeFailures >= persistentFailureThreshold) {
      fail("H264 decode failing persistently (" + *detail + ")");
    }
  }

  void receiveDecodedFrame() {
    const int status = lib->avcodec_receive_frame(session, frame);
    if (status == AVERROR(EAGAIN)) {
      // The unit was taken but gave no picture.
      pendingOutputFailure = "frame dropped by VT (status " + std::to_string(status) + ")";
      return;
    }
    if (status != 0) {
      pendingOutputFailure = "output status " + std::to_string(status);
      return;
    }
    auto converted = convert();
    lib->av_frame_unref(frame);
    if (!converted) {
      pendingOutputFailure = "output status " + std::to_string(AVERROR(EINVAL));
      return;
    }
    consecutiveDecodeFailures = 0;
    if (!invalidated) onFrame(std::move(converted));
  }

  PixelBufferRef convert() {
    if (frame->width < 1 || frame->height < 1) return nullptr;
    scaler = lib->sws_getCachedContext(scaler, frame->width, frame->height,
                                  static_cast<AVPixelFormat>(frame->format), frame->width,
                                  frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                  nullptr);
    if (!scaler) return nullptr;
    auto buffer = std::make_shared<PixelBuffer>();
    buffer->width = frame->width;
    buffer->height = frame->height;
    // libswscale's vector code writes whole blocks and may run past the last pixel: the
    // allocation gets a spare row beyond the frame's bytes.
    const std::size_t size = buffer->bytesPerRow() * static_cast<std::size_t>(frame->height);
    buffer->bgra.reserve(size + buffer->bytesPerRow() + 64);
    buffer->bgra.resize(size);
    std::uint8_t* planes[4] = {buffer->bgra.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(buffer->bytesPerRow()), 0, 0, 0};
    const int rows =
        lib->sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    if (rows != frame->height) return nullptr;
    return buffer;
  }

  void fail(const std::string& text) {
    if (failed || invalidated) return;
    failed = true;
    invalidateSession();
    onFailure(text);
  }

  void invalidate() {
    invalidated = true;
    invalidateSession();
    scanner.clear();
    pendingSliceNALs.clear();
  }
};

H264StreamDecoder::H264StreamDecoder(FrameHandler onFrame, FailureHandler onFailure)
    : state_(std::make_shared<State>()),
      queue_(std::make_unique<base::SerialQueue>("app.quarnel.directstream.h264-decode")) {
  state_->onFrame = std::move(onFrame);
  state_->onFailure = std::move(onFailure);
}

H264StreamDecoder::~H264StreamDecoder() = default;

void H264StreamDecoder::feed(std::span<const std::uint8_t> bytes) {
  queue_->post([weak = std::weak_ptr(state_), copy = Bytes(bytes.begin(), bytes.end())] {
    if (auto state = weak.lock()) state->ingest(copy);
  });
}

void H264StreamDecoder::invalidate() {
  queue_->post([weak = std::weak_ptr(state_)] {
    if (auto state = weak.lock()) state->invalidate();
  });
}

void H264StreamDecoder::waitUntilIdle() { queue_->waitUntilIdle(); }

}  // namespace quarnel::platform::direct_stream
