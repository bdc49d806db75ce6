/*
 * Checks the touch markers at two levels: the pose functions are called directly with an age in
 * seconds, and the renderer runs on plain white frames whose pixels are then read back. Marker
 * ages are counted back from one fixed moment, which is also handed to the renderer as the current
 * time, so no result depends on the real clock.
 */
#include "app/capture/touch_indicators.hpp"

#include <gtest/gtest.h>

#include "app/capture/testing/capture_fixtures.hpp"

namespace quarnel::capture {
namespace {

using namespace std::chrono_literals;
using testing::solidFrame;

const base::Date kNow = *base::parseIso8601("2025-03-14T08:00:00Z");

// A marker that is ageSeconds old at kNow; the fractional seconds are cast to the date's own tick
// before the subtraction.
TouchIndicator aged(TouchIndicatorType type, base::NormalizedPoint at, double ageSeconds) {
  return {type, at, kNow - std::chrono::duration_cast<base::Date::duration>(std::chrono::duration<double>(ageSeconds))};
}

TEST(TouchIndicators, TapPressesSettlesAndRipples) {
  EXPECT_FALSE(tapMarkerPose(0).discDrawn);  // the spring starts at 0
  EXPECT_NEAR(tapMarkerPose(0.3).scale, 1.15, 1e-9);
  for (double t : {0.5, 0.55, 0.5999}) EXPECT_NEAR(tapMarkerPose(t).scale, 1.0, 1e-3) << t;
  const auto rippling = tapMarkerPose(0.58);
  EXPECT_TRUE(rippling.discDrawn);
  EXPECT_GT(rippling.rippleAlpha, 0.01);
  EXPECT_FALSE(tapMarkerPose(1.0).discDrawn);  // finished, though alive until 1.2 s
}

TEST(TouchIndicators, DragTravelsToItsEndAndShowsTheArrowLate) {
  // At 0.1 s the disc still rests at the start point, so neither the travel nor the arrow has
  // begun.
  const auto early = dragMarkerPose(0.1, 10, 20, 110, 220);
  EXPECT_EQ(early.travel, 0);
  EXPECT_EQ(early.arrowStrength, 0);
  EXPECT_EQ(early.x, 10);
  const auto late = dragMarkerPose(0.87, 10, 20, 110, 220);
  EXPECT_DOUBLE_EQ(late.x, 110);
  EXPECT_DOUBLE_EQ(late.y, 220);
  EXPECT_DOUBLE_EQ(late.arrowStrength, 1);
}

TEST(TouchIndicators, ScrollMovesAgainstItsDirection) {
  // A scroll up moves the finger down the image: from (200, 400) to (200, 492).
  EXPECT_DOUBLE_EQ(scrollMarkerPose(0, ScrollIndicatorDirection::up, 200, 400).y, 400);
  // The finger covers 92 points on either axis: up takes y from 400 to 492, left takes x from 200
  // to 292.
  const auto done = scrollMarkerPose(0.8, ScrollIndicatorDirection::up, 200, 400);
  EXPECT_DOUBLE_EQ(done.x, 200);
  EXPECT_DOUBLE_EQ(done.y, 492);
  EXPECT_DOUBLE_EQ(scrollMarkerPose(0.8, ScrollIndicatorDirection::left, 200, 400).x, 292);
}

TEST(TouchIndicators, ExpiredMarkersArePrunedAndLiveOnesAreDrawnOnACopy) {
  // Both are 1.25 s old, between the tap's lifetime of 1.2 s and the scroll's of 1.3 s, so just
  // one is pruned.
  std::vector<TouchIndicator> markers{
      aged({TouchIndicatorType::Kind::tap, {}, {}, {}}, {0.5, 0.5}, 1.25),
      aged({TouchIndicatorType::Kind::scroll, {}, {}, ScrollIndicatorDirection::up}, {0.5, 0.5}, 1.25)};
  auto frame = solidFrame(400, 800, {255, 255, 255, 255});
  auto rendered = renderFrameWithIndicators(frame, markers, kNow);
  ASSERT_EQ(markers.size(), 1u);  // the tap went; the scroll lives on, invisible
  EXPECT_EQ(markers[0].type.kind, TouchIndicatorType::Kind::scroll);
  EXPECT_EQ(cv::norm(rendered->pixels, frame->pixels, cv::NORM_INF), 0);

  markers.clear();
  EXPECT_EQ(renderFrameWithIndicators(frame, markers, kNow), frame);  // the very same image

  markers.push_back(aged({TouchIndicatorType::Kind::tap, {}, {}, {}}, {0.25, 0.5}, 0.4));
  rendered = renderFrameWithIndicators(frame, markers, kNow);
  ASSERT_NE(rendered, frame);
  // On this 400 by 800 frame (0.25, 0.5) is x 100, y 400; at() takes the row first.
  const auto centre = rendered->pixels.at<cv::Vec4b>(400, 100);
  EXPECT_LT(centre[0], 200);  // the darkened disc
  EXPECT_EQ(rendered->pixels.at<cv::Vec4b>(400, 300), cv::Vec4b(255, 255, 255, 255));
  EXPECT_EQ(frame->pixels.at<cv::Vec4b>(400, 100), cv::Vec4b(255, 255, 255, 255));  // original untouched
}

TEST(TouchIndicators, DrawsInPointsOnDenserBitmaps) {
  auto dense = std::make_shared<vision::Image>(*solidFrame(800, 1600, {255, 255, 255, 255}));
  dense->pointWidth = 400, dense->pointHeight = 800;
  std::vector<TouchIndicator> markers{aged({TouchIndicatorType::Kind::tap, {}, {}, {}}, {0.25, 0.5}, 0.4)};
  auto rendered = renderFrameWithIndicators(dense, markers, kNow);
  EXPECT_LT(rendered->pixels.at<cv::Vec4b>(800, 200)[0], 200);  // (100, 400) points at twice the pixels
  // 120 pixels, or 60 points, right of the centre, outside the marker even at double density.
  EXPECT_EQ(rendered->pixels.at<cv::Vec4b>(800, 320), cv::Vec4b(255, 255, 255, 255));
}

}  // namespace
}  // namespace quarnel::capture
