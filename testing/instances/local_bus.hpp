// The cross-process bus of an instance that is alone, never started: for a model that must
// subscribe to other instances' events in a test that plays no other instance.
#pragma once

#include <unistd.h>

#include <filesystem>

#include "app/instances/cross_process_bus.hpp"
#include "app/instances/distributed_notification_center.hpp"
#include "app/instances/instance_identity.hpp"

namespace quarnel::testing {

struct LocalBus {
  // `folder` would hold the sockets; nothing listens or posts while the bus is not started.
  explicit LocalBus(const std::filesystem::path& folder = std::filesystem::temp_directory_path() / "quarnel-local-bus")
      : center(folder, "local"), bus(center, instances::InstanceIdentity::make(::getpid())) {}
  instances::DistributedNotificationCenter center;
  instances::CrossProcessBus bus;
};

}  // namespace quarnel::testing
