#include "app/inference/segmentation_client.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/inference/testing/test_fixture.hpp"
#include "app/vision/image_utils.hpp"
#include "base/error.hpp"
#include "testing/thrown.hpp"

namespace quarnel::inference {
namespace {
using nlohmann::json;
using test::InferenceFixture;
using testing::InferenceBackend;

struct SegmentationWorld : InferenceFixture {
  std::shared_ptr<SegmentationClient> segmentation;
  SegmentationWorld() {
    SegmentationClient::Dependencies deps;
    deps.transport = transport;
    deps.identityPoolClient = client->dependencies().identityPoolClient;
    deps.refreshTokensCoalesced = client->dependencies().refreshTokensCoalesced;
    deps.idToken = client->dependencies().idToken;
    deps.clock = clock;
    deps.costs = ledger;
    segmentation = SegmentationClient::create(std::move(deps));
  }
};

template <class F>
SegmentationClientError segmentationErrorOf(F&& call) {
  return testing::thrownBy(std::forward<F>(call), SegmentationClientError::notAuthenticated());
}

TEST(SegmentationClient, UploadsAThreeQuarterScreenshotAndBooksTheCredits) {
  SegmentationWorld world;
  auto screenshot = vision::Image::fromPixels(cv::Mat(2001, 1001, CV_8UC4, cv::Scalar(10, 20, 30, 255)));

  auto [mask, provider] = world.segmentation->segment(screenshot);

  EXPECT_EQ(mask.pixelWidth(), 1);
  EXPECT_EQ(provider, AISegmentationProvider::gemini);
  EXPECT_EQ(json::parse(world.stand.intentRequests().at(0).body), json({{"mime", "image/jpeg"}}));
  auto uploaded = vision::ImageUtils::imageFromData(world.stand.putRequests().at(0).body);
  ASSERT_TRUE(uploaded);
  EXPECT_EQ(uploaded->pixelWidth(), 750);
  EXPECT_EQ(uploaded->pixelHeight(), 1500);
  auto request = world.stand.functionRequests().at(0);
  EXPECT_EQ(world.stand.lastSignatureProblem(), "");
  EXPECT_EQ(json::parse(request.body),
            json({{"imageS3Key", "uploads/1.jpg"}, {"resolution", {{"width", 750}, {"height", 1500}}}}));
  ASSERT_EQ(world.ledger->current.size(), 1u);
  EXPECT_EQ(world.ledger->current[0].requestType, AIRequestType::imageGeneration);
  EXPECT_EQ(world.ledger->current[0].promptType, "segmentation");
  EXPECT_EQ(world.ledger->current[0].actualCreditsUsed, 0.25);
}

TEST(SegmentationClient, ReportsEachFailureAsItsOwnError) {
  struct Case {
    std::vector<testing::BackendResponse> intents, segmentations;
    SegmentationClientError::Kind kind;
    std::string message;
    std::size_t posts;
    std::size_t bookings;
  };
  const std::string mask = InferenceBackend::kOnePixelPngBase64;
  std::vector<Case> cases{
      {{InferenceBackend::reply(401, "expired")}, {}, SegmentationClientError::Kind::imageUploadFailed,
       "Upload intent failed: expired", 0, 0},
      {{}, {InferenceBackend::reply(403, "no"), InferenceBackend::reply(403, "still no")},
       SegmentationClientError::Kind::requestFailed, "HTTP 403: still no", 2, 0},
      {{}, {InferenceBackend::reply(503, "busy")}, SegmentationClientError::Kind::requestFailed, "HTTP 503: busy", 1, 0},
      {{}, {InferenceBackend::reply(200, R"({"success":true})")}, SegmentationClientError::Kind::requestFailed,
       "Unknown error", 1, 0},
      {{}, {InferenceBackend::reply(200, R"({"success":false,"maskBase64":")" + mask + R"(","error":"too dark"})")},
       SegmentationClientError::Kind::requestFailed, "too dark", 1, 0},
      {{}, {InferenceBackend::reply(200, R"({"success":true,"maskBase64":"aGVsbG8=","credits":{"used":1,"remaining":1,"creditToDollar":1}})")},
       SegmentationClientError::Kind::invalidResponse, "Failed to decode mask from base64", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    SegmentationWorld world;
    world.stand.scriptIntents(c.intents);
    world.stand.scriptSegmentations(c.segmentations);
    auto error = segmentationErrorOf([&] { world.segmentation->segment(InferenceFixture::screenshot(8, 8)); });
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.message(), c.message);
    EXPECT_EQ(world.stand.functionRequests().size(), c.posts);
    EXPECT_EQ(world.ledger->current.size(), c.bookings);
  }
}

TEST(SegmentationClient, NamesOnlyTheProvidersItKnows) {
  for (auto [name, want] : std::vector<std::pair<std::string, std::optional<AISegmentationProvider>>>{
           {"Gemini", AISegmentationProvider::gemini}, {"GPT", AISegmentationProvider::gpt}, {"claude", std::nullopt}}) {
    EXPECT_EQ(SegmentationClient::provider(SegmentationUsage{"m", name, 0, 0}), want) << name;
  }
  EXPECT_EQ(SegmentationClient::provider(std::nullopt), std::nullopt);
  EXPECT_THROW(SegmentationResponse::decode(R"({"success":true,"usage":{"model":"m","provider":"gpt","inputTokens":1}})"),
               Error);
}

}  // namespace
}  // namespace quarnel::inference
