#include "app/inference/planner_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/inference/inference_client.hpp"
#include "app/inference/internal/json_reading.hpp"
#include "app/inference/testing/test_fixture.hpp"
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
  EXPECT_FALSE(ProgressEvaluationResponse::fromJson(json{{"closingAssert", "\u00a0\u3000\u2028"}}).closingAssert)
      << "no-break, ideographic and line-separator spaces are blank too";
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

TEST(ExplorationPlannerRecords, WriteOnlyWhatIsGivenAndReadNestedActions) {
  ExplorationPlannerParams params;
  params.originalUserPrompt = "test checkout";
  params.goalStatement = "buy a hat";
  params.platform = "iOS";
  params.bundleId = "app.shop";
  auto written = params.toJson();
  EXPECT_EQ(written.size(), 6u);
  EXPECT_EQ(written["availableActions"], json::array());
  params.completedGoalsThisSession = std::vector<CompletedGoalDTO>{{"g", "s", "done", std::nan(""), {}, std::nullopt}};
  EXPECT_THROW(params.toJson(), core::EncodingError);

  auto answer = ExplorationPlannerResponse::fromJson(json::parse(
      R"({"observation":null,"nextAction":{"actionName":"tap","params":{},"children":[{"actionName":"a","params":{},)"
      R"("children":[{"actionName":"b","params":{"n":[1,"x",null]},"children":[]}]}]},)"
      R"("abandonGoal":{"whyUnreachable":"login wall","partialCompletionPercent":20}})"));
  EXPECT_FALSE(answer.observation);
  ASSERT_TRUE(answer.nextAction && answer.nextAction->children);
  const auto& deepest = (*(*answer.nextAction->children)[0].children)[0];
  EXPECT_EQ(deepest.actionName, "b");
  EXPECT_EQ(deepest.params.toJson(), json::parse(R"({"n":[1,"x",null]})"));
  EXPECT_EQ(answer.abandonGoal->partialCompletionPercent, 20);
  for (const char* wrong : {R"({"nextAction":{"actionName":"tap"}})", R"({"nextAction":{"actionName":"tap","params":[]}})",
                            R"({"alternativesConsidered":[{"action":"x"}]})", R"({"terminalAssertion":{"assertText":"t"}})",
                            R"({"abandonGoal":{"whyUnreachable":"w","partialCompletionPercent":"20"}})",
                            R"({"nextAction":{"actionName":"a","params":{},"children":[{"actionName":"b","params":{},"children":[{"params":{}}]}]}})"}) {
    EXPECT_THROW(ExplorationPlannerResponse::fromJson(json::parse(wrong)), core::DecodingError) << wrong;
  }
}

TEST(GoalPlannerRecords, NeedWaypointsAndTravelThePlannersRoad) {
  EXPECT_TRUE(GoalPlannerResponse::fromJson(json::parse(R"({"waypoints":[]})")).waypoints.empty());
  EXPECT_THROW(GoalPlannerResponse::fromJson(json::parse(R"({"observation":"o","targetReasoning":"t"})")), core::DecodingError);
  auto read = GoalPlannerResponse::fromJson(json::parse(R"({"waypoints":[{"description":"cart","reachedWhen":null,"kind":null}]})"));
  EXPECT_FALSE(read.waypoints[0].reachedWhen || read.waypoints[0].kind);

  test::InferenceFixture world;
  world.enableLocalEngines(true, false);
  world.stand.script("goalPlanner", {testing::InferenceBackend::answer(R"({"waypoints":[{"description":"cart"}]})"),
                                     testing::InferenceBackend::reply(200, R"({"success":true})")});
  GoalPlannerParams params{"test checkout", "buy", std::nullopt, std::nullopt, std::nullopt, "android", "app.shop",
                           std::nullopt, ""};
  auto builder = [&](const std::string& key) {
    auto copy = params;
    copy.imageS3Key = key;
    return copy.toJson();
  };
  auto image = test::InferenceFixture::screenshot();
  auto plan = GoalPlannerResponse::fromJson(
      world.client->performPlannerPrompt(PromptType::goalPlanner, InferencePlatform::android, builder, image).toJson());
  EXPECT_EQ(plan.waypoints[0].description, "cart");
  auto intent = json::parse(world.stand.intentRequests().back().body);
  EXPECT_EQ(intent["params"]["imageS3Key"], "");
  EXPECT_EQ(intent["params"].size(), 5u);
  auto sent = json::parse(world.stand.functionRequests().back().body);
  EXPECT_EQ(sent["params"]["imageS3Key"], "uploads/1.jpg");
  EXPECT_EQ(sent["hasLocalSupport"], false);
  EXPECT_EQ(sent["localEngines"], json::array());
  try {
    world.client->performPlannerPrompt(PromptType::goalPlanner, InferencePlatform::android, builder, image);
    FAIL();
  } catch (const InferenceError& error) {
    EXPECT_EQ(error.message(), "goalPlanner: missing result");
  }
}

// Answer records name the key alone, in the words their senders' decoders use.
TEST(AnswerFields, ErrorsNameTheKeyAlone) {
  const nlohmann::json object = nlohmann::json::parse(R"({"s": 5, "n": null, "i": 1.5, "list": ["a", 1]})");
  auto failure = [](const std::function<void()>& read) -> std::pair<std::string, std::string> {
    try {
      read();
    } catch (const core::DecodingError& error) {
      return {error.codingPath(), error.what()};
    }
    return {"-", "-"};
  };
  using namespace internal;
  struct Case { std::function<void()> read; std::string key, text; };
  for (const auto& [read, key, text] : std::vector<Case>{
           {[&] { reqString(object, "s"); }, "s", "The data couldn't be read because it isn't a string (\"s\")."},
           {[&] { reqBool(object, "s"); }, "s", "The data couldn't be read because it isn't a Boolean (\"s\")."},
           {[&] { reqDouble(object, "n"); }, "n", "The data couldn't be read because it is missing (\"n\")."},
           {[&] { reqInt(object, "i"); }, "i", "The data couldn't be read because it isn't a whole number (\"i\")."},
           {[&] { readStrings(object["list"], "list"); }, "list", "The data couldn't be read because it isn't a string (\"list\")."},
           {[&] { readInts(object["s"], "s"); }, "s", "The data couldn't be read because it isn't an array (\"s\")."},
           {[&] { requireObject(object["s"], "answer"); }, "answer",
            "The data couldn't be read because it isn't in the correct format (\"answer\")."}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure(read), std::make_pair(key, text));
  }
  EXPECT_EQ(optInt(object, "n"), std::nullopt);
  EXPECT_EQ(reqInt(nlohmann::json{{"five", 5.0}}, "five"), 5);
}

}  // namespace
}  // namespace quarnel::inference
