/*
 * Splits buffered stream bytes at start codes and hands out the units between them. Bytes go in
 * through append, and nextNALUnit is then called until it returns nothing. Between calls the
 * buffer's front is either unsearched garbage or the start of the open unit, and payloadStart_
 * tells which.
 */
#include "app/platform/direct_stream/internal/annex_b_scanner.hpp"

#include <algorithm>

namespace quarnel::platform::direct_stream::internal {

void AnnexBScanner::append(std::span<const std::uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void AnnexBScanner::discardIfOversized() {
  // Complete units still in the buffer would go too, so they have to be taken out before this is
  // called.
  if (buffer_.size() > maximumBufferedBytes) clear();
}

void AnnexBScanner::clear() {
  buffer_.clear();
  payloadStart_.reset();
  scannedDistance_ = 0;
}

std::optional<AnnexBScanner::StartCode> AnnexBScanner::findStartCode(std::ptrdiff_t from) const {
  const auto count = static_cast<std::ptrdiff_t>(buffer_.size());
  const std::ptrdiff_t start = std::max<std::ptrdiff_t>(from, 0);
  if (count < 3 || start > count - 3) return std::nullopt;
  for (std::ptrdiff_t k = start; k <= count - 3; ++k) {
    if (buffer_[k] != 0 || buffer_[k + 1] != 0) continue;
    if (buffer_[k + 2] == 1) return StartCode{static_cast<std::size_t>(k), 3};
    // A longer run of zeros before 00 00 00 01 stays at the end of the previous unit.
    if (buffer_[k + 2] == 0 && k + 3 < count && buffer_[k + 3] == 1) {
      return StartCode{static_cast<std::size_t>(k), 4};
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> AnnexBScanner::nextNALUnit() {
  while (true) {
    const auto count = static_cast<std::ptrdiff_t>(buffer_.size());
    if (!payloadStart_) {
      const auto found = findStartCode(static_cast<std::ptrdiff_t>(scannedDistance_) - 3);
      if (!found) {
        // The last three bytes stay unscanned: they may be the 00 00 00 of a start code whose 01
        // is still to come.
        scannedDistance_ = static_cast<std::size_t>(std::max<std::ptrdiff_t>(count - 3, 0));
        return std::nullopt;
      }
      // Bytes before the first start code are leading garbage.
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(found->index));
      payloadStart_ = found->length;
      scannedDistance_ = found->length;
    }
    const auto payload = static_cast<std::ptrdiff_t>(*payloadStart_);
    // Searching from before the payload would find the unit's own opening start code again.
    const auto found = findStartCode(
        std::max<std::ptrdiff_t>(payload, static_cast<std::ptrdiff_t>(scannedDistance_) - 3));
    if (!found) {
      scannedDistance_ = static_cast<std::size_t>(
          std::max<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(buffer_.size()) - 3, payload));
      return std::nullopt;
    }
    std::vector<std::uint8_t> unit(buffer_.begin() + payload,
                                   buffer_.begin() + static_cast<std::ptrdiff_t>(found->index));
    buffer_.erase(buffer_.begin(),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(found->index + found->length));
    // The closing start code was erased with the unit and also opens the next one, whose payload
    // now begins at index 0.
    payloadStart_ = 0;
    scannedDistance_ = 0;
    if (!unit.empty()) return unit;
    // Two start codes in a row: look for the next unit.
  }
}

}  // namespace quarnel::platform::direct_stream::internal
