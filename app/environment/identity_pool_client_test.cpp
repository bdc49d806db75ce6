/*
 * Runs IdentityPoolClient over HTTP against a loopback backend that plays the identity service,
 * judging it by the credentials returned and the requests counted. A manual clock drives expiry,
 * so no test waits for credentials to age. Where threads must overlap, a delayed GetId answer is
 * queued first and the test acts while that request is held. The last test carries the credentials
 * on through SigV4 signing to a function URL that verifies the signature.
 */
#include "app/environment/identity_pool_client.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/environment/auth_manager.hpp"
#include "app/environment/testing/test_support.hpp"
#include "base/json_text.hpp"
#include "app/environment/sigv4_signer.hpp"

namespace quarnel::environment {
namespace {
using testing::BackendResponse;

// Both operations arrive at one URL, so these route names consist of the method and the
// X-Amz-Target value.
constexpr const char* kGetId = "POST AWSCognitoIdentityService.GetId";
constexpr const char* kGetCredentials = "POST AWSCognitoIdentityService.GetCredentialsForIdentity";

class IdentityCredentials : public ::testing::Test, protected test::BackendFixture {
 protected:
  void SetUp() override {
    configure();
    // Starts at the real time, so that expirations issued by the backend can be measured against
    // it, and then moves only through advance().
    clock = std::make_shared<base::ManualClock>(std::chrono::system_clock::now());
    client = IdentityPoolClient::create(sharedHttpTransport(), clock, endpoints.cognitoIdentityEndpoint);
    idToken = token("user-a");
  }
  std::string token(const std::string& subject) {
    // Based on the system clock, not on the manual one, so advancing `clock` does not change the
    // token's own expiry.
    auto exp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() + 3600;
    return backend.makeToken(subject, exp, "id");
  }
  // A complete refresh makes two requests, so totals of 2, 4 and 6 stand for one, two and three
  // refreshes.
  int calls() { return backend.count(kGetId) + backend.count(kGetCredentials); }

