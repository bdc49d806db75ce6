/*
 * Exercises the parts of an exploration round that work without a runner object: static helpers
 * and free functions called on small in-memory tests, JSON values and synthetic images. Small
 * builders make the steps, tests and solid-colour pictures, and each case creates its own, so no
 * state passes between cases. Within a case order can matter, because some calls edit the host
 * test or reuse one response whose fields carry over to the next check. The expected hashes,
 * indexes and strings are exact, so a change in bit order, rounding or key order shows up here.
 */
#include "app/exploration/round_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "app/inference/planner_records.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"

namespace quarnel::exploration {
namespace {

using nlohmann::json;

model::ToolboxItemPtr builtIn(core::BuiltInCommand command) {
  auto interaction = std::make_shared<model::BuiltInInteraction>();
  interaction->setCommand(command);
  return model::ToolboxItem::make("BUILT-IN", interaction);
}

model::ToolboxItemPtr tap(const std::string& prompt) {
  auto interaction = std::make_shared<model::TapInteraction>();
  interaction->setPrompt(prompt);
  return model::ToolboxItem::make("TAP", interaction);
}

model::ToolboxItemPtr visualAssert(const std::string& prompt) {
  auto interaction = std::make_shared<model::VisualAssertInteraction>();
  interaction->setPrompt(prompt);
  return model::ToolboxItem::make("VISUAL ASSERT", interaction);
}

// The steps are moved in and the id is random. Where a call dereferences the result directly, the
// temporary test lives until the end of that full expression, which is enough because the helpers
// return values.
model::TestPtr testOf(model::ToolboxItems steps) { return model::Test::make(base::Uuid::random(), "T", std::move(steps), 0); }

// Takes width before height, whereas cv::Mat wants rows first, hence the swap. The colour is in
// blue, green, red, alpha order.
vision::Image solid(int width, int height, cv::Scalar bgra) {
  return vision::Image::fromPixels(cv::Mat(height, width, CV_8UC4, bgra));
}

// Filtering looks at the built-in command, not at the step type: going back is kept while opening
// and terminating the app are dropped. Positions count from 1 after filtering, so "Sign in", at
// index 2 of the test, gets position 1.
TEST(RoundSupport, CommittedStepsSkipTilesAndAppLifecycleSteps) {
  auto test = testOf({ExplorationRoundRunner::insertThinkingTile(), builtIn(core::BuiltInCommand::openApplication),
                      tap("Sign in"), builtIn(core::BuiltInCommand::goBack), builtIn(core::BuiltInCommand::terminateApplication)});
  auto steps = ExplorationRoundRunner::committedSteps(*test);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].position, 1);
  EXPECT_EQ(steps[0].interactionType, "Tap");
  EXPECT_EQ(steps[0].prompt, "Sign in");
  EXPECT_EQ(steps[1].position, 2);
  EXPECT_EQ(steps[1].interactionType, "BuiltIn");
  // Tiles go before a trailing terminate-app step.
  EXPECT_EQ(explorationInsertionIndex(*test), 4u);
  // With no terminate step at the end, the insertion index is the step count.
  EXPECT_EQ(explorationInsertionIndex(*testOf({tap("x")})), 1u);
  EXPECT_TRUE(authoredSteps(*testOf({ExplorationRoundRunner::insertEvaluatingTile()})).empty());
}

