/*
 * Drives the auth manager and the JSON client that relies on it against a loopback backend whose
 * answers can be scripted per route. The fixture supplies a curl transport, a secret store and an
 * executor that runs work inline, while recording doubles keep the analytics events and bus events
 * for later checks. Tests age or replace the stored tokens, call the manager, and then compare the
 * store, the flag, the events and the number of requests that reached the backend. The last test
 * takes a real flock on a temporary file.
 */
#include "app/environment/auth_manager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/environment/analytics_client.hpp"
#include "app/environment/testing/test_support.hpp"
#include "base/json_text.hpp"
#include "app/environment/network_client.hpp"
#include "testing/inline_executor.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::environment {
namespace {
using testing::BackendResponse;

// Sign-in and refresh share this route. A test that signs in first must subtract that request or
// look only at the change in the count.
constexpr const char* kInitiateAuth = "POST AWSCognitoIdentityProviderService.InitiateAuth";

// Records what the analytics client hands to the service.
class RecordingAnalytics final : public AnalyticsService {
 public:
  void initialize(const std::string&, std::chrono::seconds) override {}
  void registerSuperProperties(const AnalyticsProperties&) override {}
  void track(const std::string& event, const std::optional<AnalyticsProperties>& properties) override {
    std::lock_guard lock(mutex);
    // Missing properties are recorded as an empty set, so that each entry has the same shape.
    events.push_back({event, properties.value_or(AnalyticsProperties{})});
  }
  void identify(const std::string&) override {}
  void reset() override {}
  std::vector<std::pair<std::string, AnalyticsProperties>> recorded() {
    // Returns a copy made under the mutex, because events can arrive from other threads while a
    // test reads.
    std::lock_guard lock(mutex);
    return events;
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, AnalyticsProperties>> events;
};

// Keeps events in the order they were published, which lets tests check the last one or the exact
// sequence.
class RecordingBus final : public AuthEventPublisher {
 public:
  void publish(AuthBusEvent event) override {
    std::lock_guard lock(mutex);
    events.push_back(event);
  }
  std::vector<AuthBusEvent> recorded() {
    std::lock_guard lock(mutex);
    return events;
  }
  std::mutex mutex;
  std::vector<AuthBusEvent> events;
};

// Held by "another instance": never granted.
class BusyLock final : public TokenRefreshLock {
 public:
  std::unique_ptr<Hold> acquire(double timeoutSeconds) override {
    // Remembered so that a test can check how long the manager was willing to wait.
    lastTimeout = timeoutSeconds;
    return nullptr;
  }
  double lastTimeout = 0;
};

// Each test starts with one confirmed user, no session and a manager whose refresh lock covers
// this process only.
class AuthFlows : public ::testing::Test, protected test::BackendFixture {
 protected:
  void SetUp() override {
    configure();
    backend.addUser("ada@example.com", "correct horse", true);
    ApplicationBundle bundle;
    bundle.infoDictionary["MIXPANEL_TOKEN"] = "token";
    // Puts the recording service behind the analytics client, so that what the manager passes to
    // trackError can be read back through errorCodes().
    analyticsClient.start(bundle, recording, nullptr);
    manager = makeManager(makeProcessLocalRefreshLock());
  }
  // Managers made here share the store, the bus and the clock, as sibling instances would; only
  // the refresh lock differs. The clock is the one the fixture holds at the time of the call.
  std::shared_ptr<QuarnelAuthManager> makeManager(std::shared_ptr<TokenRefreshLock> lock) {
    return QuarnelAuthManager::create(
        {transport, clock, inlineMain, bus, std::move(lock), &analyticsClient, secrets, endpoints});
  }
  // Picks the "code" of each error event, oldest first. Other events are passed over.
  std::vector<std::string> errorCodes() {
    std::vector<std::string> codes;
    for (const auto& [event, properties] : recording->recorded()) {
      if (event == "error_occurred") codes.push_back(std::get<std::string>(properties.at("code")));
    }
    return codes;
  }
  // Stores tokens whose access token expires `secondsLeft` from now.
  void storeSession(long secondsLeft, const std::string& refresh) {
    // The expiry is in whole seconds, as in a real token. Zero gives a token that has just run
    // out, which is below the manager's sixty-second margin and so makes a refresh go ahead.
    auto exp = std::chrono::duration_cast<std::chrono::seconds>(clock->now().time_since_epoch()).count() + secondsLeft;
    // Stores through the manager, which does not touch the flag; a test that needs the flag set
    // calls reloadFromKeychain() next.
    manager->storeTokens(backend.makeToken("sub-x", exp, "id"), backend.makeToken("sub-x", exp, "access"), refresh);
  }

