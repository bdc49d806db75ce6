#include "app/platform/direct_stream/h264_stream_decoder.hpp"

#include <optional>
#include <vector>

#include "app/platform/direct_stream/internal/annex_b_scanner.hpp"
#include "app/platform/direct_stream/internal/i420_to_bgra.hpp"
#include "app/platform/direct_stream/openh264_library.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::platform::direct_stream {
namespace {

constexpr int persistentFailureThreshold = 30;
// A stream holds at most 16 reference pictures, so the decoder never holds back more.
constexpr int maxHeldPictures = 16;
constexpr std::uint8_t startCode[] = {0, 0, 0, 1};

using Bytes = std::vector<std::uint8_t>;

void appendUnit(Bytes& out, const Bytes& nal) {
  out.insert(out.end(), std::begin(startCode), std::end(startCode));
  out.insert(out.end(), nal.begin(), nal.end());
}

}  // namespace

/// Everything the decoder's queue touches. Only blocks on the queue read or write it.
struct H264StreamDecoder::State {
  FrameHandler onFrame;
  FailureHandler onFailure;
  internal::AnnexBScanner scanner;
  std::optional<Bytes> sps;
  std::optional<Bytes> pps;
  // The decoder has taken the parameter sets the session was built from.
  bool hasFormatDescription = false;
  // Loaded with the first session.
  const OpenH264Library* lib = nullptr;
  ISVCDecoder* session = nullptr;
  // The access unit handed to the decoder and the planes gathered for the colour conversion,
  // kept to reuse their allocations.
  Bytes unit;
  Bytes planeScratch;
  std::vector<Bytes> pendingSliceNALs;
  int consecutiveDecodeFailures = 0;
  bool failed = false;
  bool invalidated = false;

  ~State() { invalidateSession(); }

  void invalidateSession() {
    if (session) {
      session->Uninitialize();
      lib->WelsDestroyDecoder(session);
      session = nullptr;
    }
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
    if (!lib && !(lib = loadOpenH264())) {
      fail("CMVideoFormatDescription creation failed (the video decoder library could not be loaded)");
      return;
    }
    ISVCDecoder* decoder = nullptr;
    const long created = lib->WelsCreateDecoder(&decoder);
    if (created != 0 || !decoder) {
      fail("VTDecompressionSession creation failed (" + std::to_string(created) + ")");
      return;
    }
    int quiet = WELS_LOG_QUIET;
    decoder->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);
    // Errors are reported instead of concealed, so that a broken stream counts as failing;
    // one thread, so that each access unit is decoded while its call runs on this queue.
    SDecodingParam parameters{};
    parameters.eEcActiveIdc = ERROR_CON_DISABLE;
    parameters.sVideoProperty.size = sizeof parameters.sVideoProperty;
    parameters.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    const long initialized = decoder->Initialize(&parameters);
    if (initialized != 0) {
      lib->WelsDestroyDecoder(decoder);
      fail("VTDecompressionSession creation failed (" + std::to_string(initialized) + ")");
      return;
    }
    session = decoder;
    // The format description: both parameter sets, SPS first, taken before any slice.
    Bytes description;
    appendUnit(description, *sps);
    appendUnit(description, *pps);
    unsigned char* planes[3] = {};
    SBufferInfo info{};
    const DECODING_STATE status =
        session->DecodeFrameNoDelay(description.data(), static_cast<int>(description.size()), planes, &info);
    if (status != dsErrorFree) {
      fail("CMVideoFormatDescription creation failed (" + std::to_string(static_cast<int>(status)) + ")");
      return;
    }
    hasFormatDescription = true;
  }

  void decodeAccessUnit(const std::vector<Bytes>& nals) {
    if (!session || !hasFormatDescription) return;
    unit.clear();
    for (const auto& nal : nals) appendUnit(unit, nal);
    // Decoded while the call runs: this unit's picture comes out of it or not at all.
    unsigned char* planes[3] = {};
    SBufferInfo info{};
    const DECODING_STATE status =
        session->DecodeFrameNoDelay(unit.data(), static_cast<int>(unit.size()), planes, &info);
    int delivered = 0;
    bool unconvertible = false;
    const auto deliver = [&](unsigned char* const* picture, const SBufferInfo& layout) {
      auto converted = convert(picture, layout.UsrData.sSystemBuffer);
      if (!converted) {
        unconvertible = true;
        return;
      }
      ++delivered;
      if (!invalidated) onFrame(std::move(converted));
    };
    if (info.iBufferStatus == 1) deliver(planes, info);
    // Above Baseline the decoder holds each picture back in case a later one comes first in
    // display order. Frames leave in decode order, and the newest picture must show without
    // waiting for the next one (a still screen sends no more): what it holds is taken at once.
    for (int held = 0; held < maxHeldPictures; ++held) {
      unsigned char* heldPlanes[3] = {};
      SBufferInfo heldInfo{};
      session->FlushFrame(heldPlanes, &heldInfo);
      if (heldInfo.iBufferStatus != 1) break;
      deliver(heldPlanes, heldInfo);
    }
    if (delivered > 0) {
      consecutiveDecodeFailures = 0;
      return;
    }
    std::string detail;
    if (unconvertible) {
      detail = "output status " + std::to_string(static_cast<int>(dsInvalidArgument));
    } else if (status != dsErrorFree) {
      detail = "submit status " + std::to_string(static_cast<int>(status));
    } else {
      // The unit was taken but gave no picture.
      detail = "frame dropped by VT (status " + std::to_string(static_cast<int>(status)) + ")";
    }
    consecutiveDecodeFailures += 1;
    if (consecutiveDecodeFailures >= persistentFailureThreshold) {
      fail("H264 decode failing persistently (" + detail + ")");
    }
  }

  PixelBufferRef convert(unsigned char* const planes[3], const SSysMEMBuffer& layout) {
    if (layout.iWidth < 1 || layout.iHeight < 1 || layout.iFormat != videoFormatI420 || !planes[0] ||
        !planes[1] || !planes[2]) {
      return nullptr;
    }
    auto buffer = std::make_shared<PixelBuffer>();
    buffer->width = layout.iWidth;
    buffer->height = layout.iHeight;
    buffer->bgra.resize(buffer->bytesPerRow() * static_cast<std::size_t>(layout.iHeight));
    internal::convertI420ToBgra({.y = planes[0],
                                 .u = planes[1],
                                 .v = planes[2],
                                 .yStride = layout.iStride[0],
                                 .chromaStride = layout.iStride[1],
                                 .width = layout.iWidth,
                                 .height = layout.iHeight},
                                buffer->bgra.data(), planeScratch);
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
