#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "app/platform/direct_stream/pixel_buffer.hpp"

namespace quarnel::base {
class SerialQueue;
}

namespace quarnel::platform::direct_stream {

/// Counts the payloads a transport received, for the capture service's health reports. The
/// transport's thread increments it; the main thread reads it.
class TransportPayloadCounter {
 public:
  void increment() {
    std::lock_guard lock(lock_);
    ++count_;
  }
  std::int64_t count() const {
    std::lock_guard lock(lock_);
    return count_;
  }

 private:
  mutable std::mutex lock_;
  std::int64_t count_ = 0;
};

/// Decodes a raw H.264 Annex-B stream, fed in arbitrary chunks, into BGRA frames.
///
/// All parsing and decoding runs on the decoder's own serial queue (label ending in
/// ".directstream.h264-decode"). An access unit is closed when the first slice of the next
/// picture arrives or a parameter set changes, and is decoded as one packet; frames leave in
/// decode order. `onFrame` and `onFailure` are called on that queue — owners hop to their own
/// thread. At most one failure is reported ("H264 decode failing persistently (…)" after 30
/// failed decodes in a row, or a rejected parameter set); the decoder then ignores all input
/// and a new stream needs a new decoder.
class H264StreamDecoder {
 public:
  using FrameHandler = std::function<void(PixelBufferRef)>;
  using FailureHandler = std::function<void(const std::string&)>;

  H264StreamDecoder(FrameHandler onFrame, FailureHandler onFailure);
  ~H264StreamDecoder();
  H264StreamDecoder(const H264StreamDecoder&) = delete;
  H264StreamDecoder& operator=(const H264StreamDecoder&) = delete;

  /// Copies the bytes and schedules their parsing; returns at once. Any thread.
  void feed(std::span<const std::uint8_t> bytes);
  /// Shuts the decoder down: after the scheduled block has run no frame and no failure is
  /// delivered.
  void invalidate();
  /// Blocks until every byte fed before the call has been parsed and decoded (for owners that
  /// must know the stream so far is through, such as the benchmark and tests).
  void waitUntilIdle();

  struct State;

 private:
  std::shared_ptr<State> state_;
  // Declared after the state so that it is destroyed first: its thread is joined while the
  // state still exists.
  std::unique_ptr<base::SerialQueue> queue_;
};

}  // namespace quarnel::platform::direct_stream
