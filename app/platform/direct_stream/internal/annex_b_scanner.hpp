#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarnel::platform::direct_stream::internal {

/// Cuts an H.264 Annex-B byte stream, arriving in arbitrary chunks, into NAL units. A unit is
/// complete only once the next start code has arrived, so the newest unit of the stream waits
/// in the buffer. Each byte is scanned about once: the scan position is remembered between
/// chunks and only the last three bytes are scanned again (a start code may straddle chunks).
class AnnexBScanner {
 public:
  struct StartCode {
    std::size_t index;
    std::size_t length;  // 3 or 4
  };

  /// More than this many buffered bytes without a complete unit are discarded.
  static constexpr std::size_t maximumBufferedBytes = 4'000'000;

  /// Appends bytes; discards the whole buffer afterwards when it exceeds the limit — callers
  /// take the complete units out first through `nextNALUnit`.
  void append(std::span<const std::uint8_t> bytes);
  std::optional<std::vector<std::uint8_t>> nextNALUnit();
  /// Drops the buffer when it holds more than `maximumBufferedBytes`; parsing restarts at the
  /// next start code.
  void discardIfOversized();
  void clear();

  std::size_t bufferedByteCount() const { return buffer_.size(); }

 private:
  std::optional<StartCode> findStartCode(std::ptrdiff_t from) const;

  std::vector<std::uint8_t> buffer_;
  std::optional<std::size_t> payloadStart_;
  std::size_t scannedDistance_ = 0;
};

}  // namespace quarnel::platform::direct_stream::internal
