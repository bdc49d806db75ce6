/*
 * Drives the client against a scripted backend and checks both what the caller gets back and what
 * went over the wire. A test scripts the replies per prompt, or for upload intents, uploads and
 * usage reports, runs a client call, then reads the recorded requests, the credit ledger and the
 * analytics codes. All of that lives in the fixture, so cases that count requests or refreshes
 * each build their own. Replies have to be scripted before the call, because the client blocks
 * until it has an answer or an error.
 */
#include "app/inference/inference_client.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/inference/testing/test_fixture.hpp"
#include "app/vision/image_utils.hpp"
#include "testing/thrown.hpp"

namespace quarnel::inference {
namespace {
using nlohmann::json;
using test::InferenceFixture;
using testing::BackendResponse;
using testing::InferenceBackend;

// Returns the parsed document by value, so a chained index such as bodyOf(r)["params"] refers into
// a temporary that dies at the end of the statement. Copy what is needed later. Indexing an object
// by a missing key yields null, so an absent field shows up as a failed comparison and not as an
// exception.
json bodyOf(const testing::BackendRequest& request) { return json::parse(request.body); }

// Comparing whole key sets makes an added field fail a test just as a missing one does, whatever
// order the fields were written in.
std::set<std::string> keysOf(const json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

template <class F>
InferenceError inferenceErrorOf(F&& call) {
  return testing::thrownBy(std::forward<F>(call), InferenceError::notAuthenticated());
}

TEST(InferencePipeline, SendsASignedEnvelopeWithTheIdentityTokenAndNoScreenshot) {
  InferenceFixture world;
  world.stand.script("itemIdentification", {InferenceBackend::answer(R"({"description":"Log in","tileId":3})")});

  auto answer = world.client->itemIdentification("Log in button", "subTile", 7, nullptr, InferencePlatform::android);

  // The service may name one tile as "tileId" or several as "tileIds"; the decoder turns the
  // single 3 into the list {3}, so callers handle one shape only.
  EXPECT_EQ(answer.tileIds, std::vector<std::int64_t>{3});
  auto requests = world.stand.functionRequests();
  // ASSERT and not EXPECT before indexing: it leaves the test on a wrong count, where requests[0]
  // on an empty vector would be undefined behaviour.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(world.stand.lastSignatureProblem(), "");
  EXPECT_EQ(requests[0].header("x-id-token"), world.idToken());
  EXPECT_TRUE(requests[0].header("authorization").starts_with("AWS4-HMAC-SHA256 Credential="));
  EXPECT_NE(requests[0].header("authorization").find("/us-east-1/lambda/aws4_request"), std::string::npos);
  auto envelope = bodyOf(requests[0]);
  // A field added to the envelope has to be added here too. The last two names are present even
  // when no engine is enabled; they then hold false and an empty array.
  EXPECT_EQ(keysOf(envelope), (std::set<std::string>{"promptType", "platform", "params", "clientPromptPack",
                                                      "clientAcceptsUpTo", "appVersion", "appBuild",
                                                      "hasLocalSupport", "localEngines"}));
  EXPECT_EQ(envelope["promptType"], "itemIdentification");
  EXPECT_EQ(envelope["platform"], "android");
  EXPECT_EQ(envelope["clientPromptPack"], "1.0.0");
  EXPECT_EQ(envelope["clientAcceptsUpTo"], "1.x");
  EXPECT_EQ(envelope["hasLocalSupport"], false);
  EXPECT_EQ(envelope["localEngines"], json::array());
  // The whole object is compared: an optional that has a value is sent as a plain number, and the
  // image key is sent as an empty string when there is no screenshot, not left out.
  EXPECT_EQ(envelope["params"],
            json({{"description", "Log in button"}, {"variant", "subTile"}, {"parentTileId", 7}, {"imageS3Key", ""}}));
  EXPECT_TRUE(world.stand.intentRequests().empty());
}

TEST(InferencePipeline, OffersEnabledEnginesOnlyWhenNoScreenshotIsUploaded) {
  InferenceFixture world;
  world.enableLocalEngines(true, true);
  auto image = InferenceFixture::screenshot(64, 32);
  world.stand.script("itemIdentification", {InferenceBackend::answer(R"({"description":"Settings","tileIds":[2]})")});

  world.client->itemIdentification("Settings", "multiTile", std::nullopt, nullptr, InferencePlatform::iOS);
  // With an image the local offer moves to the upload intent, which comes first and can hand the
  // prompt to an engine before anything is uploaded. Once the image is uploaded, the envelope that
  // follows offers no engines.
  world.client->itemIdentification("Settings", "multiTile", std::nullopt, &image, InferencePlatform::iOS);

  auto requests = world.stand.functionRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(bodyOf(requests[0])["hasLocalSupport"], true);
  EXPECT_EQ(bodyOf(requests[0])["localEngines"], json({"ollama", "claude-subscription"}));
  EXPECT_FALSE(bodyOf(requests[0])["params"].contains("parentTileId"));

  // The intent carries the prompt context with the empty key; the envelope carries the key.
  auto intents = world.stand.intentRequests();
  // Two calls but one intent: the call without an image never asks for an upload.
  ASSERT_EQ(intents.size(), 1u);
  EXPECT_EQ(intents[0].header("authorization"), "Bearer " + world.idToken());
  auto intent = bodyOf(intents[0]);
  EXPECT_EQ(intent["mime"], "image/jpeg");
  EXPECT_EQ(intent["promptType"], "itemIdentification");
  EXPECT_EQ(intent["hasLocalSupport"], true);
  EXPECT_EQ(intent["params"]["imageS3Key"], "");
  auto puts = world.stand.putRequests();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].header("content-type"), "image/jpeg");
  ASSERT_GE(puts[0].body.size(), 2u);
  // The first two bytes of a JPEG are FF D8. The cast matters where char is signed: there the byte
  // FF would read as -1 and never equal 255.
  EXPECT_EQ(static_cast<unsigned char>(puts[0].body[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(puts[0].body[1]), 0xD8);
  auto decoded = vision::ImageUtils::imageFromData(puts[0].body);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixelWidth(), 64);  // full size, never scaled
  EXPECT_EQ(decoded->pixelHeight(), 32);
  auto sent = bodyOf(requests[1]);
  EXPECT_EQ(sent["hasLocalSupport"], false);
  EXPECT_EQ(sent["localEngines"], json::array());
  EXPECT_EQ(sent["params"]["imageS3Key"], "uploads/1.jpg");
}

TEST(InferencePipeline, MapsStatusesToTypedErrorsWithTheirTextsAndAnalyticsCodes) {
  struct Case {
    BackendResponse answer;
    InferenceError::Kind kind;
    std::string description;
    std::vector<std::string> codes;
  };
  // The 400 case carries a body that would decode as a success, so it shows that the status is
  // judged before the body. Status 600 lies outside 5xx and is an ordinary failed request, and a
  // body that is not valid UTF-8 is replaced by "Unknown error". An empty codes list means that
  // nothing is tracked: this holds for 429, 503 and a missing result. 401 and 403 are not in this
  // table because they cause a second request.
  std::vector<Case> cases{
      {InferenceBackend::reply(503, "busy"), InferenceError::Kind::serviceUnavailable,
       "Quarnel's AI service is temporarily unavailable (HTTP 503)", {}},
      {InferenceBackend::reply(429, "slow down"), InferenceError::Kind::serviceUnavailable,
       "Quarnel's AI service is temporarily unavailable (HTTP 429)", {}},
      {InferenceBackend::reply(400, R"({"success":true,"result":{"description":"x","tileIds":[1]}})"), InferenceError::Kind::requestFailed,
       R"(Request failed: HTTP 400: {"success":true,"result":{"description":"x","tileIds":[1]}})", {"inference/http_400"}},
      {InferenceBackend::reply(404, std::string("\xff\xfe", 2)), InferenceError::Kind::requestFailed, "Request failed: HTTP 404: Unknown error",
       {"inference/http_404"}},
      {InferenceBackend::reply(600, "odd"), InferenceError::Kind::requestFailed, "Request failed: HTTP 600: odd", {"inference/http_600"}},
      {InferenceBackend::reply(200, R"({"success":false})"), InferenceError::Kind::requestFailed, "Request failed: Unknown error",
       {"inference/success_false"}},
      {InferenceBackend::reply(200, R"({"success":false,"error":"no credits left"})"), InferenceError::Kind::requestFailed,
       "Request failed: no credits left", {"inference/success_false"}},
      {InferenceBackend::reply(200, R"({"success":true})"), InferenceError::Kind::invalidResponse, "Invalid response: No result in response", {}},
      {InferenceBackend::reply(200, R"({"success":true,"result":null})"), InferenceError::Kind::invalidResponse,
       "Invalid response: No result in response", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    // A new fixture for each case keeps the code list and the request count at zero before the
    // call; a shared one would add up over the loop.
    InferenceFixture world;
    world.stand.script("itemIdentification", {c.answer});
    auto error = inferenceErrorOf(
        [&] { world.client->itemIdentification("x", "multiTile", std::nullopt, nullptr, InferencePlatform::iOS); });
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.errorDescription(), c.description);
    EXPECT_EQ(world.analyticsService->codes(), c.codes);
    EXPECT_EQ(world.stand.functionRequests().size(), 1u) << "statuses are never retried";
  }
}

TEST(InferencePipeline, ReauthenticatesOnceAfterARefusedIdentity) {
  {
    InferenceFixture world;
    world.stand.script("visualCheck", {InferenceBackend::reply(401, "expired"), InferenceBackend::answer(R"({"boolValue":true})")});
    auto answer = world.client->visualCheck("Banner shows", std::nullopt, nullptr, InferencePlatform::iOS, false, false);
    EXPECT_TRUE(answer.boolValue);
    // The visualCheck script holds the refusal first and the good answer second, so a true answer
    // together with one refresh shows that the same prompt was sent again after the token was
    // renewed.
    EXPECT_EQ(world.refreshes.load(), 1);
    ASSERT_EQ(world.stand.functionRequests().size(), 2u);
    EXPECT_EQ(world.stand.functionRequests()[1].header("x-id-token"), world.idToken())
        << "the re-run carries the token read after the refresh";
    EXPECT_EQ(world.stand.lastSignatureProblem(), "");
  }
  {
    InferenceFixture world;
    world.stand.script("visualCheck", {InferenceBackend::reply(403, "denied")});
    auto error = inferenceErrorOf(
        [&] { world.client->visualCheck("Banner", std::nullopt, nullptr, InferencePlatform::iOS, false, false); });
    EXPECT_EQ(error.errorDescription(), "Request failed: HTTP 403: denied");
    // One refresh for two refusals: the re-run may not re-authenticate again, which keeps a
    // permanently refused user from looping. The second 403 is then handled like any other failed
    // status, and its code is tracked once, not once per request.
    EXPECT_EQ(world.refreshes.load(), 1);
    EXPECT_EQ(world.stand.functionRequests().size(), 2u);
    EXPECT_EQ(world.analyticsService->codes(), std::vector<std::string>{"inference/http_403"});
  }
}

TEST(InferencePipeline, BooksCreditsBeforeFindingTheResultMissingButNotForAFailedAnswer) {
  InferenceFixture world;
  constexpr const char* kCredits = R"("credits":{"used":0.25,"remaining":9,"creditToDollar":0.01})";
  // Both bodies carry the same credits and neither has a result; they differ only in "success".
  // The first books 0.25 and then fails for want of a result, the second fails before booking.
  // Moving the booking after the result check would lose credits that the service has already
  // charged.
  world.stand.script("itemIdentification",
                     {InferenceBackend::reply(200, std::string(R"({"success":true,)") + kCredits + "}"),
                      InferenceBackend::reply(200, std::string(R"({"success":false,)") + kCredits + "}")});
  auto missing = inferenceErrorOf(
      [&] { world.client->itemIdentification("x", "multiTile", std::nullopt, nullptr, InferencePlatform::iOS); });
  EXPECT_EQ(missing.errorDescription(), "Invalid response: No result in response");
  ASSERT_EQ(world.ledger->current.size(), 1u);
  // Exact comparison is fine here because 0.25 has an exact binary representation.
  EXPECT_EQ(world.ledger->current[0].actualCreditsUsed, 0.25);
  EXPECT_EQ(world.ledger->current[0].promptType, "itemIdentification");
  auto failed = inferenceErrorOf(
      [&] { world.client->itemIdentification("x", "multiTile", std::nullopt, nullptr, InferencePlatform::iOS); });
  EXPECT_EQ(failed.kind(), InferenceError::Kind::requestFailed);
  EXPECT_EQ(world.ledger->current.size(), 1u) << "an unsuccessful answer books nothing";
}

TEST(InferencePipeline, RetriesConnectivityFailuresThreeTimesWithGrowingPauses) {
  InferenceFixture world(InferenceBackend::refusedUrl());
  auto start = world.clock->now();
  try {
    world.client->itemIdentification("x", "multiTile", std::nullopt, nullptr, InferencePlatform::iOS);
    FAIL() << "a refused connection must fail";
  } catch (const environment::UrlError& error) {
    EXPECT_EQ(error.code(), environment::UrlErrorCode::cannotConnectToHost);
  }
  // The equality is exact because the fixture's clock moves by the pauses alone and not by the
  // time the test really takes. Changing the number of retries or the length of a pause changes
  // this sum.
  EXPECT_EQ(world.clock->now() - start, std::chrono::milliseconds(1200));
}

TEST(InferencePipeline, RetriesOnlyItsFourConnectivityCodesWhileUploadsAlsoRetryLostAndTimedOut) {
  using Code = environment::UrlErrorCode;
  struct Case {
    Code code;
    bool request, upload;
  };
  // A lost connection or a time-out can strike after the server has received the request, so
  // sending a prompt again could run it twice; these two are retried for uploads only. The last
  // three rows are final on both paths, cancellation among them, since a retry would defy the
  // caller's wish to stop.
  for (const auto& c : std::vector<Case>{{Code::notConnectedToInternet, true, true},
                                         {Code::cannotConnectToHost, true, true},
                                         {Code::cannotFindHost, true, true},
                                         {Code::dnsLookupFailed, true, true},
                                         {Code::networkConnectionLost, false, true},
                                         {Code::timedOut, false, true},
                                         {Code::secureConnectionFailed, false, false},
                                         {Code::cancelled, false, false},
                                         {Code::badServerResponse, false, false}}) {
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(InferenceClient::isRetryableURLError(c.code), c.request);
    EXPECT_EQ(InferenceClient::isUploadRetryableURLError(c.code), c.upload);
  }
}

TEST(InferencePipeline, HonoursCancellationBeforeSending) {
  InferenceFixture world;
  base::CancellationToken token;
  token.cancel();
  try {
    world.client->itemIdentification("x", "multiTile", std::nullopt, nullptr, InferencePlatform::iOS, token);
    FAIL();
  } catch (const environment::UrlError& error) {
    // Cancellation before sending gives the same error type and code as cancellation during a
    // request, so a caller needs one handler for both.
    EXPECT_EQ(error.code(), environment::UrlErrorCode::cancelled);
  }
  EXPECT_TRUE(world.stand.functionRequests().empty());
}

TEST(InferencePipeline, ATruncatedOrMalformedAnswerIsTheDecodersError) {
  // The three bodies break at different depths: JSON cut off midway, valid JSON with a string
  // where "used" needs a number, and no JSON at all. In the second, "success" is true, yet the bad
  // credits field fails the whole decode, so nothing is booked.
  for (const char* body : {R"({"success":tr)", R"({"success":true,"credits":{"used":"one"}})", "<html>oops</html>"}) {
    SCOPED_TRACE(body);
    InferenceFixture world;
    world.stand.script("itemIdentification", {InferenceBackend::reply(200, body)});
    EXPECT_THROW(world.client->itemIdentification("x", "multiTile", std::nullopt, nullptr, InferencePlatform::iOS),
                 quarnel::Error);
    EXPECT_TRUE(world.analyticsService->codes().empty());
    EXPECT_TRUE(world.ledger->current.empty());
  }
}

TEST(InferencePipeline, ACallToASilentServerEndsWhenItsTaskIsCancelled) {
  InferenceFixture world;
  auto silent = InferenceBackend::reply(200, R"({"success":true,"result":{}})");
  // Long enough that a cancellation noticed by the transport's once-a-second progress check on
  // a loaded machine still lands before the answer; the stand-in sleeps it out on close.
  silent.delay = std::chrono::milliseconds(3000);
  world.stand.script("itemIdentification", {silent});
  base::CancellationToken token;
  // Waits until the backend has recorded the request before cancelling. Cancelling sooner could
  // stop the call before it is sent, which is a different path with its own test.
  std::thread canceller([&] {
    while (world.stand.functionRequests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    token.cancel();
  });
  try {
    world.client->itemIdentification("x", "multiTile", std::nullopt, nullptr, InferencePlatform::iOS, token);
    // ADD_FAILURE and not FAIL, because FAIL returns from the test at once. The thread would then
    // be destroyed while still joinable, and that ends the whole process through std::terminate.
    ADD_FAILURE() << "a cancelled call must not answer";
  } catch (const environment::UrlError& error) {
    EXPECT_EQ(error.code(), environment::UrlErrorCode::cancelled);
  }
  canceller.join();
  // Still one request: the cancelled attempt is not retried.
  EXPECT_EQ(world.stand.functionRequests().size(), 1u);
}

TEST(InferencePipeline, FailsWithoutASignedInUserBeforeAnyRequest) {
  InferenceFixture world;
  // Empties the store that the sign-in is read from, so the token step fails and the call ends
  // before an envelope is sent.
  world.keychain.deleteAll();
  auto error = inferenceErrorOf(
      [&] { world.client->itemIdentification("x", "multiTile", std::nullopt, nullptr, InferencePlatform::iOS); });
  EXPECT_EQ(error.errorDescription(), "User is not authenticated");
  EXPECT_TRUE(world.stand.functionRequests().empty());
}

// Spliced in as the value after "localRequest": or "meta":, so each constant has to be one
// complete JSON object without a trailing comma.
constexpr const char* kLocalRequest =
    R"({"system":"judge","user":"is it there","tool":{"name":"answer"},"model":"llama","generationConfig":)"
    R"({"temperature":0.1,"maxTokens":256},"expectsImage":true})";
constexpr const char* kMeta =
    R"({"promptId":"vc","packVersion":"1.2.0","resolvedVia":"experiment","model":"llama","provider":"Gemini",)"
    R"("schemaHash":"abc","backendVersion":"9"})";

TEST(LocalRoute, CompletesAHandedBackPromptLocallyAndBooksTheReportedCredits) {
  InferenceFixture world;
  world.enableLocalEngines(true, false);
  // The first answer carries neither a result nor credits, only work to be done locally. The
  // client runs it, sends what the engine produced as a second request, and books from the reply
  // to that report. One visualCheck therefore makes two function requests but one ledger entry.
  world.stand.script("visualCheck",
                     {InferenceBackend::reply(200, std::string(R"({"success":true,"localRequest":)") + kLocalRequest + R"(,"meta":)" + kMeta + "}")});

  auto answer = world.client->visualCheck("Banner", std::nullopt, nullptr, InferencePlatform::iOS, false, false);

  EXPECT_TRUE(answer.boolValue);
  EXPECT_EQ(answer.reasoning, "local");
  auto requests = world.stand.functionRequests();
  ASSERT_EQ(requests.size(), 2u);
  // auto copies the element out of the temporary document; auto& would compile and leave a
  // dangling reference.
  auto report = bodyOf(requests[1])["localReport"];
  EXPECT_EQ(report["engine"], "ollama");
  // False although the local request says "expectsImage": true: the report tells whether the
  // caller supplied an image, not whether the prompt wanted one.
  EXPECT_EQ(report["hasImage"], false);
  EXPECT_EQ(report["inputTokens"], 12);
  EXPECT_EQ(report["outputTokens"], 34);
  // This answer names no request id, so the client makes up a UUID for the report. When an id is
  // handed out, as "req-1" is in the upload test, that one is reported.
  EXPECT_TRUE(base::Uuid::parse(report["requestId"].get<std::string>()));
  ASSERT_EQ(world.ledger->current.size(), 1u);
  EXPECT_EQ(world.ledger->current[0].actualCreditsUsed, 0.5);
  // The ledger shows a fixed model name and not the "llama" from the meta, whereas the provider
  // does come from the meta. The tracker keeps the provider's original spelling, "Gemini".
  EXPECT_EQ(world.ledger->current[0].model, "backend-credits");
  EXPECT_EQ(world.ledger->current[0].provider, CostAIProvider::gemini);
  EXPECT_EQ(world.ledger->current[0].promptType, "visualCheck");
  ASSERT_TRUE(world.tracker->latest());
  EXPECT_EQ(world.tracker->latest()->provider, "Gemini");
}

// The registry the client was given is the one engines are later built into.
TEST(LocalRoute, RunsOnTheRegistryItWasGiven) {
  InferenceFixture world;
  world.enableLocalEngines(true, false);
  // No "meta" in this answer, and the local route still completes: the field is optional.
  world.stand.script("visualCheck", {InferenceBackend::reply(
                                        200, std::string(R"({"success":true,"localRequest":)") + kLocalRequest + "}")});
  auto answer = world.client->visualCheck("Banner", std::nullopt, nullptr, InferencePlatform::iOS, false, false);
  EXPECT_EQ(answer.reasoning, "local");
  EXPECT_EQ(world.localModels->runs.load(), 1);
}

TEST(InferenceClientCreate, NamesTheMissingDependency) {
  InferenceFixture world;
  struct Case {
    const char* want;
    // Lambdas without captures convert to this plain function pointer. Each one removes a single
    // dependency from an otherwise complete set, so the message can only be about that one.
    void (*drop)(InferenceClient::Dependencies&);
  };
  for (auto [want, drop] : std::vector<Case>{
           {"InferenceClient needs a local model registry", [](auto& deps) { deps.localModels = nullptr; }},
           {"InferenceClient needs a meta tracker", [](auto& deps) { deps.metaTracker = nullptr; }},
           {"InferenceClient needs an analytics client", [](auto& deps) { deps.analytics = nullptr; }},
           {"InferenceClient needs an ID token reader", [](auto& deps) { deps.idToken = nullptr; }},
           {"InferenceClient needs cost accounting", [](auto& deps) { deps.costs = nullptr; }}}) {
    SCOPED_TRACE(want);
    // A copy, as dependencies() returns a reference to the client's own set; the removal must not
    // reach the fixture's client.
    auto deps = world.client->dependencies();
    drop(deps);
    try {
      InferenceClient::create(std::move(deps));
      ADD_FAILURE() << "made a client without it";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), want);
    }
  }
}

TEST(LocalRoute, FallsBackToTheCloudAfterAFailedLocalRun) {
  InferenceFixture world;
  world.enableLocalEngines(true, false);
  world.localModels->failure = test::ScriptedLocalModels::Failure::localEngine;
  // The cloud's second answer is false while the local engine would say true, so the value
  // returned shows which of them answered.
  world.stand.script("visualCheck", {InferenceBackend::reply(200, std::string(R"({"success":true,"localRequest":)") + kLocalRequest + "}"),
                                     InferenceBackend::answer(R"({"boolValue":false})")});

  auto answer = world.client->visualCheck("Banner", std::nullopt, nullptr, InferencePlatform::iOS, false, false);

  EXPECT_FALSE(answer.boolValue);
  EXPECT_EQ(world.localModels->preparations.load(), 1);
  auto requests = world.stand.functionRequests();
  ASSERT_EQ(requests.size(), 2u);
  // The repeated envelope withdraws the local offer, so the service has no reason to hand the
  // prompt back to the engine that has just failed.
  EXPECT_EQ(bodyOf(requests[1])["hasLocalSupport"], false);
  EXPECT_EQ(bodyOf(requests[1])["localEngines"], json::array());
}

TEST(LocalRoute, AReportWithoutCreditsFails) {
  InferenceFixture world;
  world.stand.script("visualCheck", {InferenceBackend::reply(200, std::string(R"({"success":true,"localRequest":)") + kLocalRequest + "}")});
  // Status 200 is not enough for a report: without credits there is nothing to book, so the call
  // fails although the engine had already produced an answer.
  world.stand.scriptReports({InferenceBackend::reply(200, R"({"success":true})")});
  auto error = inferenceErrorOf(
      [&] { world.client->visualCheck("Banner", std::nullopt, nullptr, InferencePlatform::iOS, false, false); });
  EXPECT_EQ(error.message(), "Local usage report failed (HTTP 200)");
}

TEST(ScreenshotUpload, AnIntentWithALocalRequestIsAnsweredWithoutUploading) {
  // The three outcomes are: the engine answers and nothing is uploaded; the engine itself fails,
  // so the image is uploaded and the cloud answers; or an InferenceError is raised, which goes
  // straight to the caller without a fallback.
  for (auto failure : {test::ScriptedLocalModels::Failure::none, test::ScriptedLocalModels::Failure::localEngine,
                       test::ScriptedLocalModels::Failure::inference}) {
    SCOPED_TRACE(static_cast<int>(failure));
    InferenceFixture world;
    world.localModels->failure = failure;
    world.stand.scriptIntents({InferenceBackend::reply(
        200, std::string(R"({"key":"{KEY}","putUrl":"{PUT_URL}","contentType":"image/jpeg",)"
                         R"("requestId":"req-1","meta":)") +
                 kMeta + R"(,"localRequest":)" + kLocalRequest + "}")});
    world.stand.script("visualCheck", {InferenceBackend::answer(R"({"boolValue":true,"reasoning":"cloud"})")});
    auto image = InferenceFixture::screenshot();
    try {
      auto answer = world.client->visualCheck("Banner", std::nullopt, &image, InferencePlatform::iOS, false, false);
      // Reached only if the call returned, so it fails the case that should have thrown. The check
      // in the catch block covers the opposite mistake.
      EXPECT_NE(failure, test::ScriptedLocalModels::Failure::inference);
      EXPECT_EQ(answer.reasoning, failure == test::ScriptedLocalModels::Failure::none ? "local" : "cloud");
    } catch (const InferenceError& error) {
      EXPECT_EQ(failure, test::ScriptedLocalModels::Failure::inference);
      EXPECT_EQ(error.message(), "quota");
    }
    bool uploaded = failure == test::ScriptedLocalModels::Failure::localEngine;
    EXPECT_EQ(world.stand.putRequests().size(), uploaded ? 1u : 0u);
    if (failure == test::ScriptedLocalModels::Failure::none) {
      auto requests = world.stand.functionRequests();
      ASSERT_EQ(requests.size(), 1u);  // only the report
      auto report = bodyOf(requests[0]);
      EXPECT_EQ(report["hasLocalSupport"], true);
      EXPECT_EQ(report["localReport"]["requestId"], "req-1");
      EXPECT_EQ(report["localReport"]["hasImage"], true);
      EXPECT_TRUE(world.localModels->sawImage);
    }
  }
}

TEST(ScreenshotUpload, FailuresAreTheirOwnErrors) {
  struct Case {
    std::vector<BackendResponse> intents, puts;
    std::string message;
    int putCount;
  };
  // Only status 200 counts at either step: 201 for the intent and 204 for the upload are failures.
  // An empty list leaves that step to succeed, which is how the third case reaches its PUT. The
  // last case is stopped by the unusable URL before any PUT is sent.
  std::vector<Case> cases{
      {{InferenceBackend::reply(201, "created")}, {}, "Upload intent failed (HTTP 201): created", 0},
      {{InferenceBackend::reply(500, std::string("\xc3\x28", 2))}, {}, "Upload intent failed (HTTP 500): Unknown", 0},
      {{}, {InferenceBackend::reply(204, "")}, "S3 upload failed", 1},
      {{InferenceBackend::reply(200, R"({"key":"k","putUrl":"not a url","contentType":"image/jpeg"})")}, {},
       "Backend returned an invalid presigned URL", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    InferenceFixture world;
    world.stand.scriptIntents(c.intents);
    world.stand.scriptPuts(c.puts);
    auto image = InferenceFixture::screenshot();
    auto error = inferenceErrorOf([&] {
      world.client->touchTargetTriangulation("Log in", image, InferencePlatform::iOS);
    });
    EXPECT_EQ(error.kind(), InferenceError::Kind::imageUploadFailed);
    EXPECT_EQ(error.message(), c.message);
    EXPECT_EQ(world.stand.putRequests().size(), static_cast<std::size_t>(c.putCount));
    EXPECT_TRUE(world.stand.functionRequests().empty());
  }
  {
    InferenceFixture world;
    // A default-made image has no pixels to encode, so the failure comes from the JPEG step.
    vision::Image empty;
    auto error = inferenceErrorOf([&] { world.client->touchTargetTriangulation("x", empty, InferencePlatform::iOS); });
    EXPECT_EQ(error.message(), "Failed to convert image to JPEG");
  }
}

TEST(ScreenshotUpload, AnIntentRefusedTwiceReportsTheFirstAnswerAfterOneRefresh) {
  InferenceFixture world;
  // Different bodies for the two refusals show which answer the error is built from: the one
  // before the refresh.
  world.stand.scriptIntents({InferenceBackend::reply(401, "first"), InferenceBackend::reply(401, "second")});
  auto image = InferenceFixture::screenshot();
  auto error = inferenceErrorOf([&] { world.client->touchTargetTriangulation("x", image, InferencePlatform::iOS); });
  EXPECT_EQ(error.message(), "Upload intent failed (HTTP 401): first");
  EXPECT_EQ(world.stand.intentRequests().size(), 2u);
  EXPECT_EQ(world.refreshes.load(), 1);
}

TEST(ScreenshotUpload, UploadImageWithoutAnImageOnlyHandsOutTheToken) {
  InferenceFixture world;
  auto [token, key] = world.client->uploadImage(nullptr);
  EXPECT_EQ(token, world.idToken());
  EXPECT_EQ(key, "");
  EXPECT_TRUE(world.stand.intentRequests().empty());
  auto image = InferenceFixture::screenshot();
  EXPECT_EQ(world.client->uploadImage(&image).second, "uploads/1.jpg");
  // Called directly, the upload sends the MIME type alone; the prompt fields are added only when
  // the intent is requested on behalf of a prompt.
  EXPECT_EQ(bodyOf(world.stand.intentRequests()[0]), json({{"mime", "image/jpeg"}}));
}

// Builds a token whose middle part is the payload in base64url without padding, as JWTs use it.
// Bytes enter the buffer from the right and leave from the top six bits at a time: the three bytes
// of "[1]" are 24 bits and become "WzFd". Header and signature are plain words, enough for a check
// that reads only the expiry.
std::string jwtWithPayload(const std::string& payload) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char c : payload) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      // The mask drops bits that were already written, so the buffer is never cleared; being
      // unsigned, it may overflow without harm.
      out.push_back(alphabet[(buffer >> bits) & 63]);
    }
  }
  // Two or four bits remain when the length is not a multiple of three. They are moved to the top
  // of a last six-bit group and filled with zeros.
  if (bits > 0) out.push_back(alphabet[(buffer << (6 - bits)) & 63]);
  return "header." + out + ".signature";
}

