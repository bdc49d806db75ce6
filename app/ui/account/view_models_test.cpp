// The account forms' flows against the loopback backend through the real auth manager: results
// come back on a manual main executor, so every step of a flow is observed in order.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/environment.hpp"
#include "app/environment/testing/recording_auth_events.hpp"
#include "app/environment/testing/test_support.hpp"
#include "app/ui/account/account_view_model.hpp"
#include "base/base64.hpp"
#include "base/clock.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::ui::account {
namespace {
using environment::AnalyticsProperties;

// Writes each tracked event, identify and reset as one line of text, in order of arrival, so a
// test can compare whole lists, for example "login_failed reason=generic". initialize and
// registerSuperProperties leave no line. The mutex is there because calls may come from a worker
// thread while the test reads.
class RecordingAnalytics final : public environment::AnalyticsService {
 public:
  void initialize(const std::string&, std::chrono::seconds) override {}
  void registerSuperProperties(const AnalyticsProperties&) override {}
  void track(const std::string& event, const std::optional<AnalyticsProperties>& properties) override {
    std::lock_guard lock(mutex);
    std::string line = event;
    // Only string values are written out: get_if gives null for the other types of the variant,
    // and such a property is left out of the line.
    if (properties)
      for (const auto& [key, value] : *properties)
        if (auto* text = std::get_if<std::string>(&value)) line += " " + key + "=" + *text;
    events.push_back(line);
  }
  void identify(const std::string& user) override {
    std::lock_guard lock(mutex);
    events.push_back("identify " + user);
  }
  void reset() override {
    std::lock_guard lock(mutex);
    events.push_back("reset");
  }
  // Hands over the list and leaves it empty under one lock, so two takes never report the same
  // event and a comparison covers just the steps since the last take.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(events, {});
  }
  std::mutex mutex;
  std::vector<std::string> events;
};

// Builds a real auth manager on the loopback backend for each test. What is posted to main waits
// until the test drives it through await, runUntil or runDue, so a test decides when a result
// becomes visible.
class AccountFlows : public ::testing::Test, protected environment::test::BackendFixture {
 protected:
  void SetUp() override {
    configure();
    environment::ApplicationBundle bundle;
    bundle.infoDictionary["MIXPANEL_TOKEN"] = "token";
    analytics.start(bundle, recording, nullptr);
    auth = environment::QuarnelAuthManager::create(
        {environment::sharedHttpTransport(), clock, main, std::make_shared<environment::test::RecordingAuthEvents>(),
         environment::makeProcessLocalRefreshLock(), &analytics, secrets, endpoints});
    // Drops what the setup recorded, so the tests' exact lists begin with their own events.
    recording->take();
  }
  // main and analytics go in as raw pointers into the fixture, so a view model made from these
  // services must not outlive the test; as a local of the test body it doesn't.
  AccountServices services() { return {auth, main.get(), {}, &analytics, nullptr}; }
  // Runs the main executor until the operation reports its end.
  template <typename Start>
  void await(Start start) {
    // A refused operation calls done as well, so awaiting one returns instead of hanging. The
    // final runDue runs what is still queued when the operation reports its end, so that the test
    // sees the settled state.
    bool done = false;
    start([&] { done = true; });
    ASSERT_TRUE(main->runUntil([&] { return done; }));
    main->runDue();
  }

  std::shared_ptr<testing::ManualExecutor> main = std::make_shared<testing::ManualExecutor>();
  std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>();
  std::shared_ptr<RecordingAnalytics> recording = std::make_shared<RecordingAnalytics>();
  environment::AnalyticsClient analytics;
  std::shared_ptr<environment::QuarnelAuthManager> auth;
};