  std::shared_ptr<HttpTransport> transport = makeCurlTransport();
  std::shared_ptr<base::Clock> clock = std::make_shared<base::SystemClock>();
  std::shared_ptr<RecordingAnalytics> recording = std::make_shared<RecordingAnalytics>();
  AnalyticsClient analyticsClient;
  std::shared_ptr<RecordingBus> bus = std::make_shared<RecordingBus>();
  // Sign-in waits for its main-thread write; these tests read the flag on their own thread.
  std::shared_ptr<base::Executor> inlineMain = std::make_shared<quarnel::testing::InlineExecutor>();
  // Declared after analyticsClient, to which it holds a raw pointer, so that it is destroyed
  // first.
  std::shared_ptr<QuarnelAuthManager> manager;
};

TEST_F(AuthFlows, SignInStoresTheTokensAndAnnouncesIt) {
  auto tokens = manager->signIn("ada@example.com", "correct horse");
  EXPECT_TRUE(manager->isAuthenticated());
  // Read through the fixture's own keychain and not through the manager, to show that the tokens
  // really reached the store.
  EXPECT_EQ(keychain.read("idToken"), tokens.idToken);
  EXPECT_EQ(keychain.read("refreshToken"), tokens.refreshToken);
  EXPECT_EQ(manager->storedUserId(), backend.subjectOf("ada@example.com"));
  // Compares the whole sequence: one sign-in event and no refresh event beside it.
  EXPECT_EQ(bus->recorded(), std::vector{AuthBusEvent::authSignedIn});
  auto sent = backend.requests(kInitiateAuth).at(0);
  auto body = nlohmann::json::parse(sent.body);
  EXPECT_EQ(body["AuthFlow"], "USER_PASSWORD_AUTH");
  EXPECT_EQ(body["ClientId"], "loopback-client");
  EXPECT_EQ(sent.header("content-type"), "application/x-amz-json-1.1");
  // No token or password reaches a log line.
  EXPECT_EQ(sink->lines().find(tokens.idToken), std::string::npos);
  EXPECT_EQ(sink->lines().find("correct horse"), std::string::npos);
}

TEST(AuthTokens, CodeAsAnObjectKeyedByTheirFieldNames) {
  using Tokens = QuarnelAuthManager::Tokens;
  Tokens full{
      .idToken = "id", .accessToken = "access", .refreshToken = "refresh", .expiresIn = 3600, .tokenType = "Bearer"};
  EXPECT_EQ(full.toJson(), nlohmann::json::parse(R"({"idToken":"id","accessToken":"access","refreshToken":"refresh",
                                                     "expiresIn":3600,"tokenType":"Bearer"})"));
  // Writing and reading back must give an equal value, both with a refresh token and, below,
  // without one.
  EXPECT_EQ(Tokens::fromJson(full.toJson()), full);
  Tokens bare = full;
  bare.refreshToken.reset();
  EXPECT_FALSE(bare.toJson().contains("refreshToken"));
  EXPECT_EQ(Tokens::fromJson(bare.toJson()), bare);
  auto withNull = bare.toJson();
  // An explicit null must read the same as a missing key, and the unknown key beside it must not
  // matter.
  withNull["refreshToken"] = nullptr;
  withNull["other"] = "ignored";
  EXPECT_EQ(Tokens::fromJson(withNull), bare);
  // In turn: no idToken, a fractional expiresIn, a refresh token that is a number, and an array
  // where an object is expected.
  for (const char* broken : {R"({"accessToken":"a","expiresIn":1,"tokenType":"t"})",
                             R"({"idToken":"i","accessToken":"a","expiresIn":1.5,"tokenType":"t"})",
                             R"({"idToken":"i","accessToken":"a","expiresIn":1,"tokenType":"t","refreshToken":7})",
                             R"(["idToken"])"}) {
    SCOPED_TRACE(broken);
    EXPECT_THROW(Tokens::fromJson(nlohmann::json::parse(broken)), ResponseDecodingError);
  }
}

// A refusal carries two texts: the service's own message and the sentence shown to the user.
TEST_F(AuthFlows, RefusedSignInCarriesTheServiceMessageAndItsUserText) {
  try {
    manager->signIn("ada@example.com", "wrong");
    FAIL();
  } catch (const QuarnelAuthenticationError& error) {
    EXPECT_EQ(error.statusCode(), 400);
    EXPECT_EQ(error.message(), "Incorrect username or password.");
    EXPECT_EQ(error.userMessage(), "Incorrect email or password.");
  }
  EXPECT_FALSE(manager->isAuthenticated());
  // The refusal is thrown before any token is saved.
  EXPECT_FALSE(keychain.read("idToken"));
}

TEST_F(AuthFlows, ResponseCheckPicksMessageTypeHeaderThenLabel) {
  struct Case { BackendResponse response; std::string want; };
  // Each row takes away the source that won in the row before it: message, then type, then header,
  // then label with body. The two bytes of the last row are not valid UTF-8, so nothing follows
  // the label.
  for (const auto& c : std::vector<Case>{
           {{400, R"({"__type":"T","message":"M"})", "application/json", {}, {}}, "M"},
           {{400, R"({"__type":"UserNotConfirmedException"})", "application/json", {}, {}}, "UserNotConfirmedException"},
           {{400, "", "application/json", {{"x-amzn-ErrorMessage", "From header"}}, {}}, "From header"},
           {{503, "<html>busy</html>", "text/html", {}, {}}, "Login failed: <html>busy</html>"},
           {{500, std::string("\xff\xfe", 2), "application/octet-stream", {}, {}}, "Login failed: "}}) {
    SCOPED_TRACE(c.want);
    // A queued answer takes the place of the backend's own, so even the right password is refused
    // here.
    backend.enqueue(kInitiateAuth, c.response);
    try {
      manager->signIn("ada@example.com", "correct horse");
      FAIL();
    } catch (const QuarnelAuthenticationError& error) {
      EXPECT_EQ(error.message(), c.want);
      EXPECT_EQ(error.statusCode(), c.response.status);
    }
  }
}

// The user's sentence and the unconfirmed test read the message alone: an exception named only
// in "__type" decides neither.
TEST_F(AuthFlows, TheUserTextAndTheUnconfirmedTestReadTheMessageNotTheType) {
  // The body is what the service sends; the other two fields are what the error must make of it.
  struct Case { const char* body; const char* userMessage; bool unconfirmed; };
  constexpr const char* kFallback =
      "We couldn't sign you in right now. Please try again. If this keeps happening, contact support.";
  // The first two rows name a known exception only in the type and still get the fallback
  // sentence. In the last row there is no message, so validateCognitoResponse promotes the type to
  // message, and that is why it counts as unconfirmed.
  for (const auto& c : std::vector<Case>{
           {R"({"__type":"CodeMismatchException","message":"Invalid verification code provided, please try again."})",
            kFallback, false},
           {R"({"__type":"UserNotConfirmedException","message":"Something else"})", kFallback, false},
           {R"({"__type":"T","message":"User is not confirmed."})",
            "Please verify your email before signing in. Check your inbox for a confirmation code.", true},
           {R"({"__type":"UserNotConfirmedException"})",
            "Please verify your email before signing in. Check your inbox for a confirmation code.", true}}) {
    SCOPED_TRACE(c.body);
    backend.enqueue(kInitiateAuth, {400, c.body, "application/json", {}, {}});
    try {
      manager->signIn("ada@example.com", "correct horse");
      FAIL();
    } catch (const QuarnelAuthenticationError& error) {
      EXPECT_EQ(error.userMessage(), c.userMessage);
      EXPECT_EQ(error.isUserNotConfirmed(), c.unconfirmed);
    }
  }
}

TEST_F(AuthFlows, MalformedSuccessAnswersFailToDecodeAndStoreNothing) {
  // All three arrive with status 200: one without the result object, one that has only an ID
  // token, and one cut off in the middle of the JSON.
  for (const char* body : {R"({"ChallengeName":"NEW_PASSWORD_REQUIRED"})", R"({"AuthenticationResult":{"IdToken":"x"}})",
                           R"({"AuthenticationResult":)"}) {
    SCOPED_TRACE(body);
    backend.enqueue(kInitiateAuth, {200, body, "application/x-amz-json-1.1", {}, {}});
    EXPECT_THROW(manager->signIn("ada@example.com", "correct horse"), ResponseDecodingError);
    EXPECT_FALSE(keychain.read("idToken"));
  }
}

TEST_F(AuthFlows, SignInWithoutConfigurationSendsNothing) {
  // Takes back the configuration made in SetUp.
  QuarnelConfig::resetToPlaceholders();
  try {
    manager->signIn("ada@example.com", "correct horse");
    FAIL();
  } catch (const QuarnelAuthenticationError& error) {
    EXPECT_EQ(error.kind(), QuarnelAuthenticationError::Kind::bootstrapNotConfigured);
  }
  // The check must come before the request, so the backend sees no call at all.
  EXPECT_EQ(backend.count(kInitiateAuth), 0);
}

TEST_F(AuthFlows, SignUpFetchesTheTokenThenConfirms) {
  // An empty display name is treated as none, which leaves the email as the only attribute.
  manager->signUp("new@example.com", "pw", std::string(""));
  auto body = nlohmann::json::parse(backend.requests("POST AWSCognitoIdentityProviderService.SignUp").at(0).body);
  EXPECT_EQ(body["UserAttributes"].size(), 1u);
  EXPECT_EQ(body["ValidationData"][0]["Value"], "loopback-signup-token");
  // The account exists but is not confirmed yet, so the same credentials fail here and succeed
  // after the confirmation below.
  EXPECT_THROW(manager->signIn("new@example.com", "pw"), QuarnelAuthenticationError);
  manager->confirmSignUp("new@example.com", backend.confirmationCode());
  manager->signIn("new@example.com", "pw");
  manager->signUp("other@example.com", "pw", std::string("Ada L"));
  // Index 1 is the second SignUp request; the sign-ins in between went to another route.
  body = nlohmann::json::parse(backend.requests("POST AWSCognitoIdentityProviderService.SignUp").at(1).body);
  EXPECT_EQ(body["UserAttributes"][1]["Name"], "custom:displayName");
}

TEST_F(AuthFlows, SignUpTokenRefusalsSendNoSignUp) {
  struct Case { BackendResponse response; std::string want; };
  // Covers both region statuses, an empty token, a body that is an array, and a 500 whose body
  // holds a usable token. The last shows that the status is judged before the body.
  for (const auto& c : std::vector<Case>{{{451, "", "text/plain", {}, {}}, "Sign-up is not available in your region."},
                                         {{403, "", "text/plain", {}, {}}, "Sign-up is not available in your region."},
                                         {{200, R"({"token":""})", "application/json", {}, {}}, "Could not start sign-up. Please try again."},
                                         {{200, R"(["token"])", "application/json", {}, {}}, "Could not start sign-up. Please try again."},
                                         {{500, R"({"token":"t"})", "application/json", {}, {}}, "Could not start sign-up. Please try again."}}) {
    SCOPED_TRACE(c.want);
    backend.enqueue("GET /api/signup-token", c.response);
    try {
      manager->signUp("x@example.com", "pw", std::nullopt);
      FAIL();
    } catch (const QuarnelSignUpError& error) {
      EXPECT_EQ(error.what(), c.want);
    }
  }
  backend.enqueue("GET /api/signup-token", {200, "{tok", "application/json", {}, {}});
  // A body that is not JSON is the one case that does not become a sign-up error; the parse error
  // comes through as it is.
  EXPECT_THROW(manager->signUp("x@example.com", "pw", std::nullopt), base::JsonParseError);
  // Counted over all the calls above: none got past the token step.
  EXPECT_EQ(backend.count("POST AWSCognitoIdentityProviderService.SignUp"), 0);
}

TEST_F(AuthFlows, PasswordResetAndChange) {
  manager->forgotPassword("ada@example.com");
  // A wrong code must not use up the right one, which is accepted on the next line.
  EXPECT_THROW(manager->confirmForgotPassword("ada@example.com", "000000", "new"), QuarnelAuthenticationError);
  manager->confirmForgotPassword("ada@example.com", backend.confirmationCode(), "new pw");
  auto tokens = manager->signIn("ada@example.com", "new pw");
  // The change is authorised by the access token from the sign-in just made, and signing in with
  // the newest password proves that it took effect.
  manager->changePassword(tokens.accessToken, "new pw", "newer pw");
  manager->signIn("ada@example.com", "newer pw");
}

TEST_F(AuthFlows, SignOutDeletesTheTokens) {
  manager->signIn("ada@example.com", "correct horse");
  manager->signOut();
  EXPECT_FALSE(manager->hasStoredSession());
  // signOut only posts this write, but the inline executor runs it at once, so the flag can be
  // read straight away.
  EXPECT_FALSE(manager->isAuthenticated());
  EXPECT_EQ(bus->recorded().back(), AuthBusEvent::authSignedOut);
}

TEST_F(AuthFlows, SignOutPublishesBeforeTheMainThreadSeesIt) {
  // An executor that runs work only when it is told to, so the test decides when the main loop
  // turns.
  auto executor = std::make_shared<base::IoContextExecutor>();
  auto onMain = QuarnelAuthManager::create(
      {transport, std::make_shared<base::SystemClock>(), executor, bus, makeProcessLocalRefreshLock(), &analyticsClient,
       secrets, endpoints});
  // signIn blocks until its flag write has run on the main loop. It therefore needs a thread of
  // its own while this one turns the loop; on a single thread the two would wait for each other.
  std::thread signer([&] { onMain->signIn("ada@example.com", "correct horse"); });
  while (!onMain->isAuthenticated()) executor->runUntilIdle();
  signer.join();
  onMain->signOut();
  EXPECT_TRUE(onMain->isAuthenticatedObservable().value());  // until the main loop's next turn
  // The tokens are gone and the event is out although the posted flag write has not run yet.
  EXPECT_FALSE(keychain.read("idToken"));
  EXPECT_EQ(bus->recorded().back(), AuthBusEvent::authSignedOut);
  executor->runUntilIdle();
  EXPECT_FALSE(onMain->isAuthenticatedObservable().value());
}

// A refresh that ends the sign-in writes the flag on the main loop and waits for it. At quit
// the main loop turns no more; once the quit closes those waits, the refresh and every caller
// joined to it end instead of waiting for ever.
TEST_F(AuthFlows, ARefreshWaitingForAMainLoopThatNoLongerTurnsEndsWhenTheQuitClosesTheWait) {
  auto stalled = std::make_shared<quarnel::testing::ManualExecutor>();  // never run
  auto onMain = QuarnelAuthManager::create(
      {transport, clock, stalled, bus, makeProcessLocalRefreshLock(), &analyticsClient, secrets, endpoints});
  // The tokens expire at the present second, so the refresh cannot be skipped.
  auto exp = std::chrono::duration_cast<std::chrono::seconds>(clock->now().time_since_epoch()).count();
  onMain->storeTokens(backend.makeToken("sub-x", exp, "id"), backend.makeToken("sub-x", exp, "access"), "refresh-x");
  // A 400 counts as permanent, which leads to the write that waits for the main loop.
  backend.enqueue(kInitiateAuth, {400, R"({"__type":"NotAuthorizedException"})", "application/json", {}, {}});
  std::promise<void> ended;
  // The future shows whether the refresh has returned, with a time limit; a plain join could hang
  // the test.
  auto done = ended.get_future();
  std::thread refresher([&] {
    onMain->refreshTokensCoalesced();
    ended.set_value();
  });
  // The permanent failure has cleared the tokens and now waits for its main-loop write.
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // Up to here the refresh has not returned. Closing the waits is the only thing that lets it
  // finish, as the executor never runs.
  onMain->closeMainLoopWaits();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  refresher.join();
  // The tokens are removed before the wait starts, so the session has ended even though the flag
  // write never ran.
  EXPECT_FALSE(onMain->hasStoredSession());
}

TEST_F(AuthFlows, ConcurrentRefreshesSendOneRequest) {
  manager->signIn("ada@example.com", "correct horse");
  // Not a JWT, so isTokenValid says no and the refresh goes ahead.
  keychain.save("expired", "accessToken");
  int before = backend.count(kInitiateAuth);
  std::vector<std::thread> callers;
  // However the threads interleave, one request is enough. Those that arrive during the refresh
  // join it, and one that arrives later starts its own attempt, finds the renewed access token and
  // stops before sending.
  for (int i = 0; i < 8; ++i) callers.emplace_back([&] { manager->refreshTokensCoalesced(); });
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(backend.count(kInitiateAuth) - before, 1);
  EXPECT_TRUE(manager->isAuthenticated());
  EXPECT_EQ(bus->recorded().back(), AuthBusEvent::authTokensRefreshed);
}

TEST_F(AuthFlows, ARefreshIsSkippedWhileTheAccessTokenHasMoreThanAMinute) {
  // The edge is one second wide, so time must stand still between storing and checking: on a
  // loaded machine a real second can pass in between.
  clock = std::make_shared<base::ManualClock>(base::SystemClock().now());
  // The manager took its clock when it was made, so it has to be made again to see the one that
  // stands still.
  manager = makeManager(makeProcessLocalRefreshLock());
  // If the clock stands at 1000.4 seconds, the expiry is 1061 and 60.6 seconds are left, which is
  // more than 60: no request.
  storeSession(61, "refresh-unknown");
  manager->refreshTokensCoalesced();
  EXPECT_EQ(backend.count(kInitiateAuth), 0);
  // With the same clock the expiry is 1060 and 59.6 seconds are left, so one request goes out.
  // Only the count matters here, not whether the backend accepts the token.
  storeSession(60, "refresh-unknown");
  manager->refreshTokensCoalesced();
  EXPECT_EQ(backend.count(kInitiateAuth), 1);
}

TEST_F(AuthFlows, PermanentAndTransientRefreshFailures) {
  int required = 0;
  manager->addAuthenticationRequiredObserver([&] { ++required; });
  struct Case { BackendResponse response; bool permanent; };
  // A refused token, a server error and a 200 without tokens. Only the server error leaves the
  // session in place.
  for (const auto& c : std::vector<Case>{{{400, R"({"__type":"NotAuthorizedException"})", "application/json", {}, {}}, true},
                                         {{500, "oops", "text/plain", {}, {}}, false},
                                         {{200, R"({"AuthenticationResult":{}})", "application/json", {}, {}}, true}}) {
    SCOPED_TRACE(c.response.status);
    storeSession(0, "refresh-x");
    // storeSession leaves the flag alone, so it is brought in line with the store first. Otherwise
    // the previous round's sign-out would still show.
    manager->reloadFromKeychain();
    required = 0;
    backend.enqueue(kInitiateAuth, c.response);
    manager->refreshTokensCoalesced();
    EXPECT_EQ(manager->hasStoredSession(), !c.permanent);
    EXPECT_EQ(manager->isAuthenticated(), !c.permanent);
    // The observer runs once for a permanent failure and not at all for a passing one.
    EXPECT_EQ(required, c.permanent ? 1 : 0);
    EXPECT_EQ(errorCodes().back(), c.permanent ? "refresh_permanent" : "refresh_transient");
  }
  // No refresh token at all ends the sign-in without a request.
  keychain.save("x", "idToken");
  // The permanent failure in the last round emptied the store, so the ID token just saved stands
  // there alone.
  int sent = backend.count(kInitiateAuth);
  manager->refreshTokensCoalesced();
  EXPECT_EQ(backend.count(kInitiateAuth), sent);
  EXPECT_EQ(errorCodes().back(), "refresh_permanent");
}

TEST_F(AuthFlows, ARefreshAnswerWithoutRefreshTokenKeepsTheStoredOne) {
  manager->signIn("ada@example.com", "correct horse");
  // Remembered before the refresh, to be compared with what is stored after it.
  auto refresh = keychain.read("refreshToken");
  keychain.save("expired", "accessToken");
  manager->refreshTokensCoalesced();
  EXPECT_EQ(keychain.read("refreshToken"), refresh);
  // Shows that the refresh really ran, so the unchanged refresh token was kept and not merely left
  // untouched by a skipped refresh.
  EXPECT_NE(keychain.read("accessToken"), "expired");
}

TEST_F(AuthFlows, ALockHeldElsewhereSkipsTheRefresh) {
  auto lock = std::make_shared<BusyLock>();
  auto waiting = makeManager(lock);
  // Written through the fixture's manager but visible to the other one, since both use the same
  // store. The expired token makes sure that only the lock can stop the refresh.
  storeSession(0, "refresh-x");
  waiting->refreshTokensCoalesced();
  EXPECT_EQ(lock->lastTimeout, 5.0);
  EXPECT_EQ(backend.count(kInitiateAuth), 0);
  // Giving up on the lock is not a failed refresh, so the session must survive it.
  EXPECT_TRUE(manager->hasStoredSession());
}

TEST_F(AuthFlows, FailureClasses) {
  // The parameter is taken by value with its exact type, because make_exception_ptr copies the
  // static type. Passed as a base class, the error would lose the type that the classification
  // depends on.
  auto classify = [](auto error) { return QuarnelAuthManager::isPermanentRefreshFailure(std::make_exception_ptr(error)); };
  using Kind = QuarnelAuthenticationError::Kind;
  EXPECT_TRUE(classify(QuarnelAuthenticationError::of(Kind::noRefreshToken)));
  EXPECT_TRUE(classify(QuarnelAuthenticationError::cognitoError("x", 403)));
  // A status outside 400, 401 and 403 is treated as passing.
  EXPECT_FALSE(classify(QuarnelAuthenticationError::cognitoError("x", -1)));
  // A missing configuration says nothing about the token, so it must not sign the user out.
  EXPECT_FALSE(classify(QuarnelAuthenticationError::of(Kind::bootstrapNotConfigured)));
  EXPECT_FALSE(classify(UrlError(UrlErrorCode::notConnectedToInternet)));
  EXPECT_TRUE(classify(ResponseDecodingError("bad")));
}

TEST_F(AuthFlows, TokenValidityReadsOnlyThePayload) {
  auto now = std::chrono::system_clock::now();
  auto nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  EXPECT_TRUE(QuarnelAuthManager::isTokenValid(backend.makeToken("s", nowSeconds + 120, "access"), 60, now));
  // Exactly at the margin is not enough: at most 60 seconds are left, and more than 60 are needed.
  EXPECT_FALSE(QuarnelAuthManager::isTokenValid(backend.makeToken("s", nowSeconds + 60, "access"), 60, now));
  // Without dots there is no payload to decode, and an unreadable token counts as not valid.
  EXPECT_FALSE(QuarnelAuthManager::isTokenValid("nodots", 60, now));
  EXPECT_FALSE(QuarnelAuthManager::isTokenValid("a.e30.c", 60, now));  // payload {} has no exp
}

// ---- the authenticated JSON client ----

class ApiClient : public AuthFlows {
 protected:
  std::string api(const std::string& path) { return backend.origin() + "/api" + path; }
  // The newest request on the route. The route must have been called at least once, since back()
  // on an empty list is undefined.
  testing::BackendRequest last(const std::string& route) { return backend.requests(route).back(); }
};

TEST_F(ApiClient, A401IsRetriedOnceWithTheRefreshedToken) {
  manager->signIn("ada@example.com", "correct horse");
  // Makes the stored access token unreadable. The refresh that follows the 401 would otherwise be
  // skipped as not needed.
  keychain.save("expired", "accessToken");
  QuarnelNetworkClient client(transport, manager);
  nlohmann::json answer;
  client.get(api("/items"), {{"Authorization", "Bearer stale"}}, [&](const nlohmann::json& json) { answer = json; });
  EXPECT_EQ(answer["ok"], true);
  // One request with the stale header and one repeat after the refresh.
  EXPECT_EQ(backend.count("GET /api/items"), 2);
  // The repeat replaces the caller's header with the ID token that the refresh has just stored;
  // the access token is not the one sent.
  EXPECT_EQ(last("GET /api/items").header("authorization"), "Bearer " + *keychain.read("idToken"));
}

TEST_F(ApiClient, ASecond401ComesBackAsHttpError) {
  manager->signIn("ada@example.com", "correct horse");
  keychain.save("expired", "accessToken");
  // Set for the whole route and not queued for one call, so the repeat gets the 401 as well.
  backend.setResponse("GET /api/items", {401, "still no", "text/plain", {}, {}});
  QuarnelNetworkClient client(transport, manager);
  try {
    client.get(api("/items"), {}, [](const nlohmann::json&) {});
    FAIL();
  } catch (const QuarnelNetworkError& error) {
    EXPECT_EQ(error.statusCode(), 401);
    EXPECT_EQ(error.data(), "still no");
    EXPECT_TRUE(error.isAuthenticationFailure());
  }
  // The limit is one repeat; a third request would mean that the client loops on a refusal.
  EXPECT_EQ(backend.count("GET /api/items"), 2);
}

// No fallback to a process-wide transport: a client the root forgot to give one is a fault to see.
TEST(NetworkClient, RefusesToBeMadeWithoutATransport) {
  try {
    QuarnelNetworkClient client(nullptr, std::weak_ptr<QuarnelAuthManager>{});
    FAIL();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "QuarnelNetworkClient needs an HTTP transport");
  }
}

// The main thread, the bus and the refresh lock are the program's to hand over: a manager
// without one would keep sign-ins to one thread or one instance without anyone noticing.
TEST_F(AuthFlows, RefusesToBeMadeWithoutMainExecutorBusOrRefreshLock) {
  struct Case {
    const char* missing;
    QuarnelAuthManager::Dependencies dependencies;
    const char* want;
  };
  // A complete set from which each case gets its own copy, so that just one thing is missing at a
  // time.
  QuarnelAuthManager::Dependencies whole{transport, clock, inlineMain, bus, makeProcessLocalRefreshLock(),
                                         &analyticsClient, secrets, endpoints};
  std::vector<Case> cases{{"main", whole, "QuarnelAuthManager needs the main executor"},
                          {"bus", whole, "QuarnelAuthManager needs the bus it announces sign-ins on"},
                          {"lock", whole, "QuarnelAuthManager needs the token refresh lock"}};
  // The indices must follow the order of the cases above, since each one removes the dependency
  // its message names.
  cases[0].dependencies.mainExecutor = nullptr;
  cases[1].dependencies.bus = nullptr;
  cases[2].dependencies.refreshLock = nullptr;
  for (auto& c : cases) {
    SCOPED_TRACE(c.missing);
    try {
      QuarnelAuthManager::create(std::move(c.dependencies));
      FAIL();
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), c.want);
    }
  }
  // The untouched set is accepted, which shows that the refusals came from the missing parts
  // alone.
  EXPECT_NE(QuarnelAuthManager::create(std::move(whole)), nullptr);
}