TEST(IdentityToken, IsRefreshedWhenItExpiresWithinFiveMinutesOrCannotBeRead) {
  auto now = base::dateFromUnixSeconds(1'800'000'000);
  struct Case {
    std::string token;
    bool expired;
  };
  // With now at 1800000000, an expiry at ...299 is 299 seconds away and counts as expired, while
  // ...301 is 301 away and does not. A fractional expiry is accepted, but one given as a string is
  // unreadable and so expired, as are a missing one, a payload that is no object, a token without
  // dots and characters outside the alphabet.
  for (const auto& c : std::vector<Case>{{jwtWithPayload(R"({"exp":1800000299})"), true},
                                         {jwtWithPayload(R"({"exp":1800000301})"), false},
                                         {jwtWithPayload(R"({"exp":1800000301.5})"), false},
                                         {jwtWithPayload(R"({"exp":"1800000301"})"), true},
                                         {jwtWithPayload(R"({"sub":"x"})"), true},
                                         {jwtWithPayload(R"([1])"), true},
                                         {"just-one-piece", true},
                                         {"a.!!!.c", true}}) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(InferenceClient::isTokenExpired(c.token, now), c.expired);
  }
}

TEST(InferencePipeline, NeverLogsTokensOrSignatures) {
  InferenceFixture world;
  // The refusal forces a refresh and a second signing before the 503 ends the call, so the log
  // being searched also covers the re-authentication path.
  world.stand.script("visualCheck", {InferenceBackend::reply(401, "expired"), InferenceBackend::reply(503, "busy")});
  EXPECT_THROW(world.client->visualCheck("x", std::nullopt, nullptr, InferencePlatform::iOS, false, false),
               InferenceError);
  std::string lines = world.sink->lines();
  auto authorization = world.stand.functionRequests().back().header("authorization");
  // Ten is the length of "Signature=", so the cut starts at the value itself.
  auto signature = authorization.substr(authorization.find("Signature=") + 10);
  ASSERT_FALSE(signature.empty());
  EXPECT_EQ(lines.find(signature), std::string::npos);
  EXPECT_EQ(lines.find(world.idToken()), std::string::npos);
  EXPECT_EQ(lines.find(world.stand.functionRequests().back().header("x-amz-security-token")), std::string::npos);
}

