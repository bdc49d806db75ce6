/*
 * Checks by buffer addresses and pixel values when a lease reuses, separates or drops its images.
 * The tests share the process's one set, so inner scopes end one lease before the next begins.
 */
#include "app/vision/internal/screen_scratch.hpp"

#include <gtest/gtest.h>

#include "base/memory_policy.hpp"

namespace quarnel::vision::internal {
namespace {

cv::Mat& filled(cv::Mat& slot, int value) {
  slot.create(12, 20, CV_8UC1);
  slot.setTo(value);
  return slot;
}

TEST(ScreenScratch, KeepsItsBuffersForTheNextCallerOfTheSameSize) {
  const uchar* buffer = nullptr;
  {
    ScreenScratch scratch;
    ASSERT_TRUE(scratch.shared());
    // Only the address is kept: a copied header would raise the reference count, and the lease
    // would release the slot at its end.
    buffer = filled(scratch[1], 3).data;
  }
  ScreenScratch next;
  ASSERT_TRUE(next.shared());
  EXPECT_EQ(filled(next[1], 4).data, buffer);
}

TEST(ScreenScratch, ACallerWhileItIsLentWorksOnImagesOfItsOwn) {
  ScreenScratch first;
  filled(first[0], 5);
  ScreenScratch second;
  EXPECT_FALSE(second.shared());
  filled(second[0], 6);
  EXPECT_NE(second[0].data, first[0].data);
  EXPECT_EQ(cv::countNonZero(first[0] != 5), 0);
}

// A header copied out of a lease keeps its pixels: the next lease gets a buffer of its own.
TEST(ScreenScratch, PixelsKeptBeyondTheLeaseAreNeverWrittenAgain) {
  cv::Mat kept;
  {
    ScreenScratch scratch;
    kept = filled(scratch[2], 7);
  }
  ScreenScratch next;
  filled(next[2], 8);
  EXPECT_NE(next[2].data, kept.data);
  EXPECT_EQ(cv::countNonZero(kept != 7), 0);
}

TEST(ScreenScratch, LetsItsBuffersGoOnceIdle) {
  {
    ScreenScratch scratch;
    filled(scratch[3], 9);
  }
  // 15 of the 30 seconds have passed, so the set stays; the lease below then renews its last use.
  base::IdleMemory::dropIdle(base::IdleMemory::Clock::now() + kKeptWhileIdle / 2);
  {
    ScreenScratch scratch;
    EXPECT_FALSE(scratch[3].empty());  // used moments ago
  }
  // Taken after that lease ended, this time is at least the full 30 seconds past the last use.
  base::IdleMemory::dropIdle(base::IdleMemory::Clock::now() + kKeptWhileIdle);
  ScreenScratch later;
  EXPECT_TRUE(later[3].empty());
}

}  // namespace
}  // namespace quarnel::vision::internal
