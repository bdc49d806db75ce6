// The signed-in user's user-pool tokens, one secret per token and environment, kept in the
// secret store it is given (the Secret Service, or memory for the session). Nothing is cached
// here: every call goes to the store. Beside it, the JWT claim reader.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::base {
class SecretStore;
}

namespace quarnel::environment {

class QuarnelKeychain {
 public:
  // The reverse-domain prefix of every service name.
  static constexpr std::string_view kServicePrefix = "app.quarnel";

  // "app.quarnel.api" for prod, with ".dev" or ".qa" after it otherwise; recomputed from the
  // selected environment on every call.
  static std::string service();

  // Throws Error without a store.
  explicit QuarnelKeychain(std::shared_ptr<base::SecretStore> store);

  std::optional<std::string> read(std::string_view key) const;
  // Never throws; a refused write is logged (without the value).
  void save(std::string_view value, std::string_view key) const;
  void remove(std::string_view key) const;
  // Removes "idToken", "accessToken" and "refreshToken" of the current environment.
  void deleteAll() const;
  // Both an ID token and a refresh token: a session to sign in with.
  bool holdsSession() const;

 private:
  std::shared_ptr<base::SecretStore> store_;
};

// The claim's value when the token's payload maps it to a JSON string; the signature is not
// looked at.
std::optional<std::string> decodeJWTClaim(std::string_view claim, std::string_view token);

// The payload object of a JWT as JSON text, when it decodes (shared with the expiry check).
std::optional<std::string> decodeJWTPayload(std::string_view token);

}  // namespace quarnel::environment