TEST_F(AccountFlows, AWrongPasswordShowsThePartsTextAndTheRightOneSignsInAndMovesStorage) {
  backend.addUser("ada@example.com", "correct horse 1");
  AccountViewModel account(services());
  main->runDue();
  auto& login = account.loginViewModel;
  login.email.set("ada@example.com");
  login.password.set("1234567");
  EXPECT_FALSE(login.canSubmitLogin());  // seven characters
  await([&](auto done) { login.login(done); });
  EXPECT_EQ(backend.count("POST AWSCognitoIdentityProviderService.InitiateAuth"), 0);

  // Has no digit, so sign-up would refuse it, yet the login form sends it to the service.
  login.password.set("wrong password");
  await([&](auto done) { login.login(done); });
  EXPECT_EQ(login.errorMessage.value(), "Incorrect email or password.");
  EXPECT_FALSE(login.isLoading.value());
  EXPECT_EQ(login.password.value(), "wrong password");  // kept for a retry
  EXPECT_EQ(recording->take(), std::vector<std::string>{"login_failed reason=generic"});

  login.password.set("correct horse 1");
  await([&](auto done) { login.login(done); });
  ASSERT_TRUE(main->runUntil([&] { return account.isAuthenticated.value(); }));
  EXPECT_TRUE(login.isLoginSuccessful.value());
  EXPECT_EQ(login.errorMessage.value(), std::nullopt);
  EXPECT_EQ(account.userEmail.value(), "ada@example.com");
  const auto subject = backend.subjectOf("ada@example.com");
  // The storage user is the account's subject, not its address, and the same id names the data
  // folder.
  EXPECT_EQ(environment::currentUserId(), subject);
  EXPECT_TRUE(std::filesystem::is_directory(environment::userDataRoot()));
  EXPECT_EQ(environment::userDataRoot().filename(), subject);
  auto events = recording->take();
  EXPECT_EQ(std::count(events.begin(), events.end(), "login_succeeded"), 1);
  EXPECT_NE(std::find(events.begin(), events.end(), "identify " + subject), events.end());

  // Signing out clears the address and the storage user and resets analytics once.
  std::atomic<bool> signedOut = false;
  // signOut blocks until main has handled its outcome, and this thread is the one that runs main.
  // Called here directly it would wait for itself; for the same reason the join comes after
  // runUntil.
  std::thread worker([&] {
    auth->signOut();
    signedOut = true;
    main->post([] {});  // wakes runUntil
  });
  ASSERT_TRUE(main->runUntil([&] { return signedOut.load(); }));
  worker.join();
  account.returnToLogin();
  ASSERT_TRUE(main->runUntil([&] { return !account.isAuthenticated.value(); }));
  EXPECT_EQ(account.userEmail.value(), std::nullopt);
  EXPECT_EQ(environment::currentUserId(), std::nullopt);
  EXPECT_EQ(login.email.value(), "");
  EXPECT_EQ(login.password.value(), "");
  EXPECT_FALSE(login.isLoginSuccessful.value());
  events = recording->take();
  // Both signOut and returnToLogin have run by now, yet analytics is reset once.
  EXPECT_EQ(std::count(events.begin(), events.end(), "reset"), 1);
}

TEST_F(AccountFlows, AModelMadeWhileSignedInTakesTheUserAtOnceWithoutCountingASignIn) {
  backend.addUser("ada@example.com", "correct horse 1");
  // The manager's calls block until the main executor has seen their outcome.
  std::atomic<bool> signedIn = false;
  std::thread worker([&] {
    auth->signIn("ada@example.com", "correct horse 1");
    signedIn = true;
    main->post([] {});  // wakes runUntil
  });
  ASSERT_TRUE(main->runUntil([&] { return signedIn.load(); }));
  worker.join();
  main->runDue();
  // Throws away the sign-in's own events, so the list at the end shows just what making the model
  // adds.
  recording->take();
  AccountViewModel account(services());
  // Checked before main runs again: the constructor itself has to take over the signed-in user.
  EXPECT_TRUE(account.isAuthenticated.value());
  EXPECT_EQ(account.userEmail.value(), "ada@example.com");
  EXPECT_EQ(environment::currentUserId(), backend.subjectOf("ada@example.com"));
  main->runDue();
  // No login_succeeded here: the user is identified, but a session that already existed isn't
  // counted as a sign-in.
  EXPECT_EQ(recording->take(), std::vector<std::string>{"identify " + backend.subjectOf("ada@example.com")});
}