TEST_F(ApiClient, A401WithoutManagerOrTokenFails) {
  // The client holds the manager weakly. An empty pointer stands for one that is already gone.
  QuarnelNetworkClient orphan(transport, std::weak_ptr<QuarnelAuthManager>{});
  try {
    orphan.get(api("/items"), {}, [](const nlohmann::json&) {});
    FAIL();
  } catch (const QuarnelNetworkError& error) {
    EXPECT_EQ(error.kind(), QuarnelNetworkError::Kind::authenticationFailed);
  }
  // With no manager there is nobody to refresh the tokens, so the 401 ends the call at once.
  EXPECT_EQ(backend.count(kInitiateAuth), 0);
  // The refresh fails for good (no refresh token) and leaves no ID token behind.
  QuarnelNetworkClient client(transport, manager);
  try {
    client.get(api("/items"), {}, [](const nlohmann::json&) {});
    FAIL();
  } catch (const QuarnelNetworkError& error) {
    // A different kind from the one above: here there was a manager to ask, but it had no ID token
    // for the repeat.
    EXPECT_EQ(error.kind(), QuarnelNetworkError::Kind::noAuthToken);
  }
}

TEST_F(ApiClient, TheRequestLogLineLeavesTheQueryOut) {
  manager->signIn("ada@example.com", "correct horse");
  QuarnelNetworkClient client(transport, manager);
  // The query holds something that must stay out of the log. The valid token avoids a refresh,
  // which keeps this to a single plain request.
  client.get(api("/items?X-Amz-Security-Token=very-secret"),
             {{"Authorization", "Bearer " + *keychain.read("idToken")}}, [](const nlohmann::json&) {});
  // The method and path are logged, so the missing query below is not due to a missing line.
  EXPECT_NE(sink->lines().find("[GET] " + api("/items")), std::string::npos);
  EXPECT_EQ(sink->lines().find("very-secret"), std::string::npos);
}

