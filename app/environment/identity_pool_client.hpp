// Temporary AWS credentials for the signed-in user from the Cognito identity pool, kept until
// five minutes before they expire. Concurrent callers share one refresh (GetId, then
// GetCredentialsForIdentity); a caller with another account's token drops the cache.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/environment/http_transport.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/error.hpp"

namespace quarnel::environment {

struct AWSCredentials {
  std::string accessKeyId;
  std::string secretKey;
  std::string sessionToken;
  base::Date expiration;

  // At or after expiration minus 300 seconds.
  bool isExpired(base::Date now) const;
};

class IdentityPoolError : public Error {
 public:
  enum class Kind { getIdFailed, getCredentialsFailed, invalidResponse, networkError, noIdToken };
  static IdentityPoolError getIdFailed(const std::string& text) { return {Kind::getIdFailed, "GetId failed: " + text}; }
  static IdentityPoolError getCredentialsFailed(const std::string& text) {
    return {Kind::getCredentialsFailed, "GetCredentialsForIdentity failed: " + text};
  }
  static IdentityPoolError invalidResponse(const std::string& text) { return {Kind::invalidResponse, "Invalid response: " + text}; }
  static IdentityPoolError noIdToken() { return {Kind::noIdToken, "No ID token available. User must be authenticated."}; }
  Kind kind() const { return kind_; }

 private:
  IdentityPoolError(Kind kind, const std::string& description) : Error(description), kind_(kind) {}
  Kind kind_;
};

class IdentityPoolClient : public std::enable_shared_from_this<IdentityPoolClient> {
 public:
  // Calls the identity service at `endpoint`.
  static std::shared_ptr<IdentityPoolClient> create(std::shared_ptr<HttpTransport> transport,
                                                    std::shared_ptr<base::Clock> clock, std::string endpoint);

  // Cached credentials while fresh, else the shared refresh's outcome. Throws IdentityPoolError,
  // UrlError or base::JsonParseError.
  AWSCredentials credentials(const std::string& idToken);
  // Cancels a refresh in flight, drops the cached credentials and refreshes with this token.
  AWSCredentials forceRefresh(const std::string& idToken);
  // Drops everything, the identity id included.
  void invalidate();

  // The client's own steps.
  AWSCredentials refreshCredentials(const std::string& idToken, const base::CancellationToken& token);
  std::string getId(const std::string& idToken, const base::CancellationToken& token);
  AWSCredentials getCredentialsForIdentity(const std::string& identityId, const std::string& idToken,
                                           const base::CancellationToken& token);

  std::optional<std::string> cachedIdentityId() const;

 private:
  IdentityPoolClient(std::shared_ptr<HttpTransport> transport, std::shared_ptr<base::Clock> clock, std::string endpoint);
  void dropLocked();
  std::string call(const char* target, const std::string& body, const base::CancellationToken& token,
                   bool forGetId);

  struct Refresh {
    std::shared_future<AWSCredentials> outcome;
    base::CancellationToken cancel;
    std::uint64_t id = 0;
    std::optional<std::string> subject;  // the "sub" claim of the token it was started with
  };

  std::shared_ptr<HttpTransport> transport_;
  std::shared_ptr<base::Clock> clock_;
  std::string endpoint_;
  mutable std::mutex mutex_;
  std::optional<AWSCredentials> cachedCredentials_;
  std::optional<std::string> cachedIdentityId_;
  std::optional<std::string> cachedSubject_;
  std::optional<Refresh> refreshTask_;
  std::uint64_t nextRefreshId_ = 0;
};

}  // namespace quarnel::environment