TEST_F(AccountFlows, AnUnconfirmedSignInGoesToTheCodeStepAndSignsInOnceConfirmed) {
  backend.addUser("new@example.com", "kept password 1", false);
  AccountViewModel account(services());
  main->runDue();
  auto& login = account.loginViewModel;
  login.email.set("new@example.com");
  login.password.set("kept password 1");
  // A correct password on an unconfirmed account is no error to show: needsEmailVerification is
  // set, errorMessage stays empty, and the event carries its own reason.
  await([&](auto done) { login.login(done); });
  EXPECT_TRUE(login.needsEmailVerification.value());
  EXPECT_EQ(login.errorMessage.value(), std::nullopt);
  EXPECT_EQ(recording->take(), std::vector<std::string>{"login_failed reason=unverified"});

  account.routeToEmailVerification();
  EXPECT_EQ(account.currentAuthScreen.value(), AuthScreen::signUp);
  EXPECT_TRUE(account.verifyingFromLogin());
  auto& signUp = account.signUpViewModel;
  EXPECT_TRUE(signUp.needsConfirmation.value());
  EXPECT_EQ(signUp.email.value(), "new@example.com");
  EXPECT_FALSE(login.needsEmailVerification.value());
  // A fresh code goes out without being asked for.
  ASSERT_TRUE(main->runUntil([&] { return backend.count("POST AWSCognitoIdentityProviderService.ResendConfirmationCode") == 1; }));
  // canConfirm is false while the resend is loading. Without this wait the length checks below
  // could pass for the wrong reason, and confirmSignUp could be refused.
  ASSERT_TRUE(main->runUntil([&] { return !signUp.isLoading.value(); }));

  for (const char* shortOrLong : {"12345", "1234567"}) {
    signUp.confirmationCode.set(shortOrLong);
    EXPECT_FALSE(signUp.canConfirm()) << shortOrLong;
  }
  // A wrong code is refused with a sentence (never the service's own text) and the step stays.
  signUp.confirmationCode.set("000000");
  await([&](auto done) { signUp.confirmSignUp(done); });
  // The service names the exception only in "__type"; the sentence reads the message alone,
  // which names nothing the table knows.
  EXPECT_EQ(signUp.errorMessage.value(),
            "We couldn't sign you in right now. Please try again. If this keeps happening, contact support.");
  EXPECT_FALSE(signUp.isSignUpComplete.value());
  signUp.confirmationCode.set(backend.confirmationCode());
  await([&](auto done) { signUp.confirmSignUp(done); });
  ASSERT_TRUE(signUp.isSignUpComplete.value());

  // The password typed at login is still held there, so completing the confirmation signs in
  // without asking for it again.
  account.handleSignUpComplete();
  EXPECT_EQ(account.currentAuthScreen.value(), AuthScreen::login);
  EXPECT_EQ(login.email.value(), "new@example.com");
  EXPECT_EQ(signUp.email.value(), "");
  ASSERT_TRUE(main->runUntil([&] { return account.isAuthenticated.value(); }));
  EXPECT_EQ(account.userEmail.value(), "new@example.com");
}

