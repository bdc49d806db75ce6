#include "app/ui/preview/focus_veil.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quarnel::ui::preview {
namespace {

using Rect = base::NormalizedRect;

void expectRect(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
  EXPECT_NEAR(actual.width, expected.width, 1e-9);
  EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// Thin list bounds lose to the region of interest; usable list bounds win; nothing while idle.
TEST(FocusVeil, TheEffectiveRectangleIsTheUsableListBoundsElseTheRegion) {
  const Rect thinList{0.1, 0.3, 0.8, 0.005};
  const Rect region{0, 0.85, 1, 0.15};
  const Rect list{0.1, 0.2, 0.8, 0.5};
  EXPECT_FALSE(effectiveFocusRect(false, region, list));
  expectRect(*effectiveFocusRect(true, region, thinList), region);
  expectRect(*effectiveFocusRect(true, region, list), list);
  EXPECT_FALSE(effectiveFocusRect(true, std::nullopt, thinList));
  // Passed on as it came: (0.9, 0.5, 0.3, 0.2) is usable (0.1 wide once clamped), not clamped here.
  expectRect(*effectiveFocusRect(true, Rect{0.9, 0.5, 0.3, 0.2}, std::nullopt), Rect{0.9, 0.5, 0.3, 0.2});
  expectRect(normalizedFocusRect(Rect{0.9, 0.5, 0.3, 0.2}), Rect{0.9, 0.5, 0.1, 0.2});
  expectRect(normalizedFocusRect(Rect{0.0005, 0, 0.9995, 1}), Rect{0, 0, 1, 1});
  expectRect(normalizedFocusRect(std::nullopt), Rect{0, 0, 1, 1});
}

TEST(FocusVeil, TheCutoutKeepsItsMarginUnlessThatWouldEmptyIt) {
  struct Case {
    const char* name;
    PointSize size;
    std::optional<Rect> focus;
    PointRect cutout;
    double radius;
    double arm;
    bool targeting;
  };
  for (const auto& each : std::vector<Case>{
           {"top strip", {300, 600}, Rect{0, 0, 1, 0.2}, {5, 5, 290, 115}, 18, 1, true},
           {"thinner than the margin", {300, 300}, Rect{0, 0, 1, 0.015}, {0, 0, 300, 4.5}, 6, 0, true},
           {"whole screen", {300, 600}, Rect{0.0005, 0, 0.9995, 1}, {5, 5, 290, 590}, 18, 1, false},
           {"no region", {300, 600}, std::nullopt, {5, 5, 290, 590}, 18, 1, false},
       }) {
    SCOPED_TRACE(each.name);
    auto geometry = veilGeometry(each.size, true, each.focus);
    EXPECT_NEAR(geometry.cutout.x, each.cutout.x, 1e-9);
    EXPECT_NEAR(geometry.cutout.y, each.cutout.y, 1e-9);
    EXPECT_NEAR(geometry.cutout.width, each.cutout.width, 1e-9);
    EXPECT_NEAR(geometry.cutout.height, each.cutout.height, 1e-9);
    EXPECT_EQ(geometry.cornerRadius, each.radius);
    EXPECT_EQ(geometry.armLength, each.arm);
    EXPECT_EQ(geometry.showsTargeting, each.targeting);
  }
  EXPECT_FALSE(veilGeometry({300, 600}, false, Rect{0, 0, 1, 0.2}).showsTargeting);
  // Radius and tails: 20 → 6 (not 5) with 1-point tails, 200 × 100 → 18 (not 25), 10 → 6 and none.
  EXPECT_EQ(cutoutCornerRadius({0, 0, 20, 20}), 6);
  EXPECT_EQ(cutoutCornerRadius({0, 0, 200, 100}), 18);
  EXPECT_EQ(veilGeometry({10, 10}, true, std::nullopt).armLength, 0);
}

TEST(FocusVeil, FramesAreShownWithinTheBoundAndNeverEnlarged) {
  auto shown = displayedSize({390, 844});
  EXPECT_NEAR(shown.width, 390.0 * 620 / 844, 1e-9);
  EXPECT_DOUBLE_EQ(shown.height, 620);
  EXPECT_EQ(displayedSize({300, 600}), (PointSize{300, 600}));
  EXPECT_EQ(displayedSize({0, 0}), (PointSize{0, 0}));
  // The longer side meets the square: a landscape frame is shown as wide as a portrait one is
  // tall, whatever the phone's width.
  struct Case {
    PointSize image, shown;
  };
  for (const auto& c : std::vector<Case>{{{2400, 1080}, {620, 279}},
                                         {{1080, 2400}, {279, 620}},
                                         {{2532, 1170}, {620, 1170.0 * 620 / 2532}},
                                         {{64, 48}, {64, 48}},
                                         {{0, 48}, {0, 0}}}) {
    auto fitted = displayedSize(c.image);
    EXPECT_NEAR(fitted.width, c.shown.width, 1e-9) << c.image.width << "x" << c.image.height;
    EXPECT_NEAR(fitted.height, c.shown.height, 1e-9) << c.image.width << "x" << c.image.height;
  }
  // The dashes march 14 points a second over a period of 8: the phase repeats every 8/14 s.
  EXPECT_NEAR(marchingPhase(1000.0), marchingPhase(1000.0 + 8.0 / 14), 1e-9);
  for (double seconds : {0.0, 0.3, 12345.678}) {
    EXPECT_LE(marchingPhase(seconds), 0);
    EXPECT_GT(marchingPhase(seconds), -8);
  }
}

}  // namespace
}  // namespace quarnel::ui::preview