  std::shared_ptr<base::ManualClock> clock;
  std::shared_ptr<IdentityPoolClient> client;
  std::string idToken;
};

TEST_F(IdentityCredentials, CachedCredentialsServeUntilTheMargin) {
  backend.setCredentialLifetime(std::chrono::seconds(1000));
  auto first = client->credentials(idToken);
  EXPECT_EQ(calls(), 2);
  auto request = nlohmann::json::parse(backend.requests(kGetId).at(0).body);
  EXPECT_EQ(request["Logins"]["cognito-idp.us-east-1.amazonaws.com/us-east-1_Loopback"], idToken);
  // 1000.5 s of life: at 699 s 301.5 s remain (cached); at 701 s 299.5 s remain (refresh).
  clock->advance(std::chrono::seconds(699));
  // The same key and an unchanged count together show that the cache answered.
  EXPECT_EQ(client->credentials(idToken).accessKeyId, first.accessKeyId);
  EXPECT_EQ(calls(), 2);
  clock->advance(std::chrono::seconds(2));
  EXPECT_NE(client->credentials(idToken).accessKeyId, first.accessKeyId);
  EXPECT_EQ(calls(), 4);
}

TEST_F(IdentityCredentials, ConcurrentCallersShareOneRefreshAndItsFailure) {
  // The 300 ms delay keeps the refresh open while the other callers reach credentials(). Without
  // it they might be served from the cache, and the counts would say nothing about sharing.
  backend.enqueue(kGetId, {200, R"({"IdentityId":"us-east-1:identity-1"})", "application/x-amz-json-1.1", {},
                           std::chrono::milliseconds(300)});
  std::vector<std::thread> callers;
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock.
  std::vector<std::string> keys(10);
  // Every caller is running before any asks, so all of them meet the slow refresh.
  std::latch ready(10);
  for (int i = 0; i < 10; ++i) {
    callers.emplace_back([&, i] {
      ready.arrive_and_wait();
      keys[i] = client->credentials(idToken).accessKeyId;
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(backend.count(kGetId), 1);
  EXPECT_EQ(backend.count(kGetCredentials), 1);
  for (const auto& key : keys) EXPECT_EQ(key, keys[0]);

  // The first round left fresh credentials behind; unless they are dropped, the second round would
  // be answered from the cache and never meet the queued 500.
  client->invalidate();
  backend.enqueue(kGetId, {500, "boom", "text/plain", {}, std::chrono::milliseconds(300)});
  std::atomic<int> failures = 0;
  callers.clear();
  std::latch readyAgain(10);
  for (int i = 0; i < 10; ++i) {
    callers.emplace_back([&] {
      readyAgain.arrive_and_wait();
      try {
        client->credentials(idToken);
      } catch (const IdentityPoolError& error) {
        // The waiters rethrow the exception stored by the one caller that ran the refresh, so all
        // ten see the same message.
        if (std::string(error.what()) == "GetId failed: HTTP 500: boom") ++failures;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(failures, 10);
  // One GetId from the first round plus one shared failure. The failed refresh has been removed
  // and nothing was cached, so the failure is not remembered for later callers.
  EXPECT_EQ(backend.count(kGetId), 2);
  client->credentials(idToken);  // the eleventh call starts anew
  EXPECT_EQ(backend.count(kGetId), 3);
}

TEST_F(IdentityCredentials, AnotherAccountDropsTheCacheAndForceRefreshAlwaysCalls) {
  auto first = client->credentials(idToken);
  // The clock has not moved, so the first credentials are still fresh; the changed subject alone
  // causes requests 3 and 4.
  auto other = client->credentials(token("user-b"));
  EXPECT_NE(other.accessKeyId, first.accessKeyId);
  EXPECT_EQ(calls(), 4);
  // Same account and fresh credentials, so the two further requests are due to forceRefresh()
  // alone.
  auto forced = client->forceRefresh(token("user-b"));
  EXPECT_NE(forced.accessKeyId, other.accessKeyId);
  EXPECT_EQ(calls(), 6);
}

TEST_F(IdentityCredentials, ForceRefreshCancelsTheRefreshInFlight) {
  // The waiter's GetId uses up this delayed answer; the forced refresh sends a GetId of its own.
  backend.enqueue(kGetId, {200, R"({"IdentityId":"us-east-1:identity-1"})", "application/x-amz-json-1.1", {},
                           std::chrono::milliseconds(500)});
  // Written by the waiter thread and read only after join(), so it needs no lock.
  std::optional<UrlErrorCode> waiterError;
  std::thread waiter([&] {
    try {
      client->credentials(idToken);
    } catch (const UrlError& error) {
      waiterError = error.code();
    }
  });
  while (backend.count(kGetId) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto forced = client->forceRefresh(idToken);
  waiter.join();
  // The abort comes from the transport as a UrlError and passes through the shared future
  // unchanged; it is not wrapped in an IdentityPoolError.
  EXPECT_EQ(waiterError, UrlErrorCode::cancelled);
  EXPECT_EQ(client->credentials(idToken).accessKeyId, forced.accessKeyId);  // the forced one is cached
  // The cancelled refresh never got past GetId, so the one request counted belongs to the forced
  // refresh, and the cached call just above added none.
  EXPECT_EQ(backend.count(kGetCredentials), 1);
}

// A refresh under way for the account that was signed in before does not serve the account
// signed in now: its credentials would be the other user's.
TEST_F(IdentityCredentials, AnotherAccountDoesNotJoinTheRefreshOfThePreviousOne) {
  backend.enqueue(kGetId, {200, R"({"IdentityId":"us-east-1:identity-1"})", "application/x-amz-json-1.1", {},
                           std::chrono::milliseconds(500)});
  std::thread previous([&] {
    try {
      client->credentials(idToken);
    } catch (const std::exception&) {
      // cancelled or refused: that account has gone
    }
  });
  while (backend.count(kGetId) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto otherToken = token("user-b");
  // The recorded refresh carries the subject user-a, so this call cancels and drops it and then
  // runs a refresh with its own token.
  auto other = client->credentials(otherToken);
  // Joined before anything is inspected, so the earlier refresh can no longer send a request or
  // touch the cache.
  previous.join();
  bool askedForTheOtherAccount = false;
  // An access key does not tell whose it is, so the recorded requests are searched for one that
  // carried the second account's token.
  for (const auto& seen : backend.requests(kGetCredentials)) {
    auto body = nlohmann::json::parse(seen.body);
    if (body["Logins"]["cognito-idp.us-east-1.amazonaws.com/us-east-1_Loopback"] == otherToken) askedForTheOtherAccount = true;
  }
  EXPECT_TRUE(askedForTheOtherAccount);
  // What is cached now belongs to the account signed in now.
  auto calledBefore = calls();
  EXPECT_EQ(client->credentials(otherToken).accessKeyId, other.accessKeyId);
  EXPECT_EQ(calls(), calledBefore);
}

TEST_F(IdentityCredentials, AnswersOutsideTheContractAreTypedErrors) {
  struct Case { const char* route; BackendResponse response; std::string want; };
  // The cases share one client, which works because none of them leaves credentials in the cache:
  // each call starts a new refresh and meets its queued answer. The 201 case has a usable body and
  // is still refused, since only 200 counts as success.
  for (const auto& c : std::vector<Case>{
           {kGetId, {201, R"({"IdentityId":"x"})", "application/json", {}, {}}, "GetId failed: HTTP 201: {\"IdentityId\":\"x\"}"},
           {kGetId, {400, std::string("\xc3\x28", 2), "text/plain", {}, {}}, "GetId failed: HTTP 400: Unknown error"},
           {kGetId, {200, R"({"Identity":"x"})", "application/json", {}, {}}, "Invalid response: Missing IdentityId in response"},
           {kGetCredentials,
            {200, R"({"Credentials":{"AccessKeyId":"a","SecretKey":"s","SessionToken":"t","Expiration":"soon"}})", "application/json", {}, {}},
            "Invalid response: Missing or invalid Credentials in response"},
           {kGetCredentials, {403, "denied", "text/plain", {}, {}}, "GetCredentialsForIdentity failed: HTTP 403: denied"}}) {
    SCOPED_TRACE(c.want);
    backend.enqueue(c.route, c.response);
    try {
      client->credentials(idToken);
      FAIL();
    } catch (const IdentityPoolError& error) {
      EXPECT_EQ(error.what(), c.want);
    }
  }
  // Status 200 but JSON that breaks off, so the parser's own error reaches the caller instead of
  // an IdentityPoolError.
  backend.enqueue(kGetId, {200, R"({"IdentityId":)", "application/json", {}, {}});
  EXPECT_THROW(client->credentials(idToken), base::JsonParseError);
}

TEST_F(IdentityCredentials, ExpirationKeepsItsFraction) {
  backend.enqueue(kGetCredentials, {200,
                                    R"({"Credentials":{"AccessKeyId":"a","SecretKey":"s","SessionToken":"t","Expiration":1700000000.5}})",
                                    "application/json", {}, {}});
  // This expiration is long past by the fixture's clock, yet a refresh returns what it fetched
  // without an expiry check, so the value can be examined.
  auto credentials = client->credentials(idToken);
  // In milliseconds the half second shows as the final 500.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(credentials.expiration.time_since_epoch()).count(),
            1700000000500);
}

// The road of a signed request: credentials from the identity pool, a SigV4 signature, and
// a function URL that checks it independently.
TEST_F(IdentityCredentials, TheFunctionUrlAcceptsOurSignatureAndRefusesAWrongOne) {
  auto credentials = client->credentials(idToken);
  HttpRequest request;
  request.url = QuarnelConfig::inferenceFunctionUrl();
  request.method = "POST";
  request.body = R"({"promptType":"tap"})";
  request.headers.set("Content-Type", "application/json");
  request.headers.set("X-Id-Token", idToken);
  // Signing comes after the URL, headers and body are set, because the signature covers the
  // payload; a later change to the body is refused, as the end of this test shows.
  SigV4Signer(credentials, "us-east-1", "lambda").sign(request, std::chrono::system_clock::now());
  backend.setFunctionHandler([](const testing::BackendRequest& seen) {
    return BackendResponse{200, R"({"success":true,"echo":)" + seen.body + "}", "application/json", {}, {}};
  });
  auto response = sharedHttpTransport()->send(request);
  EXPECT_EQ(response.statusCode, 200) << backend.lastSignatureProblem();
  EXPECT_EQ(response.body, R"({"success":true,"echo":{"promptType":"tap"}})");

  // Only the secret key is altered. The access key id and session token stay valid, so the refusal
  // must come from the signature itself.
  auto wrong = credentials;
  wrong.secretKey += "x";
  SigV4Signer(wrong, "us-east-1", "lambda").sign(request, std::chrono::system_clock::now());
  EXPECT_EQ(sharedHttpTransport()->send(request).statusCode, 403);
  EXPECT_EQ(backend.lastSignatureProblem(), "signature mismatch");

  // Signed again with the right credentials, so that the body changed afterwards is the only thing
  // left to refuse.
  SigV4Signer(credentials, "us-east-1", "lambda").sign(request, std::chrono::system_clock::now());
  request.body = R"({"promptType":"drag"})";  // changed after signing
  EXPECT_EQ(sharedHttpTransport()->send(request).statusCode, 403);
  EXPECT_EQ(backend.lastSignatureProblem(), "payload hash does not match the body");
}

}  // namespace
}  // namespace quarnel::environment
