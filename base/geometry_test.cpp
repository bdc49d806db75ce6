#include "base/geometry.hpp"

#include <gtest/gtest.h>

namespace quarnel::base {
namespace {

// Quarters are exact in binary, so the edges below meet exactly.
TEST(NormalizedRect, EdgesCountAsInsideAndAsMeeting) {
  NormalizedRect box{0.25, 0.25, 0.5, 0.5};
  EXPECT_TRUE(box.contains(box));
  EXPECT_FALSE(box.contains(NormalizedRect{0.125, 0.25, 0.5, 0.5}));

  NormalizedRect touching{0.75, 0.25, 0.25, 0.25};
  EXPECT_TRUE(box.intersects(touching));
  EXPECT_EQ(box.intersection(touching), (NormalizedRect{0.75, 0.25, 0, 0.25}));
  EXPECT_FALSE(box.intersection(NormalizedRect{0.875, 0.875, 0.125, 0.125}));

  EXPECT_EQ(box.united(touching), (NormalizedRect{0.25, 0.25, 0.75, 0.5}));
  EXPECT_EQ(NormalizedRect::fromBottomLeftOrigin(0.25, 0.5, 0.25, 0.25), (NormalizedRect{0.25, 0.25, 0.25, 0.25}));
}

TEST(NormalizedPoint, KeepsValuesOutsideTheScreenAndComparesFieldByField) {
  EXPECT_EQ((NormalizedPoint{-2, 1.5}), (NormalizedPoint{-2, 1.5}));
  EXPECT_NE((NormalizedPoint{0, 1}), (NormalizedPoint{1, 0}));
}

}  // namespace
}  // namespace quarnel::base
