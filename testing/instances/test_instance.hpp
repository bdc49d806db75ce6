// One application instance inside a test process: its own identity, socket, bus and claims
// registry on a shared base root, so one test can play several instances.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "base/clock.hpp"

namespace quarnel::testing {

struct TestInstance {
  // `label` stands in for the instance's own "Quarnel #<pid>" where a test shows whose claim
  // refused it; the registry is never started, so no heartbeat runs behind the test's back.
  TestInstance(const std::filesystem::path& root, const base::Clock& clock, std::optional<std::string> label = {})
      : identity(labelled(instances::InstanceIdentity::make(::getpid()), std::move(label))),
        center(root / "Bus", identity.id.string()),
        bus(center, identity),
        registry(root, identity, bus, clock) {
    bus.start();
  }
  instances::InstanceIdentity identity;
  instances::DistributedNotificationCenter center;
  instances::CrossProcessBus bus;
  instances::ClaimsRegistry registry;

 private:
  static instances::InstanceIdentity labelled(instances::InstanceIdentity identity, std::optional<std::string> label) {
    if (label) identity.label = std::move(*label);
    return identity;
  }
};

// An instance whose claims registry runs, heartbeat and all, for tests of roles that pass from
// one instance to another; the registry stops before the instance goes.
struct RunningTestInstance : TestInstance {
  RunningTestInstance(const std::filesystem::path& root, const base::Clock& clock) : TestInstance(root, clock) {
    registry.start();
  }
  ~RunningTestInstance() { registry.stop(); }
};

// Polls `condition` until it holds or a generous deadline passes.
inline bool eventually(const std::function<bool()>& condition, std::chrono::seconds deadline = std::chrono::seconds(10)) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace quarnel::testing