TEST(RoundSupport, OnlyScaffoldingWaitsAndTilesMeanNothingWasAuthored) {
  auto wait = model::ToolboxItem::make("WAIT UNTIL", std::make_shared<model::WaitToLoadInteraction>());
  auto delay = model::ToolboxItem::make("WAIT", std::make_shared<model::DelayInteraction>());
  // A tap would normally count as authored; the scaffold flag alone takes it out.
  auto scaffold = tap("relaunch");
  scaffold->isRuntimeScaffold = true;
  EXPECT_TRUE(hasNoAuthoredSteps(*testOf({})));
  EXPECT_TRUE(hasNoAuthoredSteps(*testOf({ExplorationRoundRunner::insertThinkingTile(), wait, delay, scaffold,
                                          builtIn(core::BuiltInCommand::terminateApplication)})));
  EXPECT_FALSE(hasNoAuthoredSteps(*testOf({builtIn(core::BuiltInCommand::openApplication), tap("x")})));
  // Being built-in does not exempt a step: pressing return is neither an app launch nor an app
  // end, so it counts as authored.
  EXPECT_FALSE(hasNoAuthoredSteps(*testOf({builtIn(core::BuiltInCommand::hitReturnKey)})));
  auto last = tap("x");
  // The terminate step sits inside the last tap, and children are not looked at, so the index is
  // the end, 2, rather than 1.
  last->setChildren({builtIn(core::BuiltInCommand::terminateApplication)});
  EXPECT_EQ(explorationInsertionIndex(*testOf({tap("a"), last})), 2u);
  // Of two trailing terminate steps just the last is stepped over, giving 2 and not 1.
  EXPECT_EQ(explorationInsertionIndex(*testOf({tap("a"), builtIn(core::BuiltInCommand::terminateApplication),
                                               builtIn(core::BuiltInCommand::terminateApplication)})),
            2u);
}

TEST(RoundSupport, TilesAreClearThinkingStepsOfTheTest) {
  auto tile = ExplorationRoundRunner::insertEvaluatingTile();
  EXPECT_EQ(tile->title(), "QUARNEL THINKING");
  EXPECT_TRUE(tile->isPartOfTest());
  EXPECT_EQ(tile->color(), (model::CodableColor{0, 0, 0, 0}));
  auto& reasoning = static_cast<model::ExplorationReasoningInteraction&>(*tile->interaction());
  EXPECT_EQ(reasoning.prompt(), "Evaluating data…");
  EXPECT_EQ(reasoning.phase(), model::ExplorationPhase::thinking);
  EXPECT_EQ(ExplorationRoundRunner::describeStep(*tile), "ExplorationReasoning: Evaluating data…");
  // With an empty prompt the part after the colon falls back to "Tap" instead of staying blank.
  EXPECT_EQ(ExplorationRoundRunner::describeStep(*tap("")), "Tap: Tap");
}

TEST(RoundSupport, ClosingAssertionIsAddedOnceAtTheInsertionPoint) {
  auto test = testOf({tap("Sign in"), builtIn(core::BuiltInCommand::terminateApplication)});
  // Text that is blank once trimmed adds nothing; the size of 3 checked below (two steps plus one)
  // confirms that these two calls left the test alone.
  EXPECT_EQ(ExplorationRoundRunner::makeVisualAssertStep("  \n ", test.get()), nullptr);
  EXPECT_EQ(ExplorationRoundRunner::makeVisualAssertStep(std::nullopt, test.get()), nullptr);
  auto added = ExplorationRoundRunner::makeVisualAssertStep("  Welcome is shown\n", test.get());
  ASSERT_TRUE(added);
  ASSERT_EQ(test->toolboxItems().size(), 3u);
  EXPECT_EQ(test->toolboxItems()[1], added);
  EXPECT_EQ(added->interaction()->prompt(), "Welcome is shown");
  EXPECT_EQ(added->title(), "VISUAL ASSERT");
  EXPECT_EQ(added->color().color(), model::Color::fromHex("#3F7FA7"));
  EXPECT_TRUE(added->isPartOfTest());
  // A reasoning tile between the assertion and the end does not hide it.
  auto steps = test->toolboxItems();
  // Index 2 lies between the assertion at 1 and the terminate step, giving tap, assertion, tile,
  // terminate. The edit is made on a copy, so it takes effect with setToolboxItems.
  steps.insert(steps.begin() + 2, ExplorationRoundRunner::insertThinkingTile());
  test->setToolboxItems(steps);
  EXPECT_EQ(ExplorationRoundRunner::makeVisualAssertStep("Another", test.get()), nullptr);
  EXPECT_EQ(test->toolboxItems().size(), 4u);
  EXPECT_EQ(ExplorationRoundRunner::makeVisualAssertStep("x", nullptr), nullptr);
  // An assertion in the middle does not count as closing: a tap follows it, so a new one is added.
  auto open = testOf({visualAssert("a"), tap("then")});
  EXPECT_TRUE(ExplorationRoundRunner::makeVisualAssertStep("x", open.get()));
}