TEST_F(AccountFlows, SignUpChecksTheFormThenAsksForTheCodeAndReturnsToAnEmptyPassword) {
  AccountViewModel account(services());
  main->runDue();
  auto& signUp = account.signUpViewModel;
  signUp.displayName.set(" A ");
  signUp.email.set("grace@example.com");
  signUp.password.set("abcdefgh");
  signUp.confirmPassword.set("abcdefgh");
  EXPECT_FALSE(signUp.isDisplayNameValid());
  EXPECT_FALSE(signUp.isPasswordValid());
  signUp.displayName.set(" Gr ");
  signUp.password.set("abcdefg1");
  EXPECT_FALSE(signUp.canSubmit());  // the confirmation still differs
  signUp.confirmPassword.set("abcdefg1");
  ASSERT_TRUE(signUp.canSubmit());
  await([&](auto done) { signUp.signUp(done); });
  ASSERT_EQ(signUp.errorMessage.value(), std::nullopt);
  EXPECT_TRUE(signUp.needsConfirmation.value());
  // The account isn't complete yet: signup_completed is tracked when the code is confirmed.
  EXPECT_EQ(recording->take(), std::vector<std::string>{"signup_started"});

  // The same address again is refused; the sentence reads the service's message alone, which
  // names no exception the table knows.
  SignUpViewModel again(services());
  again.displayName.set("Gr");
  again.email.set("grace@example.com");
  again.password.set("abcdefg1");
  again.confirmPassword.set("abcdefg1");
  await([&](auto done) { again.signUp(done); });
  EXPECT_EQ(again.errorMessage.value(),
            "We couldn't sign you in right now. Please try again. If this keeps happening, contact support.");
  // The extra parentheses keep the preprocessor from splitting the argument at the comma inside
  // the braces.
  EXPECT_EQ(recording->take(), (std::vector<std::string>{"signup_started", "signup_failed reason=generic"}));

  signUp.confirmationCode.set(backend.confirmationCode());
  await([&](auto done) { signUp.confirmSignUp(done); });
  account.handleSignUpComplete();
  EXPECT_EQ(account.currentAuthScreen.value(), AuthScreen::login);
  EXPECT_EQ(account.loginViewModel.email.value(), "grace@example.com");
  EXPECT_EQ(account.loginViewModel.password.value(), "");
  // Unlike the flow that began at login, no password was kept there, so nothing signs in by itself
  // and the form waits for one.
  main->runDue();
  EXPECT_FALSE(account.isAuthenticated.value());
}

TEST_F(AccountFlows, AForgottenPasswordIsResetWithTheCodeAndTheNewOneSignsIn) {
  backend.addUser("ada@example.com", "old password 1");
  LoginViewModel login(services());
  login.email.set("ada@example.com");
  login.showForgotPassword.set(true);
  await([&](auto done) { login.startPasswordReset(done); });
  EXPECT_TRUE(login.needsResetCode.value());
  EXPECT_EQ(recording->take(), std::vector<std::string>{"forgot_password_started"});

  login.resetCode.set("123456");
  login.newPassword.set("abcdefgh");
  login.confirmNewPassword.set("abcdefgh");
  EXPECT_FALSE(login.canConfirmReset());  // no digit
  login.newPassword.set("new password 2");
  EXPECT_FALSE(login.canConfirmReset());  // the confirmation differs
  login.confirmNewPassword.set("new password 2");
  login.resetCode.set("12345");
  EXPECT_FALSE(login.canConfirmReset());
  login.resetCode.set("1234567");
  EXPECT_TRUE(login.canConfirmReset());  // seven characters pass; the service judges the code
  // This code passes the form's check but is refused by the service; the fields keep their values,
  // so the second attempt needs just a new code.
  await([&](auto done) { login.confirmPasswordReset(done); });
  // The exception is named only in "__type"; its message names nothing the table knows.
  EXPECT_EQ(login.errorMessage.value(),
            "We couldn't sign you in right now. Please try again. If this keeps happening, contact support.");
  EXPECT_FALSE(login.isPasswordResetComplete.value());
  login.resetCode.set("123456");
  await([&](auto done) { login.confirmPasswordReset(done); });
  EXPECT_TRUE(login.isPasswordResetComplete.value());
  // Covers both attempts since the last take, so the refused code tracked no event.
  EXPECT_EQ(recording->take(), std::vector<std::string>{"forgot_password_completed"});

  // Clears the reset's flags and the new password but keeps the address, so the user has just the
  // password left to type.
  login.resetForgotPasswordState();
  EXPECT_FALSE(login.showForgotPassword.value() || login.needsResetCode.value() || login.isPasswordResetComplete.value());
  EXPECT_EQ(login.email.value(), "ada@example.com");
  EXPECT_EQ(login.newPassword.value(), "");
  login.password.set("new password 2");
  await([&](auto done) { login.login(done); });
  EXPECT_TRUE(login.isLoginSuccessful.value());
}

