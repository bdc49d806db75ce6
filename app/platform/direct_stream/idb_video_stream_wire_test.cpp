/*
 * Pins the wire encoding to exact bytes and checks how the parser treats damaged input. Varints
 * are written and read back, requests are compared byte for byte, and hand-built responses go
 * through the same extraction that real ones would.
 */
#include "app/platform/direct_stream/idb_video_stream_wire.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnel::platform::direct_stream {
namespace {

using IdbVideoStreamWire::Format;

TEST(ProtoWireTest, WritesVarints) {
  const std::vector<std::pair<std::uint64_t, ByteString>> cases = {
      {0, {0x00}}, {25, {0x19}}, {127, {0x7F}}, {300, {0xAC, 0x02}},
      {UINT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}}};
  for (const auto& [value, expected] : cases) {
    ByteString out;
    ProtoWire::writeVarint(value, out);
    EXPECT_EQ(out, expected) << value;
    // 0x08 is the tag of field 1 as a varint, which turns the bare number into a message
    // parseFields can read back.
    ByteString field = {0x08};
    field.insert(field.end(), out.begin(), out.end());
    const auto fields = ProtoWire::parseFields(field);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].varint, value);
  }
}

TEST(IdbVideoStreamWireTest, EncodesTheStartAndStopRequests) {
  // The inner length 0x0b is 11: two bytes for fps and nine for the tagged double. 10000000.0 is
  // 0x416312D000000000, stored lowest byte first. Format 0 and the zero field 4 leave no bytes.
  EXPECT_EQ(IdbVideoStreamWire::encodeStart(25, Format::h264, 0.0, 10000000.0),
            (ByteString{0x0a, 0x0b, 0x10, 0x19, 0x31, 0x00, 0x00, 0x00, 0x00, 0xd0, 0x12, 0x63,
                        0x41}));
  // NaN and -1.0 both fail the "greater than 0" test, so four bytes remain: fps 0, still written,
  // and format 2.
  EXPECT_EQ(IdbVideoStreamWire::encodeStart(0, Format::mjpeg, std::nan(""), -1.0),
            (ByteString{0x0a, 0x04, 0x10, 0x00, 0x18, 0x02}));
  const auto withField4 = IdbVideoStreamWire::encodeStart(25, Format::h264, 1.0, 0.0);
  EXPECT_EQ(withField4, (ByteString{0x0a, 0x0b, 0x10, 0x19, 0x21, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}));
  EXPECT_EQ(IdbVideoStreamWire::encodeStop(), (ByteString{0x12, 0x00}));
}

TEST(IdbVideoStreamWireTest, ReadsFormatsFromRawValues) {
  EXPECT_EQ(IdbVideoStreamWire::formatFromRawValue(1), Format::rbga);
  EXPECT_EQ(IdbVideoStreamWire::formatFromRawValue(3), Format::minicap);
  // 4 and -1 lie just outside the accepted range of 0 to 3.
  EXPECT_FALSE(IdbVideoStreamWire::formatFromRawValue(4));
  EXPECT_FALSE(IdbVideoStreamWire::formatFromRawValue(-1));
}

TEST(IdbVideoStreamWireTest, ExtractsFrameBytesAndTextFromResponses) {
  const ByteString logLine = {'c', 'o', 'm', 'p', 'a', 'n', 'i', 'o', 'n'};
  ByteString textOnly = {0x0a, static_cast<std::uint8_t>(logLine.size())};
  textOnly.insert(textOnly.end(), logLine.begin(), logLine.end());
  struct Case {
    const char* name;
    ByteString response;
    std::optional<ByteString> frame;
    std::optional<std::string> text;
  };
  // In these bytes 0x12 opens field 2 and 0x0a field 1, both length-delimited. The truncated case
  // announces 9 bytes with 4 left. 0x0b is field 1 with the group wire type, so the good frame
  // behind it is not reached. 0x1d and 0x19 are field 3 in four and eight bytes, which the
  // extraction passes over to reach the frame.
  const std::vector<Case> cases = {
      {"frame bytes", {0x12, 0x07, 0x12, 0x05, 0x00, 0x00, 0x00, 0x01, 0x67},
       ByteString{0x00, 0x00, 0x00, 0x01, 0x67}, std::nullopt},
      {"second inner field 2 wins", {0x12, 0x06, 0x12, 0x01, 0xAA, 0x12, 0x01, 0xBB},
       ByteString{0xBB}, std::nullopt},
      {"text only", textOnly, std::nullopt, "companion"},
      {"invalid UTF-8 text", {0x0a, 0x01, 0xFF}, std::nullopt, std::nullopt},
      {"truncated outer length", {0x12, 0x09, 0x12, 0x05, 0x00, 0x00}, std::nullopt, std::nullopt},
      {"group wire type ends parsing", {0x0b, 0x12, 0x03, 0x12, 0x01, 0xAA}, std::nullopt,
       std::nullopt},
      {"ten-byte malformed varint",
       {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x12, 0x03, 0x12, 0x01, 0xAA},
       std::nullopt, std::nullopt},
      {"varint field 2 inside clears the frame", {0x12, 0x03, 0x12, 0x01, 0xAA, 0x12, 0x02, 0x10, 0x05},
       std::nullopt, std::nullopt},
      {"fixed-width fields are skipped",
       {0x1d, 1, 2, 3, 4, 0x19, 1, 2, 3, 4, 5, 6, 7, 8, 0x12, 0x03, 0x12, 0x01, 0xCC},
       ByteString{0xCC}, std::nullopt},
      {"embedded message without field 2 keeps the frame",
       {0x12, 0x03, 0x12, 0x01, 0xAA, 0x12, 0x02, 0x08, 0x01}, ByteString{0xAA}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto extracted = IdbVideoStreamWire::extractFrameBytes(c.response);
    EXPECT_EQ(extracted.frameBytes, c.frame) << c.name;
    EXPECT_EQ(extracted.text, c.text) << c.name;
  }
}

TEST(ProtoWireTest, ParsesEveryWireTypeAndStopsAtTruncation) {
  // Tags in order: 0x08 is field 1 as a varint, 0x11 field 2 in eight bytes, 0x1a field 3 with a
  // length, 0x25 field 4 in four bytes, and 0x28 field 5 as a varint that the end cuts off.
  const ByteString message = {0x08, 0xAC, 0x02, 0x11, 1, 2, 3, 4, 5, 6, 7, 8,
                              0x1a, 0x02, 'h', 'i', 0x25, 9, 8, 7, 6, 0x28};
  const auto fields = ProtoWire::parseFields(message);
  ASSERT_EQ(fields.size(), 4u);  // the trailing tag 0x28 has no value
  EXPECT_EQ(fields[0].number, 1);
  EXPECT_EQ(fields[0].varint, 300u);
  EXPECT_FALSE(fields[0].bytes);
  EXPECT_EQ(fields[1].bytes, (ByteString{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(fields[2].bytes, (ByteString{'h', 'i'}));
  EXPECT_EQ(fields[3].number, 4);
  EXPECT_EQ(fields[3].bytes, (ByteString{9, 8, 7, 6}));
}

}  // namespace
}  // namespace quarnel::platform::direct_stream
