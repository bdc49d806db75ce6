/*
 * Runs the life of a sign-in against the user pool. Requests are built as JSON and sent through
 * one helper that turns refusals into exceptions, and token answers are decoded in full before
 * anything is stored. After a sign-in the tokens reach the secret store first, then the flag is
 * written on the main executor, then the event goes out on the bus. A refresh passes three gates
 * in turn: the task that concurrent callers join, the isRefreshing_ flag and the refresh lock.
 * With the lock held, it looks at the stored access token again before it spends a request.
 */
#include "app/environment/auth_manager.hpp"

#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/environment/analytics_client.hpp"
#include "app/environment/environment.hpp"
#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/environment/request_builder.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"

namespace quarnel::environment {
using nlohmann::json;

namespace {

void authLog(base::LogLevel level, std::string_view sign, const std::string& message) {
  base::logMessage(level, base::LogTag::Auth, std::string(sign) + message);
}

// The hold carries the locked unique_lock away from acquire(), so the mutex stays taken until the
// hold is destroyed. Because a timed_mutex belongs to the thread that locked it, the hold must end
// on that same thread, and before this lock object does.
class ProcessLocalRefreshLock final : public TokenRefreshLock {
 public:
  struct LocalHold final : Hold {
    explicit LocalHold(std::unique_lock<std::timed_mutex> lock) : lock(std::move(lock)) {}
    std::unique_lock<std::timed_mutex> lock;
  };
  std::unique_ptr<Hold> acquire(double timeoutSeconds) override {
    std::unique_lock lock(mutex_, std::defer_lock);
    // A negative time-out counts as zero, which makes one attempt without waiting.
    if (!lock.try_lock_for(std::chrono::duration<double>(std::max(0.0, timeoutSeconds)))) return nullptr;
    return std::make_unique<LocalHold>(std::move(lock));
  }