TEST_F(AccountFlows, ASecondTapWhileLoadingStartsNothing) {
  backend.addUser("ada@example.com", "correct horse 1");
  // Queues one refusal, held back for 200 ms, so the first request is still open when the second
  // tap comes.
  backend.enqueue("POST AWSCognitoIdentityProviderService.InitiateAuth",
                  {400, R"({"__type":"NotAuthorizedException","message":"Incorrect username or password."})",
                   "application/x-amz-json-1.1", {}, std::chrono::milliseconds(200)});
  LoginViewModel login(services());
  login.email.set("ada@example.com");
  login.password.set("correct horse 1");
  bool first = false, second = false;
  login.login([&] { first = true; });
  EXPECT_TRUE(login.isLoading.value());
  // Reports its end before main has run: the first completion, which clears isLoading, can't run
  // until the test drives main, so this call is refused whatever the timing.
  login.login([&] { second = true; });
  EXPECT_TRUE(second);  // refused at once
  ASSERT_TRUE(main->runUntil([&] { return first; }));
  EXPECT_EQ(backend.count("POST AWSCognitoIdentityProviderService.InitiateAuth"), 1);
}

TEST(AccountTokens, TheAddressComesFromThePayloadPaddedOrNot) {
  // Header and signature are plain words: emailOfToken reads the address from the middle part
  // alone.
  auto token = [](const std::string& payload) {
    return "header." + base::encodeBase64Url(payload) + ".signature";
  };
  EXPECT_EQ(AccountViewModel::emailOfToken(token(R"({"email":"ada@example.com"})")), "ada@example.com");
  EXPECT_EQ(AccountViewModel::emailOfToken(token(R"({"email":"a@b.co","x":1})")), "a@b.co");
  // These failures end in nullopt, not in an exception: a number for the address, an array at the
  // top, text that isn't JSON, an empty middle part and characters outside the base64url alphabet.
  EXPECT_EQ(AccountViewModel::emailOfToken(token(R"({"email":7})")), std::nullopt);
  EXPECT_EQ(AccountViewModel::emailOfToken(token(R"(["email"])")), std::nullopt);
  EXPECT_EQ(AccountViewModel::emailOfToken(token("not json")), std::nullopt);
  EXPECT_EQ(AccountViewModel::emailOfToken("..only-one"), std::nullopt);
  EXPECT_EQ(AccountViewModel::emailOfToken("a.%%%.c"), std::nullopt);
}

// Without a background queue each call gets a thread of its own, which posts its end to the
// main executor: the last copy of the services waits for it, so it never posts to an executor
// that its owner destroys next.
TEST(AccountServicesThreads, TheLastCopyOfTheServicesWaitsForTheCallStillRunning) {
  // Declared before the services, so it is destroyed after them and a late post still finds it
  // alive.
  testing::ManualExecutor main;
  base::Lifetime alive;
  std::atomic<bool> started{false};
  int finished = 0;
  {
    AccountServices services{.main = &main};
    AccountServices copy = services;
    copy.run(
        alive.watch(),
        [&] {
          started = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the call still runs
        },
        [&](std::exception_ptr failure) {
          EXPECT_FALSE(failure);
          ++finished;
        });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!started && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Makes sure the call has begun before the block ends, so that destroying the services really
    // has something to wait for.
    ASSERT_TRUE(started);
  }
  // Runs what is already queued, so the completion must have been posted by now: the last copy
  // waited for it at the end of the block. Had it not waited, finished would still be 0.
  main.runDue();
  EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace quarnel::ui::account
