// quarnel-standin-signin: signs an account in to the stand-in backend's user pool and keeps
// its tokens in the desktop's Secret Service exactly where the program keeps a sign-in, so
// that a program started afterwards without a window (the one quarnel-mcp starts) finds the
// user signed in. Run it with the environment the program will run with: the keyring item's
// name follows the selected backend environment.
//
//   quarnel-standin-signin ORIGIN EMAIL PASSWORD
//
// Prints the signed-in user's id. Fails, saying why, when the pool refuses the sign-in or no
// Secret Service answers (a session-only store would forget the tokens as this program ends).
#include <httplib.h>

#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/environment/keychain.hpp"
#include "base/secret_store.hpp"

int main(int argc, char** argv) {
  using nlohmann::json;
  if (argc != 4) {
    std::cerr << "usage: quarnel-standin-signin ORIGIN EMAIL PASSWORD\n";
    return 2;
  }
  const std::string origin = argv[1], email = argv[2], password = argv[3];
  std::shared_ptr<quarnel::base::SecretStore> store = quarnel::base::makeSecretServiceStore();
  if (!store) {
    std::cerr << "quarnel-standin-signin: no Secret Service answers on the session bus (start one, for example "
                 "gnome-keyring-daemon in a dbus-run-session)\n";
    return 1;
  }
  httplib::Client client(origin);
  json request{{"ClientId", "loopback-client"},
               {"AuthFlow", "USER_PASSWORD_AUTH"},
               {"AuthParameters", {{"USERNAME", email}, {"PASSWORD", password}}}};
  auto answer = client.Post("/", {{"X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"}}, request.dump(),
                            "application/x-amz-json-1.1");
  if (!answer) {
    std::cerr << "quarnel-standin-signin: cannot reach the stand-in backend at " << origin << "\n";
    return 1;
  }
  auto body = json::parse(answer->body, nullptr, false);
  auto result = body.is_object() ? body.value("AuthenticationResult", json::object()) : json::object();
  if (answer->status != 200 || !result.contains("IdToken")) {
    std::cerr << "quarnel-standin-signin: the pool refused the sign-in of " << email << " (HTTP " << answer->status
              << "): " << answer->body << "\n";
    return 1;
  }
  // The same keychain and item names the program's sign-in writes.
  quarnel::environment::QuarnelKeychain keychain(store);
  keychain.save(result.value("IdToken", ""), "idToken");
  keychain.save(result.value("AccessToken", ""), "accessToken");
  keychain.save(result.value("RefreshToken", ""), "refreshToken");
  auto idToken = keychain.read("idToken");
  auto user = idToken ? quarnel::environment::decodeJWTClaim("sub", *idToken) : std::nullopt;
  if (!user || !keychain.holdsSession()) {
    std::cerr << "quarnel-standin-signin: the keyring did not keep the tokens\n";
    return 1;
  }
  std::cout << *user << std::endl;
  return 0;
}
