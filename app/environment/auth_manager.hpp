// The application's one gateway to the user pool: sign-up and its confirmation, sign-in,
// password reset and change, token refresh and sign-out. The secret store holds the only copy
// of the tokens; the manager publishes one flag, isAuthenticated, on the main executor.
// Concurrent refreshes of one instance share one task, and refreshes of several instances
// are serialised by the cross-instance refresh lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/environment/authentication_error.hpp"
#include "app/environment/http_transport.hpp"
#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "base/clock.hpp"
#include "base/error.hpp"
#include "base/executor.hpp"
#include "base/main_loop_hop.hpp"
#include "base/observable.hpp"

namespace quarnel::environment {

class AnalyticsClient;

// The sign-in events other instances hear (carried by the multi-instance bus).
enum class AuthBusEvent { authSignedIn, authSignedOut, authTokensRefreshed };

class AuthEventPublisher {
 public:
  virtual ~AuthEventPublisher() = default;
  virtual void publish(AuthBusEvent event) = 0;
};

// One token refresh at a time on this machine. acquire() waits up to the time-out and returns
// a hold that releases the lock when destroyed, or nothing when it was not obtained.
class TokenRefreshLock {
 public:
  struct Hold {
    virtual ~Hold() = default;
  };
  virtual ~TokenRefreshLock() = default;
  virtual std::unique_ptr<Hold> acquire(double timeoutSeconds) = 0;
};

// Serialises refreshes within this process only: for a process that runs no sibling instance
// (tests, benches). The program uses the cross-instance lock of the multi-instance layer.
std::shared_ptr<TokenRefreshLock> makeProcessLocalRefreshLock();

// Adapts a lock that hands out a file descriptor holding an flock (the multi-instance
// layer's auth refresh lock): the hold closes the descriptor, which releases the lock.
std::shared_ptr<TokenRefreshLock> makeDescriptorRefreshLock(std::function<std::optional<int>(double timeoutSeconds)> acquire);

// Sign-up could not start: domain "QuarnelAuth.SignUp", code 0.
class QuarnelSignUpError : public Error {
 public:
  static constexpr std::string_view domain = "QuarnelAuth.SignUp";
  explicit QuarnelSignUpError(const std::string& text) : Error(text) {}
  int code() const { return 0; }
};

// A 2xx answer whose body is not the expected record.
class ResponseDecodingError : public Error {
 public:
  using Error::Error;
};

// The in-process notice posted when a refresh fails for good.
inline constexpr std::string_view kAuthenticationRequiredNotification = "quarnelAuthenticationRequired";

class QuarnelAuthManager : public std::enable_shared_from_this<QuarnelAuthManager> {
 public:
  struct Tokens {
    std::string idToken;
    std::string accessToken;
    std::optional<std::string> refreshToken;
    std::int64_t expiresIn = 0;
    std::string tokenType;

    bool operator==(const Tokens&) const = default;
    // A JSON object keyed by the field names; "refreshToken" only when there is one.
    nlohmann::json toJson() const;
    // The same object back; other keys are ignored, a null "refreshToken" reads as none.
    // Throws ResponseDecodingError when a required key is missing or of the wrong kind.
    static Tokens fromJson(const nlohmann::json& json);
  };

  struct Dependencies {
    std::shared_ptr<HttpTransport> transport;
    std::shared_ptr<base::Clock> clock;
    // Where isAuthenticated is written.
    std::shared_ptr<base::Executor> mainExecutor;
    // Where sign-in, sign-out and refreshes are announced to sibling instances.
    std::shared_ptr<AuthEventPublisher> bus;
    // The cross-instance lock a refresh runs under.
    std::shared_ptr<TokenRefreshLock> refreshLock;
    AnalyticsClient* analytics = nullptr;
    // Where the tokens are kept.
    std::shared_ptr<base::SecretStore> secretStore;
    // The user pool's endpoint, and the website that hands out sign-up tokens.
    ServiceEndpoints endpoints;
  };