TEST(UsageBooking, GoesToTheSelfHealingListInsideItsScopeAndNowhereWithoutATrackedRun) {
  InferenceFixture world;
  auto response = InferenceResponse::decode(
      R"({"success":true,"credits":{"used":0.75,"remaining":1,"creditToDollar":0.01},"meta":)" + std::string(kMeta) + "}");
  world.ledger->healing = true;
  world.client->recordUsage(response, PromptType::selfHealingPlanner);
  ASSERT_EQ(world.ledger->selfHealing.size(), 1u);
  EXPECT_EQ(world.ledger->selfHealing[0].actualCreditsUsed, 0.75);
  EXPECT_EQ(world.ledger->selfHealing[0].inputTokens, 0);
  world.ledger->tracking = false;
  world.client->recordUsage(response, PromptType::visualCheck);
  // The sum over both lists is still 1, the entry from before: with tracking off, the second call
  // was booked in neither.
  EXPECT_EQ(world.ledger->selfHealing.size() + world.ledger->current.size(), 1u);

  struct Case {
    const char* provider;
    CostAIProvider want;
  };
  // Both switches have to be set back before the loop. Otherwise nothing would reach the current
  // list, and back() on an empty list is undefined behaviour.
  world.ledger->tracking = true;
  world.ledger->healing = false;
  // Provider names match whatever their case, and a name that is not known, such as "mistral", is
  // booked as gpt instead of failing.
  for (auto [provider, want] : std::vector<Case>{{"GEMINI", CostAIProvider::gemini}, {"claude", CostAIProvider::claude},
                                                 {"Bedrock", CostAIProvider::bedrock}, {"local", CostAIProvider::gpt},
                                                 {"mistral", CostAIProvider::gpt}}) {
    auto withProvider = response;
    withProvider.meta->provider = provider;
    world.client->recordUsage(withProvider, PromptType::visualCheck);
    EXPECT_EQ(world.ledger->current.back().provider, want) << provider;
  }
}

}  // namespace
}  // namespace quarnel::inference
