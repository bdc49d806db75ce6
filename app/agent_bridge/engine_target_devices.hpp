// The device layer of the agent preflight in the application itself: the engine's
// active-target coordinator is the connection an agent's run waits for, and connecting a
// device goes the one road of the preview's connection model (find or boot, then bind), so
// the preflight and the run that follows take the same device the same way, with or without
// a window. Listing simulators and emulators starts simctl, the emulator tool and adb, and runs
// on a queue of its own; every answer comes on the main executor.
#pragma once

#include <memory>

#include "app/agent_bridge/agent_target_preflight.hpp"

#include "base/lifetime.hpp"

namespace quarnel::base {
class SerialQueue;
}
namespace quarnel::injection {
class ActiveTargetCoordination;
class PreviewConnectionViewModel;
}
namespace quarnel::platform {
class EmulatorLifecycleManager;
class PlatformConfigurationService;
class ProcessRunner;
}  // namespace quarnel::platform

namespace quarnel::agent_bridge {

class EngineTargetDevices final : public PreflightDevices {
 public:
  struct Services {
    base::Executor& main;
    const platform::ProcessRunner& runner;
    platform::SimulatorDiscoveryService& simulators;
    platform::EmulatorLifecycleManager& emulators;
    platform::PlatformConfigurationService& configuration;
    injection::ActiveTargetCoordination& activeTarget;
    injection::PreviewConnectionViewModel& connection;
  };

  explicit EngineTargetDevices(Services services);
  ~EngineTargetDevices() override;

  void refreshSimulators(std::function<void(std::vector<platform::SimulatorDevice>)> done) override;
  std::optional<std::string> resolvedSimulatorUDID(const std::vector<platform::SimulatorDevice>& listed) override;
  std::optional<std::string> pickedOrBuiltSimulatorUDID() override;
  // The simulator the tester picked in the preview (or an agent's adopted one).
  std::optional<std::string> selectedSimulatorUDID() override;
  void adoptSimulator(const platform::SimulatorDevice& simulator) override;
  void listEmulators(std::function<void(std::vector<std::string>, std::set<std::string>)> done) override;
  // The shown preview's live connection; without a window, which has no preview to ask, the
  // target the engine has bound.
  bool isConnected() override;
  std::optional<std::string> activeTargetKey() override;
  void connectSimulator(const platform::SimulatorDevice& simulator, std::function<void()> done) override;
  void connectEmulator(const std::string& avdName, std::function<void()> done) override;
  void selectPlatform(core::TargetPlatform platform) override;

 private:
  // `done` however the connect went (the preflight then looks at the coordinator itself),
  // unless this layer is gone by then.
  std::function<void()> whileAlive(std::function<void()> done);

  Services services_;
  std::unique_ptr<base::SerialQueue> listing_;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::agent_bridge
