#include "core/step_vocabulary.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/internal/wire_json.hpp"

namespace quarnel::core {
namespace {

TEST(InteractionTypeFromWire, AcceptsEveryCaseOfTheAcceptedFormsOnly) {
  struct Case { const char* text; std::optional<InteractionType> want; };
  for (auto [text, want] : std::vector<Case>{
           {"WaitUntil", InteractionType::waitToLoad}, {"WAITTOLOAD", InteractionType::waitToLoad},
           {"waitToLoad", InteractionType::waitToLoad}, {"Assert", InteractionType::visualAssert},
           {"VisualAssert", InteractionType::visualAssert}, {"KeyboardInput", InteractionType::input},
           {"BuiltIn", InteractionType::builtIn}, {"reuseSteps", InteractionType::reuseSteps},
           {"keyboard_input", std::nullopt}, {"wait until", std::nullopt}, {" tap", std::nullopt},
           {"tap ", std::nullopt}, {"", std::nullopt}, {"visual-assert", std::nullopt}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(interactionTypeFromWire(text), want);
  }
}

TEST(RawValues, AreCaseSensitiveAndInCaseOrder) {
  EXPECT_FALSE(fromRawValue<InteractionType>("Tap"));
  EXPECT_FALSE(fromRawValue<InteractionType>("BuiltIn"));
  EXPECT_FALSE(fromRawValue<InteractionType>("WaitToLoad"));
  EXPECT_FALSE(fromRawValue<AgentTargetPlatform>("ios"));
  EXPECT_EQ(fromRawValue<InteractionType>("builtIn"), InteractionType::builtIn);
  EXPECT_EQ(fromRawValue<AgentTargetPlatform>("iOS"), AgentTargetPlatform::iOS);
  EXPECT_EQ(rawValue(ScrollSpeed::auto_), "auto");
  EXPECT_EQ(rawValue(allCases<InteractionType>().front()), "tap");
  EXPECT_EQ(rawValue(allCases<InteractionType>().back()), "reuseSteps");
  EXPECT_EQ(rawValue(allCases<RegionOfInterest>().front()), "all");
  EXPECT_EQ(rawValue(allCases<RegionOfInterest>().back()), "bottom33Center33");
  EXPECT_EQ(allCases<RegionOfInterest>().size(), 21u);
  EXPECT_EQ(allCases<BuiltInCommand>().size(), 10u);
  EXPECT_EQ(allCases<ScrollSpeed>().size(), 6u);
}

TEST(RawValues, JsonReadsOnlyExactNames) {
  EXPECT_EQ(wire::decode<ScrollDirection>(wire::Json("up"), ""), ScrollDirection::up);
  EXPECT_THROW(wire::decode<ScrollDirection>(wire::Json("Up"), ""), DecodingError);
  EXPECT_THROW(wire::decode<AgentTargetPlatform>(wire::Json("IOS"), ""), DecodingError);
  EXPECT_THROW(wire::decode<AgentTargetPlatform>(wire::Json(1), ""), DecodingError);
  EXPECT_EQ(wire::encode(DragMode::auto_), wire::Json("auto"));
}

TEST(BuiltInCommandLabels, FollowTheCommandTable) {
  EXPECT_EQ(title(BuiltInCommand::none), "");
  EXPECT_EQ(additionalDetailsPlaceholder(BuiltInCommand::none), "");
  EXPECT_FALSE(needsDescription(BuiltInCommand::none));
  EXPECT_EQ(title(BuiltInCommand::tapToDismiss), "Tap to Dismiss");
  EXPECT_EQ(additionalDetailsPlaceholder(BuiltInCommand::openUrl).substr(0, 16), "Enter URL (e.g. ");
  std::vector<BuiltInCommand> needing;
  for (auto command : allCases<BuiltInCommand>()) {
    EXPECT_EQ(needsDescription(command), needsAdditionalPrompt(command));
    if (needsDescription(command)) needing.push_back(command);
  }
  EXPECT_EQ(needing, (std::vector{BuiltInCommand::terminateApplication, BuiltInCommand::openApplication,
                                  BuiltInCommand::openUrl, BuiltInCommand::hitBackspaceKey}));
  EXPECT_EQ(toolboxChipTitle(InteractionType::delay), "WAIT");
  EXPECT_EQ(toolboxChipTitle(InteractionType::waitToLoad), "WAIT UNTIL");
  EXPECT_EQ(toolboxChipTitle(InteractionType::input), "KEYBOARD TYPE");
}

TEST(RegionBounds, AreBandIntersectionsWithComputedSizes) {
  struct Case { RegionOfInterest region; NormalizedRect want; };
  for (auto [region, want] : std::vector<Case>{
           {RegionOfInterest::all, {0, 0, 1, 1}},
           {RegionOfInterest::contentCenter33, {0.335, 0.125, 0.665 - 0.335, 0.875 - 0.125}},
           {RegionOfInterest::bottom15, {0, 0.85, 1, 1 - 0.85}},
           {RegionOfInterest::bottom33Trailing50, {0.5, 0.67, 0.5, 1 - 0.67}},
           {RegionOfInterest::top20Leading50, {0, 0, 0.5, 0.2}}}) {
    SCOPED_TRACE(std::string(rawValue(region)));
    auto got = normalizedBounds(region);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
  }
}

}  // namespace
}  // namespace quarnel::core