TEST(RoundSupport, ComparesAndRendersActionParameters) {
  EXPECT_TRUE(ExplorationRoundRunner::sameActionParams(json::parse(R"({"a":1,"b":[1,2]})"), json::parse(R"({"b":[1,2],"a":1})")));
  EXPECT_FALSE(ExplorationRoundRunner::sameActionParams(json{{"a", 1}}, json{{"a", 2}}));
  // nlohmann's dump writes NaN as null, so comparing plain dumps would call these two equal.
  // Values that cannot be encoded must count as different, even from themselves.
  EXPECT_FALSE(ExplorationRoundRunner::sameActionParams(json{{"a", std::nan("")}}, json{{"a", std::nan("")}}));
  EXPECT_EQ(ExplorationRoundRunner::renderActionParams(json::parse(R"({"b":1,"a":"x"})")), R"({"a":"x","b":1})");
  auto rendered = ExplorationRoundRunner::renderActionParams(json{{"t", std::string(600, 'y')}});
  // The cut counts the whole encoding, not the value: the opening {"t":" takes 6 characters,
  // leaving 494 of the 600 letters to reach 500 before the ellipsis.
  EXPECT_EQ(rendered, R"({"t":")" + std::string(494, 'y') + "…");
  // Parameters must be an object at the root; an array is valid JSON but is still refused.
  EXPECT_EQ(ExplorationRoundRunner::renderActionParams(json::array({1})), "<unrenderable>");
  EXPECT_EQ(ExplorationRoundRunner::renderActionParams(json{{"a", INFINITY}}), "<unrenderable>");
}

TEST(RoundSupport, SummarisesVerdicts) {
  inference::ProgressEvaluationResponse response;
  response.reasoning = "the reasoning";
  response.completionPercent = 40;
  // With the verdict left at its default there is no summary, even though reasoning and percentage
  // are filled in.
  EXPECT_FALSE(ExplorationRoundRunner::verdictSummary(response));
  response.verdict = inference::ProgressVerdict::advancedAndComplete;
  auto complete = ExplorationRoundRunner::verdictSummary(response);
  ASSERT_TRUE(complete);
  EXPECT_EQ(complete->kind, VerdictKind::complete);
  EXPECT_EQ(complete->text, "the reasoning");
  EXPECT_EQ(complete->number, 40);
  response.verdict = inference::ProgressVerdict::noProgress;
  // A reason of nothing but spaces is treated as absent, so the text falls back to the reasoning.
  response.userFacingReason = "   ";
  auto none = ExplorationRoundRunner::verdictSummary(response);
  EXPECT_EQ(none->text, "the reasoning");
  // The response still holds 40 percent, but a no-progress summary reports 0; the complete and
  // stuck kinds pass the percentage on.
  EXPECT_EQ(none->number, 0);
  response.verdict = inference::ProgressVerdict::stuck;
  response.userFacingReason = " The button is disabled\n";
  auto stuck = ExplorationRoundRunner::verdictSummary(response);
  EXPECT_EQ(stuck->kind, VerdictKind::stuck);
  EXPECT_EQ(stuck->text, "The button is disabled");
  EXPECT_EQ(stuck->number, 40);
}

