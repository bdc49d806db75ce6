// Bonjour discovery of this machine's mDNS daemon through Avahi's client library.
#pragma once

#include <memory>

#include "app/agent_device/agent_bonjour_browser.hpp"

namespace quarnel::agent_device {

// A discovery whose browse fails at once when no Avahi daemon answers, so a device connection
// falls back to the device's host name.
std::unique_ptr<ServiceDiscovery> makeAvahiServiceDiscovery();

}  // namespace quarnel::agent_device