TEST_F(ApiClient, A403IsNeverRetried) {
  backend.setResponse("GET /api/items", {403, "", "text/plain", {}, {}});
  QuarnelNetworkClient client(transport, manager);
  try {
    client.get(api("/items"), {}, [](const nlohmann::json&) {});
    FAIL();
  } catch (const QuarnelNetworkError& error) {
    EXPECT_EQ(error.userMessage(), "Your session has ended. Please sign in again.");
    // With an empty body the text is only the status; with a body it takes the longer form checked
    // in the status table test.
    EXPECT_STREQ(error.what(), "HTTP error 403");
  }
  // Only a 401 leads to a refresh and a repeat.
  EXPECT_EQ(backend.count("GET /api/items"), 1);
}

TEST_F(ApiClient, BadBodiesAndWrongShapesAreDecodingErrors) {
  manager->signIn("ada@example.com", "correct horse");
  // A valid token, so that these calls fail on the body and not on a 401.
  auto bearer = HeaderList{{"Authorization", "Bearer " + *keychain.read("idToken")}};
  QuarnelNetworkClient client(transport, manager);
  // The first three cannot be parsed as JSON. The last one can, but its date has a fraction of a
  // second, which the date decoder refuses.
  for (const char* body : {"", "{\"ok\":tru", "<html>", R"({"when":"2026-01-01T00:00:00.5Z"})"}) {
    SCOPED_TRACE(body);
    backend.enqueue("GET /api/items", {200, body, "text/html", {}, {}});
    try {
      // The callback runs inside the client's handling, so an exception from reading the date is
      // reported as a decoding error just like a broken body.
      client.get(api("/items"), bearer, [](const nlohmann::json& json) { decodeAnswerDate(json.at("when")); });
      FAIL();
    } catch (const QuarnelNetworkError& error) {
      EXPECT_EQ(error.kind(), QuarnelNetworkError::Kind::decodingError);
    }
  }
  client.remove(api("/items/1"), bearer);  // 200 with a body nobody reads
}

