// The signed-in user's user-pool tokens, one secret per token and environment, kept in the
// secret store the composition root installs (the Secret Service, or memory for the session).
// Nothing is cached here: every call goes to the store. Beside it, the JWT claim reader.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::base {
class SecretStore;
}

namespace quarnel::environment {

struct QuarnelKeychain {
  // The reverse-domain prefix of every service name.
  static constexpr std::string_view kServicePrefix = "app.quarnel";

  // "app.quarnel.api" for prod, with ".dev" or ".qa" after it otherwise; recomputed from the
  // selected environment on every call.
  static std::string service();

  static std::optional<std::string> read(std::string_view key);
  // Never throws; a refused write is logged (without the value).
  static void save(std::string_view value, std::string_view key);
  static void remove(std::string_view key);
  // Removes "idToken", "accessToken" and "refreshToken" of the current environment.
  static void deleteAll();

  // Installs the store every later call uses. Until one is installed, the first call picks
  // the Secret Service, or memory for the session when none answers (and tells the user).
  // Returns the store it replaces (none when none was picked yet), for the installer to put back.
  static std::shared_ptr<base::SecretStore> setStore(std::shared_ptr<base::SecretStore> store);
  static std::shared_ptr<base::SecretStore> store();
};

// The claim's value when the token's payload maps it to a JSON string; the signature is not
// looked at.
std::optional<std::string> decodeJWTClaim(std::string_view claim, std::string_view token);

// The payload object of a JWT as JSON text, when it decodes (shared with the expiry check).
std::optional<std::string> decodeJWTPayload(std::string_view token);

}  // namespace quarnel::environment
