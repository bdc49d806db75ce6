#include "app/platform/direct_stream/pipe_tail_buffer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace quarnel::platform::direct_stream {
namespace {

// Writes to the pipe as a child would, closes the write end, and waits until the reader has
// taken all of it.
void writeAndClose(PipeTailBuffer& buffer, const std::string& bytes) {
  ASSERT_EQ(::write(buffer.writeDescriptor(), bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  buffer.closeWriteEnd();
  buffer.awaitDrained(std::chrono::seconds(10));
  buffer.stopReading();
}

TEST(PipeTailBufferTest, KeepsTheNewestBytesUpToItsCapacity) {
  PipeTailBuffer buffer(4096);
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  writeAndClose(buffer, bytes);
  EXPECT_EQ(buffer.tail(100000), bytes.substr(5000 - 4096));
  EXPECT_EQ(buffer.tail(120), bytes.substr(5000 - 120));
}

TEST(PipeTailBufferTest, GivesAnEmptyTailForBrokenUtf8AndWhiteSpace) {
  PipeTailBuffer cut(4);
  writeAndClose(cut, "\xC3\xA9xyz");  // keeps "\xA9xyz": starts mid-sequence
  EXPECT_EQ(cut.tail(120), "");
  PipeTailBuffer blank(4096);
  writeAndClose(blank, " \n\t \n");
  EXPECT_EQ(blank.tail(120), "");
  EXPECT_EQ(helperStatusDescription("scrcpy-server=", true, 42, false, 1, &blank),
            "scrcpy-server=42(EXITED(1))");
}

TEST(PipeTailBufferTest, CountsCharactersNotBytesAndTrims) {
  PipeTailBuffer buffer(4096);
  writeAndClose(buffer, "  error: caf\xC3\xA9 e\xCC\x81 \xF0\x9F\x91\x8D\n");
  EXPECT_EQ(buffer.tail(5), "\xC3\xA9 e\xCC\x81 \xF0\x9F\x91\x8D");
  EXPECT_EQ(helperStatusDescription("companion=", true, 7, true, 0, &buffer),
            "companion=7(alive) stderr=\u2026error: caf\xC3\xA9 e\xCC\x81 \xF0\x9F\x91\x8D");
  EXPECT_EQ(helperStatusDescription("companion=", false, 0, false, 0, nullptr), "companion=none");
  // A "\r\n" line end and a flag are one character each, so neither is cut in two.
  PipeTailBuffer crlf(4096);
  writeAndClose(crlf, "exit 1\r\nabort \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\r\n");
  EXPECT_EQ(crlf.tail(9), "1\r\nabort \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
  EXPECT_EQ(crlf.tail(1), "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
}

}  // namespace
}  // namespace quarnel::platform::direct_stream