TEST_F(ApiClient, SilentServersTimeOutWithTheTransportText) {
  HttpRequest request;
  request.url = api("/slow");
  // The backend holds its answer back for 0.8 seconds, four times this limit, so the time-out
  // comes first.
  request.timeout = std::chrono::duration<double>(0.2);
  backend.enqueue("GET /api/slow", {200, "{}", "application/json", {}, std::chrono::milliseconds(800)});
  QuarnelNetworkClient client(transport, manager);
  try {
    client.performWithoutBody(request);
    FAIL();
  } catch (const UrlError& error) {
    EXPECT_EQ(error.code(), UrlErrorCode::timedOut);
    EXPECT_EQ(QuarnelNetworkError::userMessageFor(error), "The request took too long. Please try again.");
  }
  // Nothing is expected to listen on this port. The connection is refused at once, which must be
  // told apart from a slow answer.
  request.url = "http://127.0.0.1:1/closed";
  try {
    client.performWithoutBody(request);
    FAIL();
  } catch (const UrlError& error) {
    EXPECT_EQ(error.code(), UrlErrorCode::cannotConnectToHost);
  }
}

TEST(NetworkErrorTexts, StatusTable) {
  struct Case { int status; const char* want; };
  // The rows 599 and 600 mark the end of the server error range: the first still blames the
  // server, the second gets the general sentence. 404, 408, 429 and 504 have texts of their own,
  // and 400 has none.
  for (auto [status, want] : std::vector<Case>{
           {404, "We couldn't find what you were looking for."},
           {408, "The request took too long. Please check your connection and try again."},
           {504, "The request took too long. Please check your connection and try again."},
           {429, "You've made too many requests in a short time. Please wait a moment and try again."},
           {500, "Quarnel is having trouble right now. Please try again in a moment."},
           {599, "Quarnel is having trouble right now. Please try again in a moment."},
           {600, "We couldn't complete that request. Please try again."},
           {400, "We couldn't complete that request. Please try again."}}) {
    SCOPED_TRACE(status);
    EXPECT_EQ(QuarnelNetworkError::httpError(status, "").userMessage(), want);
  }
  EXPECT_STREQ(QuarnelNetworkError::httpError(500, "oops").what(), "HTTP 500: oops");
  // An exception of a type the function does not know still gives a sentence fit for the user.
  EXPECT_EQ(QuarnelNetworkError::userMessageFor(std::runtime_error("x")),
            "We couldn't reach Quarnel's servers right now. Please try again.");
  // A wrapped transport error keeps its own reason: being offline is reported as such.
  EXPECT_EQ(QuarnelNetworkError::networkError(UrlError(UrlErrorCode::notConnectedToInternet)).userMessage(),
            "You appear to be offline. Please check your connection and try again.");
}

}  // namespace
}  // namespace quarnel::environment

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quarnel::environment {
namespace {

TEST(DescriptorRefreshLock, ReleasesTheFlockWhenTheHoldEnds) {
  // Gives the test a directory of its own for the lock file.
  testing::TemporaryHome home;
  auto path = (home.root() / "refresh.lock").string();
  // Opens the file anew on each call. An flock belongs to the open file description, so two opens
  // compete even within one process; a shared descriptor would be granted twice.
  auto lock = makeDescriptorRefreshLock([&](double) -> std::optional<int> {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) return std::nullopt;
    // Does not wait: a lock that is taken gives nothing at once, whatever time-out was asked for.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return std::nullopt;
    }
    // From here on the hold owns the descriptor and closes it.
    return fd;
  });
  auto hold = lock->acquire(5.0);
  ASSERT_TRUE(hold);
  EXPECT_FALSE(lock->acquire(0));  // a second descriptor cannot take it meanwhile
  // Destroying the hold is the only release the interface offers, and the next call proves that it
  // worked.
  hold.reset();
  EXPECT_TRUE(lock->acquire(0));
}

}  // namespace
}  // namespace quarnel::environment
