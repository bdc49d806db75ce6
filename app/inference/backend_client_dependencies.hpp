// What every client of the inference backend stands on: the HTTP transport and the identity
// pool behind its signed requests, the token refresh it falls back to, its clock, and where
// the credits an answer used are booked.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/environment/http_transport.hpp"
#include "base/clock.hpp"
#include "base/main_loop_hop.hpp"

namespace quarnel::environment {
class IdentityPoolClient;
}  // namespace quarnel::environment

namespace quarnel::inference {

class CostAccounting;

struct BackendClientDependencies {
  std::shared_ptr<environment::HttpTransport> transport;
  std::shared_ptr<environment::IdentityPoolClient> identityPoolClient;
  // Renews the user-pool tokens, sharing one refresh among concurrent callers; never throws.
  std::function<void()> refreshTokensCoalesced;
  // The signed-in user's ID token as the secret store holds it now; none while signed out.
  std::function<std::optional<std::string>()> idToken;
  std::shared_ptr<base::Clock> clock;
  std::shared_ptr<CostAccounting> costs;
  // The way onto the main loop, where cost accounting lives; none books on the calling thread.
  std::shared_ptr<base::MainLoopHop> mainLoop;

  // Throws Error naming `client` and the first missing one of the transport, the identity pool,
  // the token refresh, the token reader, the clock and cost accounting; the main-loop hop stays
  // as given.
  void requireComplete(const char* client);
};

}  // namespace quarnel::inference
