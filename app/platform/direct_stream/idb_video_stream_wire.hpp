#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarnel::platform::direct_stream {

using ByteString = std::vector<std::uint8_t>;

/// A minimal reader and writer of the protocol-buffer wire encoding, enough for the idb
/// companion's video stream messages.
namespace ProtoWire {

struct Field {
  std::int64_t number = 0;
  std::optional<std::uint64_t> varint;  // wire type 0
  std::optional<ByteString> bytes;      // wire types 1, 2 and 5, undecoded
};

void writeVarint(std::uint64_t value, ByteString& into);
/// Appends field `number` with wire type 2. `number` must be below 2^60.
void writeLengthDelimited(std::uint64_t number, std::span<const std::uint8_t> bytes, ByteString& into);
/// The fields in the order met. Never fails: malformed or truncated input, and the group wire
/// types, end parsing, and the fields completed before are returned.
std::vector<Field> parseFields(std::span<const std::uint8_t> bytes);

}  // namespace ProtoWire

/// The two requests of the idb companion's video stream call, written byte by byte, and the
/// H.264 bytes taken out of its responses.
namespace IdbVideoStreamWire {

enum class Format : std::uint8_t { h264 = 0, rbga = 1, mjpeg = 2, minicap = 3 };

std::optional<Format> formatFromRawValue(std::int64_t rawValue);

ByteString encodeStart(std::uint64_t fps, Format format, double doubleField4, double doubleField6);
ByteString encodeStop();

struct Extracted {
  std::optional<ByteString> frameBytes;
  std::optional<std::string> text;
};
Extracted extractFrameBytes(std::span<const std::uint8_t> response);

}  // namespace IdbVideoStreamWire

}  // namespace quarnel::platform::direct_stream
