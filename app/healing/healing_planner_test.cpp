// The planner client against the loopback backend: the request it sends and what it makes of
// the answers, HTTP errors included.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/healing/healing_planner.hpp"
#include "app/inference/inference_error.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "app/vision/image.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::healing {
namespace {

using quarnel::testing::InferenceBackend;
using nlohmann::json;

struct Planner : ::testing::Test {
  inference::test::InferenceFixture ai;
  HealingInferenceClient planner{ai.client};
  std::vector<InferenceBackend::PromptRequest> seen;
  std::mutex mutex;

  HealingPlannerContext context() {
    HealingPlannerContext made;
    made.failedInteractionType = "TapInteraction";
    made.failedPrompt = "Continue";
    made.errorDescription = "Validation failed";
    made.platform = core::TargetPlatform::android;
    made.attemptNumber = 2;
    made.toolboxSpec = "builtIn, tap, scroll, delay";
    made.testName = "Checkout";
    made.failedStepPosition = 3;
    made.totalStepsInTest = 4;
    return made;
  }
  void answer(std::function<quarnel::testing::BackendResponse()> reply) {
    ai.stand.respond("selfHealingPlanner", [this, reply](const InferenceBackend::PromptRequest& request) {
      std::lock_guard lock(mutex);
      seen.push_back(request);
      return reply();
    });
  }
  static quarnel::testing::BackendResponse steps(const json& result) { return InferenceBackend::answer(result.dump()); }
};

TEST_F(Planner, SendsAllElevenParametersAndDecodesTheRecoverySteps) {
  answer([] {
    return steps({{"reasoning", "A dialog covers the button"},
                  {"healingSteps", json::array({{{"type", "tap"}, {"title", "Dismiss"}, {"description", "Not now"}}})},
                  {"userFacingReason", "A dialog was in the way"}});
  });
  auto response = planner.plan(context());
  EXPECT_EQ(response.reasoning, "A dialog covers the button");
  ASSERT_EQ(response.healingSteps.size(), 1u);
  EXPECT_EQ(response.healingSteps[0].description, "Not now");
  EXPECT_EQ(response.userFacingReason, "A dialog was in the way");
  EXPECT_FALSE(response.skipFailedStep);

  ASSERT_EQ(seen.size(), 1u);
  const auto& params = seen[0].params;
  EXPECT_EQ(params.size(), 11u);
  EXPECT_EQ(params["imageS3Key"], "");
  EXPECT_EQ(params["platform"], "android");
  EXPECT_EQ(params["surroundingSteps"], json::array());
  EXPECT_EQ(params["failedStepPosition"], 3);
  auto envelope = json::parse(seen[0].request.body);
  EXPECT_EQ(envelope["hasLocalSupport"], false);
  EXPECT_EQ(envelope["localEngines"], json::array());
  EXPECT_TRUE(ai.stand.intentRequests().empty());
}

TEST_F(Planner, UploadsTheFailureImageAndSendsItsKey) {
  answer([] { return steps({{"reasoning", "Nothing to do"}, {"healingSteps", json::array()}, {"skipFailedStep", true}}); });
  auto withImage = context();
  withImage.failureImage = std::make_shared<const vision::Image>(inference::test::InferenceFixture::screenshot());
  withImage.surroundingSteps = {{1, "previous", "Tap", "TAP", "Log in", "succeeded"}};
  auto response = planner.plan(withImage);
  EXPECT_EQ(response.skipFailedStep, true);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].params["imageS3Key"], "");
  EXPECT_TRUE(seen[0].image);
  EXPECT_EQ(seen[0].params["surroundingSteps"][0]["relation"], "previous");
  EXPECT_EQ(json::parse(seen[0].request.body)["hasLocalSupport"], false);
}

TEST_F(Planner, TurnsBadAnswersIntoErrors) {
  struct Case {
    quarnel::testing::BackendResponse reply;
    std::string message;
  } cases[] = {
      {InferenceBackend::reply(404, "missing"), "HTTP 404: missing"},
      {InferenceBackend::reply(200, R"({"success":false,"error":"quota"})"), "quota"},
      {InferenceBackend::reply(200, R"({"success":false})"), "Unknown error"},
      {InferenceBackend::reply(200, R"({"success":true})"), "selfHealingPlanner: missing result"},
  };
  for (const auto& c : cases) {
    answer([reply = c.reply] { return reply; });
    try {
      planner.plan(context());
      ADD_FAILURE() << c.message;
    } catch (const inference::InferenceError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
  answer([] { return steps({{"reasoning", "r"}, {"healingSteps", json::array({{{"type", "tap"}, {"title", "T"}}})}}); });
  EXPECT_THROW(planner.plan(context()), core::DecodingError);
  answer([] { return InferenceBackend::reply(500, "down"); });
  EXPECT_THROW(planner.plan(context()), inference::InferenceError);
  auto codes = ai.analyticsService->codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), "inference/http_404"), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), "inference/success_false"), codes.end());
}

}  // namespace
}  // namespace quarnel::healing
