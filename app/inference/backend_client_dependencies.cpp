/*
 * Refuses an incomplete set of dependencies, stopping at the first gap with a message such as
 * "InferenceClient needs a clock".
 */
#include "app/inference/backend_client_dependencies.hpp"

#include <string>

#include "base/error.hpp"

namespace quarnel::inference {

void BackendClientDependencies::requireComplete(const char* client) {
  auto require = [client](bool present, const char* what) {
    if (!present) throw Error(std::string(client) + " needs " + what);
  };
  require(transport != nullptr, "an HTTP transport");
  require(identityPoolClient != nullptr, "an identity pool client");
  // An empty std::function converts to false; calling one later would throw std::bad_function_call
  // far from the cause.
  require(static_cast<bool>(refreshTokensCoalesced), "a token refresh");
  require(static_cast<bool>(idToken), "an ID token reader");
  require(clock != nullptr, "a clock");
  require(costs != nullptr, "cost accounting");
}

}  // namespace quarnel::inference
