#include "app/projects/project_toolbar_icon.hpp"

#include <gtest/gtest.h>

namespace quarnel::projects {
namespace {

CircularText rimText(std::string text, CircularText::Placement placement, double tracking = 0) {
  CircularText circular;
  circular.text = std::move(text);
  circular.radius = 50;
  circular.arcDegrees = 140;
  circular.placement = placement;
  circular.tracking = tracking;
  return circular;
}

TEST(UserPerceivedCharacters, JoinsClustersAndReplacesBadBytes) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  for (const auto& [text, want] : std::vector<Case>{
           {"", {}},
           {"OPEN", {"O", "P", "E", "N"}},
           {"e\xCC\x81t\xC3\xA9", {"e\xCC\x81", "t", "\xC3\xA9"}},                     // e + combining acute
           {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7!", {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "!"}},  // a flag
           {"a\xFF" "b", {"a", "\xEF\xBF\xBD", "b"}},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(userPerceivedCharacters(text), want);
  }
}

TEST(CircularTextLayout, SettingsAlongTheBottomWithTheIconsValues) {
  auto text = rimText("SETTINGS", CircularText::Placement::bottom, 0.2);
  EXPECT_NEAR(text.stepDegrees(), 17.7, 1e-9);
  auto glyphs = text.layout();
  ASSERT_EQ(glyphs.size(), 8u);
  EXPECT_NEAR(glyphs.front().angleDegrees, 151.15, 1e-9);
  EXPECT_NEAR(glyphs.back().angleDegrees, 27.25, 1e-9);
  EXPECT_NEAR(glyphs.front().rotationDegrees, 61.15, 1e-9);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_EQ(glyphs[i].position, i);
    EXPECT_EQ(glyphs[i].character, std::string(1, "SETTINGS"[i]));
    if (i > 0) {
      EXPECT_NEAR(glyphs[i].angleDegrees, glyphs[i - 1].angleDegrees - 17.7, 1e-9);  // reads left to right
    }
  }
  EXPECT_LT(glyphs.front().x, 0);  // the first character sits on the left
  EXPECT_GT(glyphs.front().y, 0);  // below the centre
}

TEST(CircularTextLayout, OneCharacterSitsUprightAtTheCentreOfItsSide) {
  struct Case {
    CircularText::Placement placement;
    double angle, x, y;
  };
  for (auto [placement, angle, x, y] : std::vector<Case>{{CircularText::Placement::top, -90, 0, -50},
                                                         {CircularText::Placement::bottom, 90, 0, 50}}) {
    auto glyphs = rimText("A", placement).layout();
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_NEAR(glyphs[0].angleDegrees, angle, 1e-9);
    EXPECT_NEAR(glyphs[0].rotationDegrees, 0, 1e-9);
    EXPECT_NEAR(glyphs[0].x, x, 1e-9);
    EXPECT_NEAR(glyphs[0].y, y, 1e-9);
  }
}

TEST(CircularTextLayout, CountsUserPerceivedCharactersAndHandlesEmptyText) {
  auto empty = rimText("", CircularText::Placement::top, 0.5);
  EXPECT_DOUBLE_EQ(empty.stepDegrees(), 140.5);
  EXPECT_TRUE(empty.layout().empty());

  auto accented = rimText("e\xCC\x81" "e\xCC\x81", CircularText::Placement::top);
  EXPECT_DOUBLE_EQ(accented.stepDegrees(), 70);
  auto glyphs = accented.layout();
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_NEAR(glyphs[0].angleDegrees, -125, 1e-9);
  EXPECT_NEAR(glyphs[1].angleDegrees, -55, 1e-9);
  EXPECT_NEAR(glyphs[0].rotationDegrees, -35, 1e-9);
}

TEST(CircularTextLayout, TrackingMovesTheMiddleInTheReadingDirection) {
  for (auto placement : {CircularText::Placement::top, CircularText::Placement::bottom}) {
    auto plain = rimText("ABCD", placement).layout();
    auto tracked = rimText("ABCD", placement, 2).layout();
    double plainMiddle = (plain.front().angleDegrees + plain.back().angleDegrees) / 2;
    double trackedMiddle = (tracked.front().angleDegrees + tracked.back().angleDegrees) / 2;
    double reading = placement == CircularText::Placement::top ? 1 : -1;
    EXPECT_NEAR(trackedMiddle - plainMiddle, reading * 4 * 2 / 2, 1e-9);
  }
}

TEST(ProjectToolbarIconForms, CompactIsTheBareWhiteSymbol) {
  ProjectToolbarIcon icon{"folder", true, "OPEN PROJECT"};
  EXPECT_EQ(icon.glyphSize(), 25);
  EXPECT_EQ(icon.glyphColor(), kWhite);
  EXPECT_FALSE(icon.circleSide());
  EXPECT_FALSE(icon.hoverLook());
  EXPECT_FALSE(icon.rimLabel());
  icon.pointerEntered();
  EXPECT_FALSE(icon.isLabelHovered);
}

TEST(ProjectToolbarIconForms, LandingHasCircleAndHoverWithOrWithoutLabel) {
  for (std::optional<std::string> label : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    ProjectToolbarIcon icon{"gearshape", false, label};
    EXPECT_EQ(icon.glyphSize(), 48);
    EXPECT_EQ(icon.glyphColor(), white(0.75));
    EXPECT_EQ(icon.circleSide(), 115);
    EXPECT_EQ(icon.hoverLook(), (HoverLook{1.05, Color{0, 0.85, 0.85, 1}, 0.65}));
    EXPECT_FALSE(icon.rimLabel());
  }
}

TEST(ProjectToolbarIconForms, HoverTurnsTheLabelUprightOutwardsAndBold) {
  ProjectToolbarIcon icon{"gearshape", false, "SETTINGS"};
  auto resting = icon.rimLabel();
  ASSERT_TRUE(resting);
  EXPECT_EQ(resting->text, "SETTINGS");
  EXPECT_DOUBLE_EQ(resting->radius, 51.5);
  EXPECT_EQ(resting->placement, CircularText::Placement::bottom);
  EXPECT_EQ(resting->arcDegrees, 140);
  EXPECT_EQ(resting->tracking, 0.2);
  EXPECT_EQ(resting->color, white(0.7));
  EXPECT_EQ(resting->font, (Font{11, FontWeight::semibold, FontDesign::monospaced}));
  EXPECT_EQ(icon.rimLabelRotationDegrees(), 40);

  icon.pointerEntered();
  auto hovered = icon.rimLabel();
  ASSERT_TRUE(hovered);
  EXPECT_DOUBLE_EQ(hovered->radius, 52.5);
  EXPECT_EQ(hovered->font, (Font{13, FontWeight::bold, FontDesign::monospaced}));
  EXPECT_EQ(icon.rimLabelRotationDegrees(), 0);
  EXPECT_EQ(ProjectToolbarIcon::kLabelAnimation, Animation::springResponse(0.3, 0.72, 0));

  icon.pointerExited();
  EXPECT_EQ(icon.rimLabelRotationDegrees(), 40);
}

}  // namespace
}  // namespace quarnel::projects
