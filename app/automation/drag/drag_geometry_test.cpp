// Drag targets from the words of a step, the axis of a percentage and the direction words.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "app/automation/drag/drag_geometry.hpp"

namespace quarnel::automation {
namespace {

using base::NormalizedPoint;
using base::NormalizedRect;

TEST(DragGeometryTarget, PlacesPercentagesAndWordsAsUsersWriteThem) {
  struct Case {
    const char* description;
    std::optional<NormalizedRect> track;
    NormalizedPoint from;
    double x, y;
    const char* reasoning;
  };
  const NormalizedRect wide{0.1, 0.5, 0.8, 0.04};
  const Case cases[] = {
      {"drag to 75%", std::nullopt, {0.5, 0.8}, 0.5, 0.75, "Geometric: 75% along vertical axis (track=screen)"},
      {"slide right to 30%", wide, {0.2, 0.52}, 0.34, 0.52, "Geometric: 30% along horizontal axis (track=detected)"},
      {"to 150%", wide, {0.2, 0.52}, 0.95, 0.52, "Geometric: 150% along horizontal axis (track=detected)"},
      {"to 0%", NormalizedRect{0, 0.5, 0.8, 0.04}, {0.2, 0.52}, 0.05, 0.52,
       "Geometric: 0% along horizontal axis (track=detected)"},
      // Only the digits right before the sign count.
      {"to 2.5%", wide, {0.2, 0.52}, 0.14, 0.52, "Geometric: 5% along horizontal axis (track=detected)"},
      // A percentage wins over the words around it.
      {"to the left, 40%", std::nullopt, {0.5, 0.5}, 0.4, 0.5, "Geometric: 40% along horizontal axis (track=screen)"},
      {"move to the top left", std::nullopt, {0.5, 0.5}, 0.1, 0.1, "Geometric (directional) for 'move to the top left'"},
      {"Bottom Right", std::nullopt, {0.5, 0.5}, 0.9, 0.9, "Geometric (directional) for 'Bottom Right'"},
      {"top of the middle column", std::nullopt, {0.3, 0.3}, 0.5, 0.5,
       "Geometric (directional) for 'top of the middle column'"},
      {"center, far left", std::nullopt, {0.3, 0.3}, 0.5, 0.5, "Geometric (directional) for 'center, far left'"},
      // Substring matching, kept on purpose: "brightness" holds "right".
      {"drag the brightness knob down", std::nullopt, {0.3, 0.3}, 0.9, 0.9,
       "Geometric (directional) for 'drag the brightness knob down'"},
      {"stop here", std::nullopt, {0.3, 0.6}, 0.3, 0.1, "Geometric (directional) for 'stop here'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    auto decision = DragGeometry::geometricTarget(c.description, c.track, c.from);
    ASSERT_TRUE(decision);
    EXPECT_NEAR(decision->targetPoint.x, c.x, 1e-9);
    EXPECT_NEAR(decision->targetPoint.y, c.y, 1e-9);
    EXPECT_EQ(decision->resolutionMethod, DragTargetResolutionMethod::geometric);
    EXPECT_EQ(decision->reasoning, c.reasoning);
  }
}

TEST(DragGeometryTarget, LeavesVagueTextsToTheAI) {
  EXPECT_FALSE(DragGeometry::geometricTarget("drag it a bit", std::nullopt, {0.5, 0.5}));
  EXPECT_FALSE(DragGeometry::geometricTarget("", std::nullopt, {0.5, 0.5}));
}

TEST(DragGeometryTarget, AHugePercentageStaysANumberAndClamps) {
  const std::string digits(400, '9');
  for (const auto& text : {"to " + std::string(25, '9') + "%", "to " + digits + "%"}) {
    SCOPED_TRACE(text.size());
    auto decision = DragGeometry::geometricTarget(text, NormalizedRect{0.1, 0.5, 0.8, 0.04}, {0.2, 0.52});
    ASSERT_TRUE(decision);
    EXPECT_EQ(decision->targetPoint.x, 0.95);
    EXPECT_NEAR(decision->targetPoint.y, 0.52, 1e-12);
    ASSERT_TRUE(decision->reasoning);
    EXPECT_EQ(decision->reasoning->rfind("Geometric: ", 0), 0u);
    EXPECT_NE(decision->reasoning->find("% along horizontal axis (track=detected)"), std::string::npos);
  }
  auto long25 = DragGeometry::geometricTarget("to " + std::string(25, '9') + "%", std::nullopt, {0.5, 0.9});
  ASSERT_TRUE(long25);
  // The whole number as a double prints, not a wrapped integer.
  EXPECT_EQ(long25->reasoning, "Geometric: 10000000000000000905969664% along vertical axis (track=screen)");
}

TEST(DragGeometryAxis, WordsThenTrackShapeThenTheNearerEdge) {
  struct Case {
    const char* text;
    std::optional<NormalizedRect> track;
    NormalizedPoint from;
    DragGeometry::Axis want;
  };
  using DragGeometry::Axis;
  const Case cases[] = {
      {"across", NormalizedRect{0, 0, 0.1, 0.8}, {0.5, 0.5}, Axis::horizontal},
      {"to the height", NormalizedRect{0, 0, 0.8, 0.1}, {0.5, 0.5}, Axis::vertical},
      {"to", NormalizedRect{0, 0, 0.8, 0.1}, {0.5, 0.1}, Axis::horizontal},
      {"to", NormalizedRect{0, 0, 0.1, 0.8}, {0.1, 0.5}, Axis::vertical},
      // A square track says nothing: the start point's nearer edge decides, ties vertical.
      {"to", NormalizedRect{0, 0, 0.3, 0.3}, {0.1, 0.5}, Axis::horizontal},
      {"to", std::nullopt, {0.5, 0.8}, Axis::vertical},
      {"to", std::nullopt, {0.3, 0.3}, Axis::vertical},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DragGeometry::axis(c.text, c.track, c.from), c.want);
  }
}

TEST(DragGeometryDirection, ReadsOnlyTheFourWordsExactly) {
  using Vector = std::optional<std::pair<double, double>>;
  EXPECT_EQ(DragGeometry::direction("  Left\n"), (Vector{{-1, 0}}));
  EXPECT_EQ(DragGeometry::direction("RIGHT"), (Vector{{1, 0}}));
  EXPECT_EQ(DragGeometry::direction("up"), (Vector{{0, -1}}));
  EXPECT_EQ(DragGeometry::direction("down"), (Vector{{0, 1}}));
  for (const char* word : {"upward", "none", "stop", "", "left right"}) {
    SCOPED_TRACE(word);
    EXPECT_FALSE(DragGeometry::direction(word));
  }
}

TEST(DragRecords, MethodsAndHistoryEntriesRoundTrip) {
  for (auto method : {DragTargetResolutionMethod::geometric, DragTargetResolutionMethod::directional,
                      DragTargetResolutionMethod::tileTarget, DragTargetResolutionMethod::fallback})
    EXPECT_EQ(dragTargetResolutionMethodFromRawValue(rawValue(method)), method);
  EXPECT_FALSE(dragTargetResolutionMethodFromRawValue("Geometric"));

  DragHistoryEntry entry{3, {0.1, 0.2}, {0.3, 0.4}, "Step 3", "40%"};
  const auto json = toJson(entry);
  EXPECT_EQ(json.size(), 5u);
  EXPECT_EQ(dragHistoryEntryFromJson(json), entry);
}

}  // namespace
}  // namespace quarnel::automation
