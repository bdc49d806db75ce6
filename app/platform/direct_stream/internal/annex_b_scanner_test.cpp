/*
 * Checks that the units found do not depend on how the stream is cut into chunks, that an open
 * unit is held back, and that scanning recovers after an oversized buffer is dropped.
 */
#include "app/platform/direct_stream/internal/annex_b_scanner.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quarnel::platform::direct_stream::internal {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> scanInChunks(const Bytes& stream, const std::vector<std::size_t>& cuts) {
  AnnexBScanner scanner;
  std::vector<Bytes> units;
  std::size_t from = 0;
  // Takes every complete unit after each chunk, so the scanner has to carry a partial start code
  // or unit over to the next one.
  auto feed = [&](std::size_t to) {
    scanner.append(std::span(stream).subspan(from, to - from));
    while (auto unit = scanner.nextNALUnit()) units.push_back(*unit);
    from = to;
  };
  for (auto cut : cuts) feed(cut);
  feed(stream.size());
  return units;
}

// Garbage first, 3- and 4-byte start codes mixed, two start codes in a row, a run of extra
// zeros before a 4-byte start code, and a last unit that is never closed.
const Bytes mixedStream = {0xAB, 0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x00, 0x01, 0x68,
                           0xCE, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x65, 0x88, 0x00, 0x00,
                           0x00, 0x00, 0x01, 0x41, 0x9A, 0x00, 0x00, 0x01, 0x41, 0x77};
// 0xAB precedes the first start code and is dropped. 65 88 is followed by four zeros and 01: the
// last three zeros belong to the start code, the first stays in the unit. The closing 41 77 is
// missing because no start code follows it.
const std::vector<Bytes> mixedUnits = {
    {0x67, 0x42}, {0x68, 0xCE}, {0x65, 0x88, 0x00}, {0x41, 0x9A}};

TEST(AnnexBScannerTest, FindsTheSameUnitsForEverySplitOfTheStream) {
  EXPECT_EQ(scanInChunks(mixedStream, {}), mixedUnits);
  for (std::size_t first = 0; first <= mixedStream.size(); ++first) {
    // Equal cuts feed an empty chunk, which must change nothing.
    for (std::size_t second = first; second <= mixedStream.size(); ++second) {
      ASSERT_EQ(scanInChunks(mixedStream, {first, second}), mixedUnits)
          << "cut at " << first << " and " << second;
    }
  }
  std::vector<std::size_t> everyByte;
  for (std::size_t i = 1; i < mixedStream.size(); ++i) everyByte.push_back(i);
  EXPECT_EQ(scanInChunks(mixedStream, everyByte), mixedUnits);
}

TEST(AnnexBScannerTest, KeepsTheNewestUnitUntilTheNextStartCodeArrives) {
  AnnexBScanner scanner;
  const Bytes open = {0x00, 0x00, 0x01, 0x65, 0x11, 0x22};
  scanner.append(open);
  EXPECT_FALSE(scanner.nextNALUnit());
  // Two zeros may be payload or the head of a start code, so the unit stays open until the 01
  // arrives.
  const Bytes startCodeHead = {0x00, 0x00};
  scanner.append(startCodeHead);
  EXPECT_FALSE(scanner.nextNALUnit());
  const Bytes startCodeTail = {0x01};
  scanner.append(startCodeTail);
  EXPECT_EQ(scanner.nextNALUnit(), (Bytes{0x65, 0x11, 0x22}));
}

TEST(AnnexBScannerTest, DiscardsAnOversizedBufferAndRestartsAtTheNextStartCode) {
  AnnexBScanner scanner;
  const Bytes head = {0x00, 0x00, 0x01, 0x65};
  scanner.append(head);
  // With the four bytes of the head, this puts the buffer four bytes over the limit.
  const Bytes filler(AnnexBScanner::maximumBufferedBytes, 0x55);
  scanner.append(filler);
  EXPECT_FALSE(scanner.nextNALUnit());
  scanner.discardIfOversized();
  EXPECT_EQ(scanner.bufferedByteCount(), 0u);
  // 0x44 comes before any start code after the reset and is skipped as garbage.
  const Bytes next = {0x44, 0x00, 0x00, 0x01, 0x67, 0x01, 0x00, 0x00, 0x01};
  scanner.append(next);
  EXPECT_EQ(scanner.nextNALUnit(), (Bytes{0x67, 0x01}));
}

}  // namespace
}  // namespace quarnel::platform::direct_stream::internal
