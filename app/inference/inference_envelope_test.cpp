/*
 * Checks the inference wire format and the metadata tracker together. The decoding and envelope
 * tests feed literal JSON in and compare the names and members that come out. The tracker tests
 * build answers through the same decoder, then record them either through an executor that the
 * test drains by hand or directly from several threads.
 */
#include "app/inference/inference_envelope.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "app/inference/inference_meta_tracker.hpp"
#include "base/error.hpp"
#include "base/executor.hpp"

namespace quarnel::inference {
namespace {

// A bare member without outer braces, so that tests can splice it into a body of their own. It
// leaves out packIntent and runtimeConfigUpdatedAt, which shows that metadata decodes without
// them.
constexpr const char* kEnvelopeMeta =
    R"("meta":{"promptId":"p","packVersion":"1","resolvedVia":"pack","model":"m","provider":"gpt","schemaHash":"h","backendVersion":"b"})";

TEST(InferenceResponseDecoding, AcceptsOptionalBlocksAndRefusesMalformedOnes) {
  struct Case {
    std::string body;
    bool decodes;
  };
  // The accepted rows cover a minimal body, null blocks with an unknown member, a failed answer
  // that still carries metadata, and a full local request. Most refused rows break one thing each:
  // a missing or mistyped `success`, an unknown route, an incomplete block, a missing tool or a
  // root that is no object.
  for (const auto& c : std::vector<Case>{
           {R"({"success":true})", true},
           {R"({"success":true,"result":null,"meta":null,"extra":1})", true},
           {std::string(R"({"success":false,)") + kEnvelopeMeta + "}", true},
           {R"({"result":{}})", false},
           {R"({"success":"true"})", false},
           {R"({"success":true,"meta":{"promptId":"p","packVersion":"1","resolvedVia":"guess","model":"m","provider":"gpt","schemaHash":"h","backendVersion":"b"}})", false},
           {R"({"success":true,"credits":{"used":1,"remaining":2}})", false},
           {R"({"success":true,"usage":{"inputTokens":1}})", false},
           {R"({"success":true,"localRequest":{"system":"s","user":"u","tool":{},"model":"m","generationConfig":{"temperature":0,"maxTokens":5},"expectsImage":false}})", true},
           {R"({"success":true,"localRequest":{"system":"s","user":"u","model":"m","generationConfig":{"temperature":0,"maxTokens":5},"expectsImage":false}})", false},
           {"[true]", false},
       }) {
    // Names the body in a failure message, since all rows share the same two assertions.
    SCOPED_TRACE(c.body);
    if (c.decodes) {
      EXPECT_NO_THROW(InferenceResponse::decode(c.body));
    } else {
      EXPECT_THROW(InferenceResponse::decode(c.body), quarnel::Error);
    }
  }
  auto bare = InferenceResponse::decode(R"({"success":true,"result":null})");
  EXPECT_TRUE(bare.success);
  EXPECT_FALSE(bare.result || bare.meta || bare.credits || bare.usage || bare.localRequest || bare.error);
}

TEST(InferenceEnvelope, NamesEveryPromptTypeByItsCaseAndCarriesTheFixedMembers) {
  EXPECT_EQ(wireName(PromptType::itemIdentification), "itemIdentification");
  EXPECT_EQ(wireName(PromptType::extractSessionUDIs), "extractSessionUDIs");
  // The first and last entries and one near the end are compared, so a name dropped or inserted
  // between them shifts at least one result.
  EXPECT_EQ(wireName(PromptType::touchTargetTriangulation), "touchTargetTriangulation");
  EXPECT_EQ(inferencePlatformFromRawValue("iOS"), InferencePlatform::iOS);
  EXPECT_EQ(inferencePlatformFromRawValue("ios"), std::nullopt);
  auto envelope = makeInferenceEnvelope(PromptType::goalPlanner, InferencePlatform::android, nlohmann::json::object(),
                                        false, {});
  EXPECT_EQ(envelope["platform"], "android");
  EXPECT_EQ(envelope["clientPromptPack"], "1.0.0");
  EXPECT_EQ(envelope["clientAcceptsUpTo"], "1.x");
  EXPECT_EQ(envelope["localEngines"], nlohmann::json::array());
  // The exact count catches a member added to or lost from the envelope that the lookups above do
  // not name.
  EXPECT_EQ(envelope.size(), 9u);
}

InferenceResponse answerWithMeta(const std::string& provider) {
  auto response = InferenceResponse::decode(std::string(R"({"success":true,)") + kEnvelopeMeta + "}");
  response.meta->provider = provider;
  return response;
}

TEST(InferenceMetaTracking, KeepsTheThirtyNewestEntriesOnTheMainLoop) {
  auto loop = std::make_shared<base::IoContextExecutor>();
  InferenceMetaTracker tracker(loop);
  // This answer has no metadata, so nothing is queued for it and the next one becomes the first
  // entry.
  tracker.recordMeta(InferenceResponse::decode(R"({"success":true})"), "visualCheck", std::nullopt);
  tracker.recordMeta(answerWithMeta("provider-0"), "visualCheck", std::nullopt);
  EXPECT_FALSE(tracker.latest()) << "appended only once the main loop runs";
  loop->runUntilIdle();
  ASSERT_TRUE(tracker.latest());
  EXPECT_EQ(tracker.latest()->provider, "provider-0");
  // Together with provider-0 this makes 31 entries for 30 places. Each goes in at the front, so
  // provider-30 ends up first, provider-1 last, and provider-0 drops out.
  for (int i = 1; i <= 30; ++i) tracker.recordMeta(answerWithMeta("provider-" + std::to_string(i)), "dragBrain", std::nullopt);
  loop->runUntilIdle();
  const auto& recent = tracker.recent().value();
  ASSERT_EQ(recent.size(), 30u);
  EXPECT_EQ(recent.front().provider, "provider-30");
  EXPECT_EQ(recent.back().provider, "provider-1");
  EXPECT_EQ(recent.front().promptType, "dragBrain");

  tracker.recordMeta(answerWithMeta("same"), "visualCheck", std::nullopt);
  tracker.recordMeta(answerWithMeta("same"), "visualCheck", std::nullopt);
  loop->runUntilIdle();
  // Two recordings of the same answer stay separate entries: each gets a random id, and the
  // defaulted equality compares it, so they differ even if their times coincide.
  EXPECT_NE(tracker.recent().value()[0].id, tracker.recent().value()[1].id);
  EXPECT_FALSE(tracker.recent().value()[0] == tracker.recent().value()[1]);
}

TEST(InferenceMetaTracking, KeepsEveryEntryOfCallersRecordingAtOnceWithoutAMainLoop) {
  // Without an executor each append runs on the thread that records, which is what makes the
  // writers collide.
  InferenceMetaTracker tracker;
  std::vector<std::thread> writers;
  for (int writer = 0; writer < 4; ++writer) {
    // `writer` is captured by value because the loop changes it while the threads run.
    writers.emplace_back([&tracker, writer] {
      for (int i = 0; i < 5; ++i) {
        tracker.recordMeta(answerWithMeta("w" + std::to_string(writer)), "visualCheck", std::nullopt);
      }
    });
  }
  // Joining first means that no append is still running when the list is read, and that no thread
  // outlives the tracker it refers to.
  for (auto& thread : writers) thread.join();
  // Four writers with five entries each make 20, below the limit of 30, so a shortfall can only be
  // a lost append and not trimming.
  EXPECT_EQ(tracker.recent().value().size(), 20u);
}

}  // namespace
}  // namespace quarnel::inference