 private:
  std::timed_mutex mutex_;
};

// Reads the answer shared by sign-in and refresh. Whatever is wrong with it surfaces as
// ResponseDecodingError, which isPermanentRefreshFailure treats as final.
QuarnelAuthManager::Tokens decodeAuthenticationResult(const std::string& body) {
  json document;
  try {
    document = base::parseJson(body);
  } catch (const base::JsonParseError& error) {
    throw ResponseDecodingError(std::string("The answer is not JSON: ") + error.what());
  }
  auto result = document.is_object() ? document.find("AuthenticationResult") : document.end();
  // A 2xx answer can still carry no tokens: {"ChallengeName":"NEW_PASSWORD_REQUIRED"} is a valid
  // object without the key and ends here.
  if (!document.is_object() || result == document.end() || !result->is_object())
    throw ResponseDecodingError("key 'AuthenticationResult' not found");
  auto text = [&](const char* key) {
    auto found = result->find(key);
    if (found == result->end() || !found->is_string())
      throw ResponseDecodingError(std::string("key 'AuthenticationResult.") + key + "' is missing or not a string");
    return found->get<std::string>();
  };
  QuarnelAuthManager::Tokens tokens;
  tokens.accessToken = text("AccessToken");
  tokens.idToken = text("IdToken");
  tokens.tokenType = text("TokenType");
  auto expires = result->find("ExpiresIn");
  // Only a JSON integer passes; 1.5 is refused instead of being cut to 1.
  if (expires == result->end() || !expires->is_number_integer())
    throw ResponseDecodingError("key 'AuthenticationResult.ExpiresIn' is missing or not an integer");
  tokens.expiresIn = expires->get<std::int64_t>();
  // A refresh answer may leave this key out. Missing and null both read as none, and
  // performRefresh then keeps the stored token; a value of another kind, such as 7, is an error.
  if (auto refresh = result->find("RefreshToken"); refresh != result->end() && !refresh->is_null()) {
    if (!refresh->is_string()) throw ResponseDecodingError("key 'AuthenticationResult.RefreshToken' is not a string");
    tokens.refreshToken = refresh->get<std::string>();
  }
  return tokens;
}

}  // namespace

json QuarnelAuthManager::Tokens::toJson() const {
  json out{{"idToken", idToken}, {"accessToken", accessToken}, {"expiresIn", expiresIn}, {"tokenType", tokenType}};
  // Left out instead of written as null, so that a set without a refresh token comes back equal
  // through fromJson.
  if (refreshToken) out["refreshToken"] = *refreshToken;
  return out;
}

// Same strictness as decodeAuthenticationResult, but over the flat lower-case keys that toJson
// writes.
QuarnelAuthManager::Tokens QuarnelAuthManager::Tokens::fromJson(const json& object) {
  if (!object.is_object()) throw ResponseDecodingError("the token set is not a JSON object");
  auto text = [&](const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
      throw ResponseDecodingError(std::string("key '") + key + "' is missing or not a string");
    return found->get<std::string>();
  };
  Tokens tokens;
  tokens.idToken = text("idToken");
  tokens.accessToken = text("accessToken");
  tokens.tokenType = text("tokenType");
  auto expires = object.find("expiresIn");
  if (expires == object.end() || !expires->is_number_integer())
    throw ResponseDecodingError("key 'expiresIn' is missing or not an integer");
  tokens.expiresIn = expires->get<std::int64_t>();
  if (auto refresh = object.find("refreshToken"); refresh != object.end() && !refresh->is_null()) {
    if (!refresh->is_string()) throw ResponseDecodingError("key 'refreshToken' is not a string");
    tokens.refreshToken = refresh->get<std::string>();
  }
  return tokens;
}

std::shared_ptr<TokenRefreshLock> makeProcessLocalRefreshLock() { return std::make_shared<ProcessLocalRefreshLock>(); }

// The callback must return a descriptor that already holds the flock, since nothing here takes the
// lock. Ownership of the descriptor passes to the hold.
std::shared_ptr<TokenRefreshLock> makeDescriptorRefreshLock(std::function<std::optional<int>(double)> acquire) {
  struct DescriptorHold final : TokenRefreshLock::Hold {
    explicit DescriptorHold(int fd) : fd(fd) {}
    // Unlocking comes before closing because an flock belongs to the open file description: if a
    // forked child still had a copy of the descriptor, closing this one alone would leave the lock
    // held.
    ~DescriptorHold() override {
      ::flock(fd, LOCK_UN);
      ::close(fd);
    }
    int fd;
  };
  struct DescriptorLock final : TokenRefreshLock {
    explicit DescriptorLock(std::function<std::optional<int>(double)> acquire) : acquire_(std::move(acquire)) {}
    std::unique_ptr<Hold> acquire(double timeoutSeconds) override {
      auto fd = acquire_(timeoutSeconds);
      // No descriptor means the lock was not obtained in time; the null hold tells performRefresh
      // to give up quietly.
      if (!fd) return nullptr;
      return std::make_unique<DescriptorHold>(*fd);
    }
    std::function<std::optional<int>(double)> acquire_;
  };
  return std::make_shared<DescriptorLock>(std::move(acquire));
}

// Members are initialised in the order the class declares them. mainLoop_ needs mainExecutor_, and
// isAuthenticated_ asks keychain_ through hasStoredSession(), so both sources must stay declared
// ahead of their users.
QuarnelAuthManager::QuarnelAuthManager(Dependencies d)
    : transport_(std::move(d.transport)),
      clock_(std::move(d.clock)),
      mainExecutor_(std::move(d.mainExecutor)),
      mainLoop_(std::make_shared<base::MainLoopHop>(mainExecutor_)),
      bus_(std::move(d.bus)),
      refreshLock_(std::move(d.refreshLock)),
      analytics_(d.analytics),
      keychain_(std::move(d.secretStore)),
      endpoints_(std::move(d.endpoints)),
      isAuthenticated_(hasStoredSession()) {
  isAuthenticatedMirror_ = isAuthenticated_.value();
}

// The checks run before construction because the constructor already reads the secret store. The
// manager must be owned by a shared_ptr: onMain relies on weak_from_this(), which yields an empty
// pointer for an object without such an owner, and the waiting writes would then be skipped.
std::shared_ptr<QuarnelAuthManager> QuarnelAuthManager::create(Dependencies dependencies) {
  if (!dependencies.transport) throw Error("QuarnelAuthManager needs an HTTP transport");
  if (!dependencies.clock) throw Error("QuarnelAuthManager needs a clock");
  if (!dependencies.analytics) throw Error("QuarnelAuthManager needs an analytics client");
  if (!dependencies.secretStore) throw Error("QuarnelAuthManager needs a secret store");
  if (!dependencies.mainExecutor) throw Error("QuarnelAuthManager needs the main executor");
  if (!dependencies.bus) throw Error("QuarnelAuthManager needs the bus it announces sign-ins on");
  if (!dependencies.refreshLock) throw Error("QuarnelAuthManager needs the token refresh lock");
  return std::shared_ptr<QuarnelAuthManager>(new QuarnelAuthManager(std::move(dependencies)));
}

AnalyticsClient& QuarnelAuthManager::analytics() const { return *analytics_; }

// With wait false the work is posted as it is, so it must check for itself that the manager still
// exists, as signOut and reloadFromKeychain do. With wait true the caller blocks until the work
// has run or closeMainLoopWaits() ends the wait.
void QuarnelAuthManager::onMain(std::function<void()> work, bool wait) {
  if (!wait) {
    mainExecutor_->post(std::move(work));
    return;
  }
  // A write the quit overtook runs later or not at all, with nobody waiting: it touches the
  // manager only while the manager still exists.
  mainLoop_->runAndWait([weak = weak_from_this(), work = std::move(work)] {
    if (auto self = weak.lock()) work();
  });
}

// Runs on the main executor. The atomic mirror serves isAuthenticated() on other threads and
// already has the new value when the observable is set.
void QuarnelAuthManager::setAuthenticated(bool value) {
  isAuthenticatedMirror_ = value;
  isAuthenticated_.set(value);
}

void QuarnelAuthManager::publish(AuthBusEvent event) { bus_->publish(event); }

void QuarnelAuthManager::addAuthenticationRequiredObserver(std::function<void()> observer) {
  std::lock_guard lock(observersMutex_);
  authenticationRequiredObservers_.push_back(std::move(observer));
}

// ---- stored tokens ----

std::optional<std::string> QuarnelAuthManager::storedUserId() const {
  // The user id is the "sub" claim of the stored ID token; without that token there is no id.
  auto token = storedIdToken();
  if (!token) return std::nullopt;
  return decodeJWTClaim("sub", *token);
}

// Writes the store only. The flag and the bus are left alone, so a caller that wants the flag to
// follow calls reloadFromKeychain() afterwards.
void QuarnelAuthManager::storeTokens(const std::string& idToken, const std::string& accessToken,
                                     const std::string& refreshToken) {
  keychain_.save(idToken, "idToken");
  keychain_.save(accessToken, "accessToken");
  keychain_.save(refreshToken, "refreshToken");
  authLog(base::LogLevel::info, kSuccessSign, "[Auth] Stored tokens");
}

// Like storeTokens, this leaves the flag as it was and announces nothing; signOut does both.
void QuarnelAuthManager::clearStoredTokens() { keychain_.deleteAll(); }

// ---- user-pool calls ----

void QuarnelAuthManager::validateCognitoResponse(const HttpResponse& response, const std::string& operation) {
  // Any 2xx passes. Otherwise the text is chosen in a fixed order: the body's "message", its
  // "__type", the error header, and last the operation label followed by the raw body.
  if (response.statusCode >= 200 && response.statusCode <= 299) return;
  std::optional<std::string> message, errorType;
  if (auto body = base::tryParseJson(response.body); body && body->is_object()) {
    if (auto t = body->find("__type"); t != body->end() && t->is_string()) errorType = t->get<std::string>();
    if (auto m = body->find("message"); m != body->end() && m->is_string()) {
      message = m->get<std::string>();
    } else if (errorType) {
      // With {"__type":"UserNotConfirmedException"} and no message, the type name itself becomes
      // the message.
      message = errorType;
    }
  }
  if (!message) message = response.headers.get("x-amzn-errormessage");
  if (!message) {
    // A 503 to "Login" with the body <html>busy</html> gives "Login failed: <html>busy</html>". A
    // body that is not UTF-8 is left out, so the message stays valid text.
    message = operation + " failed: " + (base::isValidUtf8(response.body) ? response.body : std::string());
  }
  throw QuarnelAuthenticationError::cognitoError(*message, response.statusCode);
}

HttpResponse QuarnelAuthManager::sendCognito(const std::string& operation, const std::string& body,
                                             const std::string& label) {
  // The operation picks the remote call, while the label appears only in error texts: InitiateAuth
  // is "Login" for a sign-in and "Token refresh" for a refresh. The builder gets an empty object
  // because the serialised body replaces it on the next line.
  auto request = QuarnelRequestBuilder::cognitoRequest(endpoints_.cognitoUserPoolEndpoint, "AWSCognitoIdentityProviderService." + operation, json::object());
  request.body = body;
  auto response = transport_->send(request);
  validateCognitoResponse(response, label);
  return response;
}

std::string QuarnelAuthManager::fetchSignUpToken() {
  HttpRequest request;
  request.url = websiteURL(endpoints_, "api") + "/signup-token";
  request.method = "GET";
  request.timeout = std::chrono::duration<double>(60.0);
  // Asks for a fresh answer, so that a locally cached token is not handed out again.
  request.reloadIgnoringLocalCache = true;
  auto response = transport_->send(request);
  // These two statuses are told apart from other failures because trying again would not help the
  // user.
  if (response.statusCode == 451 || response.statusCode == 403)
    throw signUpError("Sign-up is not available in your region.");
  if (response.statusCode >= 200 && response.statusCode <= 299) {
    auto body = base::parseJson(response.body);  // a parse error goes to the caller unchanged
    if (body.is_object()) {
      auto token = body.find("token");
      // A token that is missing, empty or not a string falls through to the general message below,
      // as does a status outside 2xx even if its body holds a token.
      if (token != body.end() && token->is_string() && !token->get<std::string>().empty()) return token->get<std::string>();
    }
  }
  throw signUpError("Could not start sign-up. Please try again.");
}

void QuarnelAuthManager::signUp(const std::string& email, const std::string& password,
                                const std::optional<std::string>& displayName) {
  // The outer array is spelled out, and the inner braces become one object, since each element is
  // a pair that starts with a string. The pool gets [{"Name":"email","Value":...}].
  json attributes = json::array({{{"Name", "email"}, {"Value", email}}});
  if (displayName && !displayName->empty()) attributes.push_back({{"Name", "custom:displayName"}, {"Value", *displayName}});
  // Fetched before the request is sent, so a refused or unreadable token means that no SignUp call
  // is made.
  auto token = fetchSignUpToken();
  json body{{"ClientId", QuarnelConfig::userPoolClientId()},
            {"Username", email},
            {"Password", password},
            {"UserAttributes", attributes},
            {"ValidationData", json::array({{{"Name", "signup_token"}, {"Value", token}}})}};
  sendCognito("SignUp", compactJson(body), "SignUp");
}

void QuarnelAuthManager::confirmSignUp(const std::string& email, const std::string& code) {
  json body{{"ClientId", QuarnelConfig::userPoolClientId()}, {"Username", email}, {"ConfirmationCode", code}};
  sendCognito("ConfirmSignUp", compactJson(body), "ConfirmSignUp");
}

void QuarnelAuthManager::resendConfirmationCode(const std::string& email) {
  json body{{"ClientId", QuarnelConfig::userPoolClientId()}, {"Username", email}};
  sendCognito("ResendConfirmationCode", compactJson(body), "ResendConfirmationCode");
}

QuarnelAuthManager::Tokens QuarnelAuthManager::signIn(const std::string& email, const std::string& password) {
  // Throws before any request when the configuration has not been set.
  QuarnelConfig::requireConfigured();
  json body{{"AuthFlow", "USER_PASSWORD_AUTH"},
            {"ClientId", QuarnelConfig::userPoolClientId()},
            {"AuthParameters", {{"USERNAME", email}, {"PASSWORD", password}}}};
  auto response = sendCognito("InitiateAuth", compactJson(body), "Login");
  // Decoding comes before the first save, so a malformed answer leaves the store untouched.
  auto tokens = decodeAuthenticationResult(response.body);
  keychain_.save(tokens.idToken, "idToken");
  keychain_.save(tokens.accessToken, "accessToken");
  keychain_.save(tokens.refreshToken.value_or(""), "refreshToken");
  // Waits, so that isAuthenticated() is true when signIn returns, unless the quit has closed the
  // waits. The tokens are stored by then, and code that reacts to the flag can read them.
  onMain([this] { setAuthenticated(true); }, true);
  publish(AuthBusEvent::authSignedIn);
  return tokens;
}

void QuarnelAuthManager::forgotPassword(const std::string& email) {
  QuarnelConfig::requireConfigured();
  json body{{"ClientId", QuarnelConfig::userPoolClientId()}, {"Username", email}};
  sendCognito("ForgotPassword", compactJson(body), "ForgotPassword");
}

void QuarnelAuthManager::confirmForgotPassword(const std::string& email, const std::string& code,
                                               const std::string& newPassword) {
  QuarnelConfig::requireConfigured();
  json body{{"ClientId", QuarnelConfig::userPoolClientId()},
            {"Username", email},
            {"ConfirmationCode", code},
            {"Password", newPassword}};
  sendCognito("ConfirmForgotPassword", compactJson(body), "ConfirmForgotPassword");
}

void QuarnelAuthManager::changePassword(const std::string& accessToken, const std::string& previousPassword,
                                        const std::string& proposedPassword) {
  json body{{"AccessToken", accessToken}, {"PreviousPassword", previousPassword}, {"ProposedPassword", proposedPassword}};
  sendCognito("ChangePassword", compactJson(body), "ChangePassword");
}

// Entirely local, with no request to the pool. The flag write is only posted, so this does not
// block on the main loop, and the event can go out before the flag changes.
void QuarnelAuthManager::signOut() {
  keychain_.remove("idToken");
  keychain_.remove("accessToken");
  keychain_.remove("refreshToken");
  onMain([weak = weak_from_this(), this] {
    if (weak.lock()) setAuthenticated(false);
  }, false);
  publish(AuthBusEvent::authSignedOut);
}

void QuarnelAuthManager::reloadFromKeychain() {
  // The store is read on the calling thread; the comparison waits for the main executor, where the
  // flag may be read.
  bool stored = hasStoredSession();
  onMain([weak = weak_from_this(), this, stored] {
    // An unchanged flag is neither set again nor logged.
    if (!weak.lock() || isAuthenticated_.value() == stored) return;
    setAuthenticated(stored);
    authLog(base::LogLevel::info, kInfoSign,
            std::string("[Auth] isAuthenticated synced from Keychain: ") + (stored ? "true" : "false"));
  }, false);
}

// ---- refresh ----

QuarnelAuthManager::Tokens QuarnelAuthManager::refreshTokens(const std::string& refreshToken) {
  // Sends the request and decodes the answer, nothing more. Locking, storing and announcing belong
  // to performRefresh.
  json body{{"AuthFlow", "REFRESH_TOKEN_AUTH"},
            {"ClientId", QuarnelConfig::userPoolClientId()},
            {"AuthParameters", {{"REFRESH_TOKEN", refreshToken}}}};
  auto response = sendCognito("InitiateAuth", compactJson(body), "Token refresh");
  return decodeAuthenticationResult(response.body);
}

void QuarnelAuthManager::refreshTokensCoalesced() {
  std::unique_lock lock(refreshMutex_);
  if (refreshTask_) {
    // The shared_future is copied under the mutex because the starter resets refreshTask_ as soon
    // as it finishes. The wait then happens without the mutex, which the starter needs in order to
    // finish.
    auto running = *refreshTask_;
    lock.unlock();
    running.wait();
    return;
  }
  std::promise<void> done;
  refreshTask_ = done.get_future().share();
  lock.unlock();
  // The starter runs the refresh itself; joiners wait on its outcome.
  try {
    performRefresh();
  } catch (...) {
    // performRefresh never throws; nothing of a failure reaches a caller.
  }
  lock.lock();
  // The task is cleared before the joiners are released, so a joiner that wakes and calls again
  // starts a new refresh instead of joining the finished one.
  refreshTask_.reset();
  lock.unlock();
  done.set_value();
}

// Decides whether a failed refresh ends the sign-in. The exception is rethrown so that the catch
// clauses can sort it by type.
bool QuarnelAuthManager::isPermanentRefreshFailure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const QuarnelAuthenticationError& e) {
    using Kind = QuarnelAuthenticationError::Kind;
    if (e.kind() == Kind::noRefreshToken) return true;
    // These statuses mean the pool refused the token. A 500 or 503, like a transport error, may
    // pass, so the tokens are kept for another try.
    if (e.kind() == Kind::cognitoError) return e.statusCode() == 400 || e.statusCode() == 401 || e.statusCode() == 403;
    return false;
  } catch (const ResponseDecodingError&) {
    return true;
  } catch (const base::JsonParseError&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool QuarnelAuthManager::isTokenValid(const std::string& jwt, double minValidity, base::Date now) {
  // Looks at the payload's "exp" alone. A token that cannot be read, or has no numeric "exp",
  // counts as not valid and leads to a refresh.
  auto payload = decodeJWTPayload(jwt);
  if (!payload) return false;
  auto document = base::tryParseJson(*payload);
  if (!document || !document->is_object()) return false;
  auto exp = document->find("exp");
  if (exp == document->end() || !exp->is_number()) return false;
  double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
  // Strictly more than the margin: with a margin of 60, a token with 61 seconds left is valid and
  // one with exactly 60 is not.
  return exp->get<double>() - nowSeconds > minValidity;
}

void QuarnelAuthManager::performRefresh() {
  if (isRefreshing_.exchange(true)) return;  // another task of this instance is inside
  // Waits at most five seconds. Failing to get the lock is no error: the tokens, the flag and the
  // bus stay as they are.
  auto hold = refreshLock_->acquire(5.0);
  if (!hold) {
    isRefreshing_ = false;
    return;
  }
  try {
    auto access = keychain_.read("accessToken");
    // This must come after the lock is taken, because another holder may have stored new tokens
    // while this one waited.
    if (access && isTokenValid(*access, 60.0)) {
      hold.reset();
      isRefreshing_ = false;
      return;  // a sibling instance, or an earlier refresh, renewed the tokens already
    }
    // Also read under the lock, so that a refresh token replaced by the previous holder is the one
    // sent.
    auto refresh = keychain_.read("refreshToken");
    if (!refresh) throw QuarnelAuthenticationError::of(QuarnelAuthenticationError::Kind::noRefreshToken);
    auto tokens = refreshTokens(*refresh);
    keychain_.save(tokens.idToken, "idToken");
    keychain_.save(tokens.accessToken, "accessToken");
    // An answer without a refresh token keeps the stored one, so the next refresh still has
    // something to send.
    auto keep = tokens.refreshToken ? tokens.refreshToken : keychain_.read("refreshToken");
    keychain_.save(keep.value_or(""), "refreshToken");
    publish(AuthBusEvent::authTokensRefreshed);
  } catch (const std::exception& error) {
    authLog(base::LogLevel::warn, kWarningSign, std::string("Token refresh failed: ") + error.what());
    // Classified inside the handler, the only place where current_exception() still refers to this
    // failure.
    bool permanent = isPermanentRefreshFailure(std::current_exception());
    analytics().trackError(ErrorArea::auth, permanent ? "refresh_permanent" : "refresh_transient");
    if (permanent) {
      // The tokens go before the wait on the main loop, so they are gone even if the quit ends
      // that wait.
      keychain_.remove("idToken");
      keychain_.remove("accessToken");
      keychain_.remove("refreshToken");
      onMain([this] {
        setAuthenticated(false);
        std::vector<std::function<void()>> observers;
        {
          std::lock_guard lock(observersMutex_);
          // The list is copied and the mutex released before the calls, so an observer may add
          // another observer without a deadlock.
          observers = authenticationRequiredObservers_;
        }
        for (const auto& observer : observers) observer();
      }, true);
      publish(AuthBusEvent::authSignedOut);
    }
  }
  // Reached on success and on failure alike. The lock is held until the new tokens are stored or
  // the old ones removed, so the next holder sees a settled store.
  hold.reset();
  isRefreshing_ = false;
}

}  // namespace quarnel::environment