  // Every dependency is required: a missing one throws Error.
  static std::shared_ptr<QuarnelAuthManager> create(Dependencies dependencies);

  // Thread-safe snapshot of the published flag.
  bool isAuthenticated() const { return isAuthenticatedMirror_.load(); }
  // The observable flag itself: read and subscribe on the main executor only.
  base::Observable<bool>& isAuthenticatedObservable() { return isAuthenticated_; }

  // Network flows block the calling thread; never call them on the main executor's thread.
  void signUp(const std::string& email, const std::string& password, const std::optional<std::string>& displayName);
  void confirmSignUp(const std::string& email, const std::string& code);
  void resendConfirmationCode(const std::string& email);
  Tokens signIn(const std::string& email, const std::string& password);
  void forgotPassword(const std::string& email);
  void confirmForgotPassword(const std::string& email, const std::string& code, const std::string& newPassword);
  void changePassword(const std::string& accessToken, const std::string& previousPassword,
                      const std::string& proposedPassword);
  void signOut();
  // Joins the refresh in flight or starts one; never throws.
  void refreshTokensCoalesced();
  void reloadFromKeychain();

  // The manager's own steps.
  Tokens refreshTokens(const std::string& refreshToken);
  void performRefresh();
  static void validateCognitoResponse(const HttpResponse& response, const std::string& operation);
  std::string fetchSignUpToken();
  static QuarnelSignUpError signUpError(const std::string& text) { return QuarnelSignUpError(text); }
  static bool isTokenValid(const std::string& jwt, double minValidity, base::Date now);
  bool isTokenValid(const std::string& jwt, double minValidity) const { return isTokenValid(jwt, minValidity, clock_->now()); }
  static bool isPermanentRefreshFailure(std::exception_ptr error);

  // The quit, before it waits for the workers: a sign-in or a refresh waiting for its write on
  // the main loop gives up instead of waiting for a loop that no longer turns. Any thread.
  void closeMainLoopWaits() { mainLoop_->close(); }

  // Observers of "quarnelAuthenticationRequired", called on the main executor.
  void addAuthenticationRequiredObserver(std::function<void()> observer);

  // The tokens in the secret store, of the selected environment.
  bool hasStoredSession() const { return keychain_.holdsSession(); }
  std::optional<std::string> storedUserId() const;
  std::optional<std::string> storedIdToken() const { return keychain_.read("idToken"); }
  std::optional<std::string> storedAccessToken() const { return keychain_.read("accessToken"); }
  std::optional<std::string> storedRefreshToken() const { return keychain_.read("refreshToken"); }
  void storeTokens(const std::string& idToken, const std::string& accessToken, const std::string& refreshToken);
  void clearStoredTokens();

 private:
  explicit QuarnelAuthManager(Dependencies dependencies);
  HttpResponse sendCognito(const std::string& operation, const std::string& body, const std::string& label);
  void onMain(std::function<void()> work, bool wait);
  void setAuthenticated(bool value);
  void publish(AuthBusEvent event);
  AnalyticsClient& analytics() const;

  std::shared_ptr<HttpTransport> transport_;
  std::shared_ptr<base::Clock> clock_;
  std::shared_ptr<base::Executor> mainExecutor_;
  // The waiting writes go through it, so that the quit can end their waits.
  std::shared_ptr<base::MainLoopHop> mainLoop_;
  std::shared_ptr<AuthEventPublisher> bus_;
  std::shared_ptr<TokenRefreshLock> refreshLock_;
  AnalyticsClient* analytics_;
  QuarnelKeychain keychain_;
  ServiceEndpoints endpoints_;

  std::atomic<bool> isRefreshing_{false};
  std::mutex refreshMutex_;
  std::optional<std::shared_future<void>> refreshTask_;
  base::Observable<bool> isAuthenticated_;
  std::atomic<bool> isAuthenticatedMirror_{false};
  std::mutex observersMutex_;
  std::vector<std::function<void()>> authenticationRequiredObservers_;
};

}  // namespace quarnel::environment
