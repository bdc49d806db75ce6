#include "app/inference/backend_client_dependencies.hpp"

#include "app/environment/auth_manager.hpp"
#include "app/environment/identity_pool_client.hpp"
#include "app/inference/usage_booking.hpp"

namespace quarnel::inference {

void BackendClientDependencies::fillWithSharedServices() {
  if (!transport) transport = environment::sharedHttpTransport();
  if (!identityPoolClient) identityPoolClient = environment::IdentityPoolClient::shared();
  if (!refreshTokensCoalesced) {
    refreshTokensCoalesced = [] { environment::QuarnelAuthManager::shared()->refreshTokensCoalesced(); };
  }
  if (!clock) clock = std::make_shared<base::SystemClock>();
  if (!costs) costs = makeUntrackedCostAccounting();
}

}  // namespace quarnel::inference
