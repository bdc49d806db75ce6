#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "app/platform/direct_stream/pixel_buffer.hpp"
#include "base/error.hpp"

namespace quarnel::platform::direct_stream {

/// The one error a frame source's start fails with besides launch errors and cancellation.
/// Its description is "direct stream transport unavailable: " and the carried text.
class DirectStreamError : public Error {
 public:
  static DirectStreamError transportUnavailable(const std::string& text) {
    return DirectStreamError(text);
  }
  const std::string& carriedText() const { return text_; }

 private:
  explicit DirectStreamError(const std::string& text)
      : Error("direct stream transport unavailable: " + text), text_(text) {}
  std::string text_;
};

/// One live video transport from one device: it starts a helper, receives the screen as an
/// H.264 stream, decodes it and hands every frame to its owner.
///
/// Calling contract: the owner makes a new source for every binding and starts it once, on the
/// main executor. `completion` runs there once: with no error when the transport is up (or
/// when `stop` was called while starting), else with the failure. Frames and the one
/// transport failure reach `onFrame` and `onFailure` on the main executor; a failure first
/// stops the source, and nothing is reported once the source is stopped. `stop` may be called
/// any number of times and never calls `onFailure`.
class DeviceFrameSource {
 public:
  using FrameHandler = std::function<void(PixelBufferRef)>;
  using FailureHandler = std::function<void(const std::string&)>;
  using StartCompletion = std::function<void(std::exception_ptr error)>;

  virtual ~DeviceFrameSource() = default;

  virtual void start(FrameHandler onFrame, FailureHandler onFailure, StartCompletion completion) = 0;
  virtual void stop() = 0;
  /// Transport payloads that carried video bytes since the source was made.
  virtual std::int64_t receivedPayloadCount() const = 0;
  /// True for a source whose video arrives at a constant rate (the simulator's).
  virtual bool isSimulatorSource() const = 0;
  /// One line about the helper process, for diagnostics.
  virtual std::string transportStatusDescription() const = 0;
};

using DeviceFrameSourceRef = std::shared_ptr<DeviceFrameSource>;

}  // namespace quarnel::platform::direct_stream
