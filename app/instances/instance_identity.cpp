/*
 * Builds an identity from a random id, the pid's label and the current time; current() keeps one
 * in a static that C++ initialises thread-safely.
 */
#include "app/instances/instance_identity.hpp"

#include <unistd.h>

#include <chrono>

namespace quarnel::instances {

InstanceIdentity InstanceIdentity::make(std::int32_t pid) {
  return InstanceIdentity{base::Uuid::random(), labelFor(pid), pid, std::chrono::system_clock::now()};
}

const InstanceIdentity& InstanceIdentity::current() {
  static const InstanceIdentity identity = make(static_cast<std::int32_t>(::getpid()));
  return identity;
}

}  // namespace quarnel::instances
