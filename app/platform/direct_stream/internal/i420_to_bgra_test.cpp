#include "app/platform/direct_stream/internal/i420_to_bgra.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace quarnel::platform::direct_stream::internal {
namespace {

// Even-sized pictures go through OpenCV's vector code, odd-sized ones through the loop of our
// own: both give the same pixels, so a stream cropped to an odd size looks as an even one does.
TEST(I420ToBgraTest, OddAndEvenSizedPicturesConvertAlike) {
  constexpr int width = 34, height = 18, stride = 40, chromaStride = 24;
  std::mt19937 random(5);
  std::vector<std::uint8_t> y(stride * height), u(chromaStride * height / 2), v(chromaStride * height / 2);
  for (auto* plane : {&y, &u, &v}) {
    for (auto& sample : *plane) sample = static_cast<std::uint8_t>(random());
  }
  std::vector<std::uint8_t> scratch;
  std::vector<std::uint8_t> even(width * height * 4);
  convertI420ToBgra({y.data(), u.data(), v.data(), stride, chromaStride, width, height}, even.data(), scratch);
  std::vector<std::uint8_t> odd((width - 1) * (height - 1) * 4);
  convertI420ToBgra({y.data(), u.data(), v.data(), stride, chromaStride, width - 1, height - 1}, odd.data(), scratch);
  for (int row = 0; row < height - 1; ++row) {
    for (int column = 0; column < (width - 1) * 4; ++column) {
      const int a = even[static_cast<std::size_t>(row * width * 4 + column)];
      const int b = odd[static_cast<std::size_t>(row * (width - 1) * 4 + column)];
      ASSERT_LE(std::abs(a - b), 1) << "row " << row << " byte " << column;
    }
  }
  // Black and white at the ends of the limited range, full-range in the output.
  y.assign(y.size(), 16);
  u.assign(u.size(), 128);
  v.assign(v.size(), 128);
  for (auto size : {width, width - 1}) {
    std::vector<std::uint8_t> out(size * height * 4);
    convertI420ToBgra({y.data(), u.data(), v.data(), stride, chromaStride, size, height}, out.data(), scratch);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 255);
  }
  y.assign(y.size(), 235);
  for (auto size : {width, width - 1}) {
    std::vector<std::uint8_t> out(size * height * 4);
    convertI420ToBgra({y.data(), u.data(), v.data(), stride, chromaStride, size, height}, out.data(), scratch);
    EXPECT_EQ(out[1], 255);
  }
}

}  // namespace
}  // namespace quarnel::platform::direct_stream::internal
