/*
 * Turns an ID token into temporary AWS credentials through two POSTs to one endpoint and caches
 * them under a mutex. credentials() decides under the lock whether to answer from the cache, wait
 * for a recorded refresh, or record one and run it; the requests themselves go out with the lock
 * released. A refresh stores its own result, and its value or exception reaches waiters through a
 * shared future. Cache and refresh are tied to the token's "sub" claim, and a superseded refresh
 * is recognised by its cancelled token and its id.
 */
#include "app/environment/identity_pool_client.hpp"

#include <nlohmann/json.hpp>
#include <future>

#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/environment/request_builder.hpp"
#include "base/json_text.hpp"
#include "base/utf8.hpp"

namespace quarnel::environment {
using nlohmann::json;

// With an expiration of 12:00:00 the credentials count as expired from 11:55:00 on, that instant
// included.
bool AWSCredentials::isExpired(base::Date now) const { return now >= expiration - std::chrono::seconds(300); }

IdentityPoolClient::IdentityPoolClient(std::shared_ptr<HttpTransport> transport, std::shared_ptr<base::Clock> clock,
                                       std::string endpoint)
    : transport_(std::move(transport)), clock_(std::move(clock)), endpoint_(std::move(endpoint)) {}

std::shared_ptr<IdentityPoolClient> IdentityPoolClient::create(std::shared_ptr<HttpTransport> transport,
                                                               std::shared_ptr<base::Clock> clock, std::string endpoint) {
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<IdentityPoolClient>(
      new IdentityPoolClient(std::move(transport), std::move(clock), std::move(endpoint)));
}

std::optional<std::string> IdentityPoolClient::cachedIdentityId() const {
  std::lock_guard lock(mutex_);
  return cachedIdentityId_;
}

// The caller must hold mutex_. Cancelling only signals the refresh: the thread running it still
// completes its promise, so callers already waiting on it are released.
void IdentityPoolClient::dropLocked() {
  if (refreshTask_) refreshTask_->cancel.cancel();
  refreshTask_.reset();
  cachedCredentials_.reset();
  cachedSubject_.reset();
  cachedIdentityId_.reset();
}

void IdentityPoolClient::invalidate() {
  std::lock_guard lock(mutex_);
  dropLocked();
}

AWSCredentials IdentityPoolClient::credentials(const std::string& idToken) {
  // Accounts are compared by subject, not by token text, so a renewed token of the same account
  // still uses the cache or joins a running refresh.
  auto subject = decodeJWTClaim("sub", idToken);
  std::unique_lock lock(mutex_);
  // Another account has signed in: neither the cached credentials nor a refresh still under
  // way for the previous account may serve it.
  if (cachedCredentials_ && cachedSubject_ != subject) dropLocked();
  if (refreshTask_ && refreshTask_->subject != subject) dropLocked();
  if (cachedCredentials_ && !cachedCredentials_->isExpired(clock_->now())) return *cachedCredentials_;
  if (refreshTask_) {
    // The future is copied because refreshTask_ may be reset once the lock is released. Waiting
    // with the lock held would deadlock, since the refresh needs the mutex to store its result.
    auto outcome = refreshTask_->outcome;
    lock.unlock();
    return outcome.get();
  }
  // The caller that found no refresh under way carries it out on its own thread; callers that
  // come meanwhile wait for its outcome. Only forceRefresh() and invalidate() cancel it.
  std::promise<AWSCredentials> promise;
  Refresh refresh{promise.get_future().share(), base::CancellationToken{}, ++nextRefreshId_, subject};
  refreshTask_ = refresh;
  lock.unlock();
  try {
    promise.set_value(refreshCredentials(idToken, refresh.cancel));
  } catch (...) {
    // Storing the exception passes the failure to every waiter; it is rethrown by get() in each of
    // them and at the end of this method.
    promise.set_exception(std::current_exception());
  }
  lock.lock();
  // If refresh 1 was cancelled and refresh 2 recorded meanwhile, the ids differ and the newer
  // entry stays. Without the check later callers could not find refresh 2 and would start another.
  if (refreshTask_ && refreshTask_->id == refresh.id) refreshTask_.reset();
  lock.unlock();
  return refresh.outcome.get();
}

AWSCredentials IdentityPoolClient::forceRefresh(const std::string& idToken) {
  {
    std::lock_guard lock(mutex_);
    if (refreshTask_) refreshTask_->cancel.cancel();
    refreshTask_.reset();
    cachedCredentials_.reset();
  }
  // The lock has to be released by now, because credentials() takes the same non-recursive mutex.
  return credentials(idToken);
}

AWSCredentials IdentityPoolClient::refreshCredentials(const std::string& idToken, const base::CancellationToken& token) {
  auto identityId = getId(idToken, token);
  {
    std::lock_guard lock(mutex_);
    cachedIdentityId_ = identityId;
  }
  auto credentials = getCredentialsForIdentity(identityId, idToken, token);
  std::lock_guard lock(mutex_);
  // A refresh cancelled on the way has been superseded; it must not overwrite the newer one.
  if (!token.isCancelled()) {
    // Credentials and subject change under one lock, so no reader sees one account's subject
    // beside another's credentials.
    cachedCredentials_ = credentials;
    cachedSubject_ = decodeJWTClaim("sub", idToken);
  }
  return credentials;
}

std::string IdentityPoolClient::call(const char* target, const std::string& body, const base::CancellationToken& token,
                                     bool forGetId) {
  HttpRequest request;
  request.url = endpoint_;
  request.method = "POST";
  request.timeout = std::chrono::duration<double>(60.0);
  request.headers.set("Content-Type", "application/x-amz-json-1.1");
  // Both operations post to the same URL; this header selects which one is meant.
  request.headers.set("X-Amz-Target", target);
  request.body = body;
  auto response = transport_->send(request, token);
  if (response.statusCode != 200) {
    // The service's error body is shown as text; bytes that are not UTF-8 are not.
    bool valid = base::isValidUtf8(response.body);
    const std::string& text = response.body;
    auto detail = "HTTP " + std::to_string(response.statusCode) + ": " + (valid ? text : std::string("Unknown error"));
    if (forGetId) throw IdentityPoolError::getIdFailed(detail);
    throw IdentityPoolError::getCredentialsFailed(detail);
  }
  return response.body;
}

std::string IdentityPoolClient::getId(const std::string& idToken, const base::CancellationToken& token) {
  json body{{"IdentityPoolId", QuarnelConfig::identityPoolId()},
            {"Logins", {{QuarnelConfig::userPoolProviderName(), idToken}}}};
  auto answer = base::parseJson(call("AWSCognitoIdentityService.GetId", compactJson(body), token, true));
  if (!answer.is_object() || !answer.contains("IdentityId") || !answer["IdentityId"].is_string())
    throw IdentityPoolError::invalidResponse("Missing IdentityId in response");
  return answer["IdentityId"].get<std::string>();
}

AWSCredentials IdentityPoolClient::getCredentialsForIdentity(const std::string& identityId, const std::string& idToken,
                                                             const base::CancellationToken& token) {
  json body{{"IdentityId", identityId}, {"Logins", {{QuarnelConfig::userPoolProviderName(), idToken}}}};
  auto answer =
      base::parseJson(call("AWSCognitoIdentityService.GetCredentialsForIdentity", compactJson(body), token, false));
  auto invalid = [] { return IdentityPoolError::invalidResponse("Missing or invalid Credentials in response"); };
  if (!answer.is_object() || !answer.contains("Credentials") || !answer["Credentials"].is_object()) throw invalid();
  const auto& c = answer["Credentials"];
  for (const char* key : {"AccessKeyId", "SecretKey", "SessionToken"}) {
    // On a const json, operator[] with a missing key is undefined behaviour, so contains() must
    // come first.
    if (!c.contains(key) || !c[key].is_string()) throw invalid();
  }
  if (!c.contains("Expiration") || !c["Expiration"].is_number()) throw invalid();
  // The value counts seconds since the epoch and may carry a fraction; going through a double
  // duration keeps it, where an integer would lose the .5 of 1700000000.5.
  auto seconds = std::chrono::duration<double>(c["Expiration"].get<double>());
  return {c["AccessKeyId"].get<std::string>(), c["SecretKey"].get<std::string>(), c["SessionToken"].get<std::string>(),
          base::Date(std::chrono::duration_cast<base::Date::duration>(seconds))};
}

}  // namespace quarnel::environment
