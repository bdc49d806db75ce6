#include "app/shell/internal/adapters.hpp"

#include "app/instances/cross_process_bus.hpp"

namespace quarnel::shell::internal {

void BusAuthEventPublisher::publish(environment::AuthBusEvent event) {
  switch (event) {
    case environment::AuthBusEvent::authSignedIn: return bus_.publish(instances::CrossProcessBusEvent::authSignedIn());
    case environment::AuthBusEvent::authSignedOut: return bus_.publish(instances::CrossProcessBusEvent::authSignedOut());
    case environment::AuthBusEvent::authTokensRefreshed:
      return bus_.publish(instances::CrossProcessBusEvent::authTokensRefreshed());
  }
}

}  // namespace quarnel::shell::internal
