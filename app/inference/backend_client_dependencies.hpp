// What every client of the inference backend stands on: the HTTP transport and the identity
// pool behind its signed requests, the token refresh it falls back to, its clock, and where
// the credits an answer used are booked.
#pragma once

#include <functional>
#include <memory>

#include "app/environment/http_transport.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"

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
  std::shared_ptr<base::Clock> clock;
  std::shared_ptr<CostAccounting> costs;
  // Where cost accounting lives; none books on the calling thread.
  std::shared_ptr<base::Executor> mainExecutor;

  // Fills each missing one with the application's shared service; a ledger that tracks nothing
  // stands in for cost accounting. The main executor stays as given.
  void fillWithSharedServices();
};

}  // namespace quarnel::inference