TEST(ScreenIdentity, AverageHashSetsBitsAtOrAboveTheMean) {
  // In a uniform image each cell equals the mean, and "at or above" then sets all 64 bits, even
  // for black.
  EXPECT_EQ(ExplorationRoundRunner::perceptualHash(solid(40, 80, {0, 0, 0, 255})), "ffffffffffffffff");
  // Top half white, bottom half black: rows 0–3 (bits 0–31) are at or above the mean.
  cv::Mat halves(64, 64, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  halves(cv::Rect(0, 0, 64, 32)).setTo(cv::Scalar(255, 255, 255, 255));
  // Row 0 fills the lowest bits, so the white top half appears in the right-hand eight digits.
  EXPECT_EQ(ExplorationRoundRunner::perceptualHash(vision::Image::fromPixels(halves)), "00000000ffffffff");
  // The bottom half white: leading zeros are kept.
  cv::Mat flipped = ~halves;
  // Inverting the matrix also turned alpha from 255 to 0; this makes the pixels opaque again.
  flipped.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 255; });
  EXPECT_EQ(ExplorationRoundRunner::perceptualHash(vision::Image::fromPixels(flipped)), "ffffffff00000000");
  EXPECT_EQ(ExplorationRoundRunner::screenHash(vision::Image{}), "phash:00;color:00");
}

TEST(ScreenIdentity, ColourHashWritesRedGreenBluePerCell) {
  auto hash = ExplorationRoundRunner::colorHash(solid(16, 16, {0x30, 0x20, 0x10, 255}));  // B, G, R
  // 16 cells times 3 channels times 2 hex digits gives 96.
  ASSERT_EQ(hash.size(), 96u);
  std::string expected;
  for (int i = 0; i < 16; ++i) expected += "102030";
  EXPECT_EQ(hash, expected);
  EXPECT_EQ(ExplorationRoundRunner::screenHash(solid(16, 16, {0x30, 0x20, 0x10, 255})),
            "phash:ffffffffffffffff;color:" + expected);
}

TEST(BeforeAfterImage, StacksBeforeOverAfterWithAGreyBand) {
  auto image = ExplorationRoundRunner::beforeAfterImage(solid(10, 4, {0, 0, 255, 255}), solid(6, 3, {0, 255, 0, 255}));
  ASSERT_EQ(image.pixelWidth(), 10);
  // The 8-point band is 8 pixels high here, so the before image fills rows 0 to 3, the band 4 to
  // 11 and the after image 12 to 14.
  ASSERT_EQ(image.pixelHeight(), 4 + 8 + 3);
  // OpenCV's at takes the row first, so x and y are swapped here.
  auto at = [&](int x, int y) { return image.pixels.at<cv::Vec4b>(y, x); };
  EXPECT_EQ(at(0, 0), cv::Vec4b(0, 0, 255, 255));        // before on top
  EXPECT_EQ(at(5, 6), cv::Vec4b(85, 85, 85, 255));        // the band
  // The canvas takes the wider width, 10, so the 6-pixel image starts at (10 - 6) / 2 = 2.
  EXPECT_EQ(at(2, 12), cv::Vec4b(0, 255, 0, 255));        // after, centred: x 2 to 7
  EXPECT_EQ(at(1, 12), cv::Vec4b(0, 0, 0, 255));          // black beside it
  // Column 8 is the first one right of the after image, on its last row.
  EXPECT_EQ(at(8, 14), cv::Vec4b(0, 0, 0, 255));
}

TEST(RoundSupport, EncodesPlannerParametersAsAnObject) {
  inference::ProgressEvaluationParams params;
  params.goalStatement = "Log in";
  params.platform = "iOS";
  // A set but empty list is encoded as [], while the unset execution error leaves its key out
  // altogether.
  params.stepsCommittedSoFar = std::vector<inference::AuthoredStepDTO>{};
  auto encoded = ExplorationRoundRunner::encodeParams(params);
  ASSERT_TRUE(encoded.is_object());
  EXPECT_EQ(encoded["goalStatement"], "Log in");
  EXPECT_EQ(encoded["stepsCommittedSoFar"], json::array());
  EXPECT_FALSE(encoded.contains("executionError"));
}

}  // namespace
}  // namespace quarnel::exploration
