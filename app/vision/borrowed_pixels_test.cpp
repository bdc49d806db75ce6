/*
 * Checks how long borrowed pixels keep their owner alive: a weak_ptr watches the frame while Mats
 * over it are copied, cut, replaced and released, so its expiry marks the moment the last holder
 * lets go. The cases cover shared reading, an output that reallocates and missing pixels.
 */
#include "app/vision/borrowed_pixels.hpp"

#include <gtest/gtest.h>

#include <vector>

#include <opencv2/imgproc.hpp>

namespace quarnel::vision {
namespace {

struct Frame {
  std::vector<std::uint8_t> bgra = std::vector<std::uint8_t>(6 * 4 * 4, 7);
};

TEST(BorrowedPixels, ReadsTheOwnersBufferAndKeepsItUntilTheLastMatLetsItGo) {
  auto frame = std::make_shared<Frame>();
  const std::weak_ptr<Frame> watch = frame;
  cv::Mat region;
  {
    cv::Mat pixels = borrowedPixels(frame->bgra.data(), 6, 4, 6 * 4, frame);
    // The Mat now holds the last strong reference, so an early release would show as an expired
    // watch.
    frame.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(pixels.data, watch.lock()->bgra.data());
    EXPECT_EQ(pixels.size(), cv::Size(6, 4));
    EXPECT_EQ(pixels.type(), CV_8UC4);
    const cv::Mat copy = pixels;  // NOLINT(performance-unnecessary-copy-initialization): a second holder
    region = copy(cv::Rect(1, 1, 2, 2));
  }
  EXPECT_FALSE(watch.expired());  // the region still reads the frame
  // Pixel (0, 0) of the region is pixel (1, 1) of the frame.
  EXPECT_EQ(region.at<cv::Vec4b>(0, 0), cv::Vec4b(7, 7, 7, 7));
  region.release();
  EXPECT_TRUE(watch.expired());
}

TEST(BorrowedPixels, AMatMadeAgainAllocatesItsOwnAndLetsTheOwnerGo) {
  auto frame = std::make_shared<Frame>();
  const std::weak_ptr<Frame> watch = frame;
  cv::Mat pixels = borrowedPixels(frame->bgra.data(), 6, 4, 6 * 4, std::move(frame));
  // An OpenCV output of another size replaces the borrowed pixels with a buffer of its own.
  cv::Mat out = pixels;
  // Gray has one channel instead of four, so out gives up its share here and pixels is the last
  // holder.
  cv::cvtColor(pixels, out, cv::COLOR_BGRA2GRAY);
  pixels.release();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(out.at<std::uint8_t>(3, 5), 7);
}

TEST(BorrowedPixels, NoPixelsGiveAnEmptyMat) {
  auto frame = std::make_shared<Frame>();
  EXPECT_TRUE(borrowedPixels(nullptr, 6, 4, 24, frame).empty());
  EXPECT_TRUE(borrowedPixels(frame->bgra.data(), 0, 4, 24, frame).empty());
}

}  // namespace
}  // namespace quarnel::vision
