/*
 * Builds the start and stop requests of the video stream call and picks the frame bytes or text
 * out of its responses. The upper half handles bare varints and tagged fields; the lower half
 * knows the field numbers and is built on it. Responses are parsed in two passes: the outer fields
 * first, then the bytes of outer field 2 as a message of its own. Damaged input shortens the
 * result instead of raising an error.
 */
#include "app/platform/direct_stream/idb_video_stream_wire.hpp"

#include <bit>
#include <cassert>
#include <cmath>
#include <string_view>

#include "base/utf8.hpp"

namespace quarnel::platform::direct_stream {
namespace ProtoWire {
namespace {

// Reads a varint at `position`; none when the bytes end inside it or it runs past ten bytes
// (a tenth byte of 128 or more).
std::optional<std::uint64_t> readVarint(std::span<const std::uint8_t> bytes, std::size_t& position) {
  std::uint64_t value = 0;
  for (int index = 0; index < 10; ++index) {
    if (position >= bytes.size()) return std::nullopt;
    const std::uint8_t byte = bytes[position++];
    // Seven bits a byte, lowest group first: AC 02 gives 0x2C + (2 << 7) = 44 + 256 = 300.
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * index);
    if (byte < 0x80) return value;
  }
  return std::nullopt;
}

}  // namespace

void writeVarint(std::uint64_t value, ByteString& into) {
  while (value >= 128) {
    into.push_back(static_cast<std::uint8_t>((value % 128) + 128));
    value >>= 7;
  }
  into.push_back(static_cast<std::uint8_t>(value));
}

void writeLengthDelimited(std::uint64_t number, std::span<const std::uint8_t> bytes, ByteString& into) {
  assert(number < (std::uint64_t{1} << 60) && "field number too large for a tag");
  // The low three bits of a tag hold the wire type: field 1 becomes (1 << 3) | 2 = 0x0A, field 2
  // becomes 0x12.
  writeVarint((number << 3) | 2, into);
  writeVarint(bytes.size(), into);
  into.insert(into.end(), bytes.begin(), bytes.end());
}

std::vector<Field> parseFields(std::span<const std::uint8_t> bytes) {
  std::vector<Field> fields;
  std::size_t position = 0;
  auto take = [&](std::size_t count) {
    ByteString value(bytes.begin() + static_cast<std::ptrdiff_t>(position),
                     bytes.begin() + static_cast<std::ptrdiff_t>(position + count));
    position += count;
    return value;
  };
  while (position < bytes.size()) {
    const auto tag = readVarint(bytes, position);
    if (!tag) break;
    Field field;
    field.number = static_cast<std::int64_t>(*tag >> 3);
    // Measured after the tag, for the fixed-width cases. Case 2 measures again, because reading
    // the length moves the position.
    const std::size_t remaining = [&] { return bytes.size() - position; }();
    switch (*tag % 8) {
      case 0: {
        const auto value = readVarint(bytes, position);
        if (!value) return fields;
        field.varint = *value;
        break;
      }
      case 1:
        if (remaining < 8) return fields;
        field.bytes = take(8);
        break;
      case 2: {
        const auto length = readVarint(bytes, position);
        // Compared with what is left before the length is narrowed or added to the position, so a
        // huge length can neither wrap around nor read past the end.
        if (!length || *length > bytes.size() - position) return fields;
        field.bytes = take(static_cast<std::size_t>(*length));
        break;
      }
      case 5:
        if (remaining < 4) return fields;
        field.bytes = take(4);
        break;
      default:
        return fields;  // groups and the unused wire types
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

}  // namespace ProtoWire

namespace IdbVideoStreamWire {
namespace {

void writeDouble(std::uint8_t tag, double value, ByteString& into) {
  into.push_back(tag);
  const auto bits = std::bit_cast<std::uint64_t>(value);
  // Lowest byte first, whatever the host's byte order: 1.0 is 0x3FF0000000000000 and goes out as
  // six zero bytes, F0, 3F.
  for (int i = 0; i < 8; ++i) into.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

using base::isValidUtf8;

}  // namespace

std::optional<Format> formatFromRawValue(std::int64_t rawValue) {
  if (rawValue < 0 || rawValue > 3) return std::nullopt;
  return static_cast<Format>(rawValue);
}

ByteString encodeStart(std::uint64_t fps, Format format, double doubleField4, double doubleField6) {
  ByteString start;
  // Tag of field 2 as a varint; fps is written even when it is 0, while a format of 0 is left out
  // below.
  start.push_back(0x10);
  ProtoWire::writeVarint(fps, start);
  if (const auto raw = static_cast<std::uint64_t>(format); raw != 0) {
    start.push_back(0x18);
    ProtoWire::writeVarint(raw, start);
  }
  // A value that is not a number is not greater than 0.
  if (doubleField4 > 0) writeDouble(0x21, doubleField4, start);
  if (doubleField6 > 0) writeDouble(0x31, doubleField6, start);
  ByteString request;
  ProtoWire::writeLengthDelimited(1, start, request);
  return request;
}

// Field 2 with a length of zero: an empty message whose presence alone is the request.
ByteString encodeStop() { return {0x12, 0x00}; }

Extracted extractFrameBytes(std::span<const std::uint8_t> response) {
  Extracted extracted;
  for (const auto& field : ProtoWire::parseFields(response)) {
    if (!field.bytes) continue;
    if (field.number == 2) {
      for (auto& inner : ProtoWire::parseFields(*field.bytes)) {
        // The last inner field 2 wins. One sent as a varint carries no bytes, so it clears a frame
        // found earlier.
        if (inner.number == 2) extracted.frameBytes = std::move(inner.bytes);
      }
    } else if (field.number == 1) {
      std::string text(field.bytes->begin(), field.bytes->end());
      if (isValidUtf8(text)) {
        extracted.text = std::move(text);
      } else {
        // Text that is not UTF-8 also drops valid text from an earlier field 1.
        extracted.text.reset();
      }
    }
  }
  return extracted;
}

}  // namespace IdbVideoStreamWire
}  // namespace quarnel::platform::direct_stream
