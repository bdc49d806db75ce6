/*
 * Forwards to the environment's own function, so the two paths cannot drift apart.
 */
#include "app/instances/instance_roots.hpp"

#include "app/environment/environment.hpp"

namespace quarnel::instances {

std::filesystem::path applicationSupportRoot() { return environment::applicationSupportRoot(); }

}  // namespace quarnel::instances
