#include "app/inference/planner_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/inference/inference_client.hpp"
#include "app/inference/internal/test_fixture.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::inference {
namespace {
using nlohmann::json;

TEST(ProgressEvaluationReading, GivesDefaultsForWhatIsMissing) {
  auto empty = ProgressEvaluationResponse::fromJson(json::object());
  EXPECT_EQ(empty.verdict, ProgressVerdict::advancedKeepGoing);
  EXPECT_EQ(empty.completionPercent, 0);
  EXPECT_EQ(empty.reasoning, "(no reasoning provided)");
  EXPECT_FALSE(empty.targetReached || empty.precedingWaitUntil || empty.closingAssert || empty.correctedActionParams);

  struct Case {
    const char* verdict;
    ProgressVerdict want;
  };
  for (auto [verdict, want] : std::vector<Case>{{"stuck", ProgressVerdict::stuck}, {"Stuck", ProgressVerdict::advancedKeepGoing},
                                                {"stuck ", ProgressVerdict::advancedKeepGoing},
                                                {"advanced-and-complete", ProgressVerdict::advancedAndComplete},
                                                {"no-progress", ProgressVerdict::noProgress}}) {
    EXPECT_EQ(ProgressEvaluationResponse::fromJson(json{{"verdict", verdict}}).verdict, want) << verdict;
  }
  auto read = ProgressEvaluationResponse::fromJson(json::parse(
      R"({"completionPercent":40,"userFacingReason":"almost","precedingWaitUntil":"   \n","closingAssert":"",)"
      R"("learningNote":"n","correctedActionParams":{"text":"hi","n":2}})"));
  EXPECT_EQ(read.completionPercent, 40.0);
  EXPECT_EQ(read.reasoning, "almost");
  EXPECT_EQ(read.userFacingReason, "almost");
  EXPECT_FALSE(read.precedingWaitUntil);
  EXPECT_FALSE(read.closingAssert);
  EXPECT_EQ(read.correctedActionParams->toJson(), json({{"text", "hi"}, {"n", 2}}));
  EXPECT_EQ(ProgressEvaluationResponse::fromJson(json{{"precedingWaitUntil", "  Done shows\n"}}).precedingWaitUntil,
            "  Done shows\n");
  for (const char* wrong : {R"({"verdict":3})", R"({"completionPercent":"40"})", R"({"targetReached":"yes"})",
                            R"({"correctedActionParams":[1]})"}) {
    EXPECT_THROW(ProgressEvaluationResponse::fromJson(json::parse(wrong)), core::DecodingError) << wrong;
  }
}

TEST(ProgressEvaluationWriting, KeepsThePlannersParametersAndRefusesNonFiniteNumbers) {
  ProgressEvaluationParams params{"buy", "iOS", "tap Buy", "", std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, "", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(params.toJson().size(), 5u);
  params.originalActionParams = core::AnyCodable::parse(R"({"target":"Buy","count":2,"ratio":0.5})");
  EXPECT_EQ(params.toJson()["originalActionParams"], json::parse(R"({"target":"Buy","count":2,"ratio":0.5})"));
  core::AnyCodable::Map bad{{"x", std::numeric_limits<double>::infinity()}};
  params.originalActionParams = core::AnyCodable(bad);
  EXPECT_THROW(params.toJson(), core::EncodingError);
}

TEST(SelfHealingPlannerRecords, TravelThroughTheTypedPromptCall) {
  test::InferenceFixture world;
  SelfHealingPlannerParams params{"tap", "Log in", "not found", "iOS", "", "toolbox", std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(params.toJson().size(), 6u);
  params.attemptNumber = 1;
  params.testName = "Sign in";
  params.failedStepPosition = 2;
  params.totalStepsInTest = 2;
  params.surroundingSteps = std::vector<SurroundingStepDTO>{};
  EXPECT_EQ(params.toJson().size(), 11u);
  EXPECT_EQ(params.toJson()["surroundingSteps"], json::array());

  world.stand.script("selfHealingPlanner",
                     {testing::InferenceBackend::answer(
                          R"({"reasoning":"a sheet covers it","healingSteps":[{"type":"tap","title":"Close","description":"Close",)"
                          R"("tapCount":2},{"type":"swipe","title":"t","description":"d"}],"skipFailedStep":null})"),
                      testing::InferenceBackend::answer(R"({"reasoning":"r","healingSteps":[{"type":"tap","title":"t",)"
                                                        R"("description":"d","tapCount":1.5}]})"),
                      testing::InferenceBackend::answer(R"({"reasoning":"r"})")});
  auto builder = [&](const std::string& key) {
    auto copy = params;
    copy.imageS3Key = key;
    return copy.toJson();
  };
  auto send = [&] {
    return SelfHealingPlannerResponse::fromJson(world.client
                                                    ->performTypedPrompt(PromptType::selfHealingPlanner, InferencePlatform::iOS,
                                                                         builder, nullptr, "selfHealingPlanner: missing result")
                                                    .toJson());
  };
  auto plan = send();
  ASSERT_EQ(plan.healingSteps.size(), 2u);
  EXPECT_EQ(plan.healingSteps[0].tapCount, 2);
  EXPECT_EQ(plan.healingSteps[1].type, "swipe");
  EXPECT_FALSE(plan.skipFailedStep);
  EXPECT_EQ(json::parse(world.stand.functionRequests().back().body)["params"]["imageS3Key"], "");
  EXPECT_THROW(send(), core::DecodingError);
  EXPECT_THROW(send(), core::DecodingError);
}

}  // namespace
}  // namespace quarnel::inference
