// What the published agent context reads of this build: the sign-in state, the project open
// in the editor, and the device the application is pointed at — the simulator or emulator
// bound to the engine, or while none is, the one the tester picked in the preview, with what
// the device services know of it. And what the agents' activity snapshot reads: whether the
// scheduler executes, whether a test is being authored, and the device the preview has
// selected. Main executor only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_context_writer.hpp"
#include "base/observable.hpp"

namespace quarnel::injection {
class PreviewConnectionViewModel;
}

namespace quarnel::platform {
class EmulatorLifecycleManager;
class PlatformConfigurationService;
class SimulatorDiscoveryService;
}  // namespace quarnel::platform

namespace quarnel::shell::internal {

class RootContextSources final : public agent_bridge::AgentContextSources {
 public:
  struct Inputs {
    const base::Observable<bool>& authenticated;
    std::function<std::optional<std::string>()> currentProjectName;
    const platform::PlatformConfigurationService& configuration;
    const platform::SimulatorDiscoveryService& simulators;
    const platform::EmulatorLifecycleManager& emulators;
    // The device preview's connection flag; false where the process shows no preview.
    std::function<bool()> connected;
    // The preview's picks of a simulator and an emulator.
    const injection::PreviewConnectionViewModel& preview;
  };
  explicit RootContextSources(Inputs inputs) : inputs_(std::move(inputs)) {}

  // The device bound to the engine, kept only to tell a change: false when it is the one
  // already bound.
  bool select(std::optional<std::string> simulatorUDID, std::optional<std::string> avdName);

  bool isAuthenticated() const override { return inputs_.authenticated.value(); }
  std::optional<std::string> currentProjectName() const override;
  agent_bridge::DeviceSelection deviceSelection() const override;

 private:
  Inputs inputs_;
  std::optional<std::string> simulatorUDID_;
  std::optional<std::string> avdName_;
};

class RootActivitySources final : public agent_bridge::ActivitySources {
 public:
  struct Inputs {
    // The scheduler's gate is held: an event, an agent's or the window's run executes.
    const base::Observable<bool>& schedulerExecuting;
    const base::Observable<std::int64_t>& authoringSessions;
    const platform::PlatformConfigurationService& configuration;
    const platform::SimulatorDiscoveryService& simulators;
    // The device preview's selections.
    const base::Observable<std::optional<std::string>>& selectedSimulatorUDID;
    const base::Observable<std::optional<std::string>>& selectedAVDName;
    // The preview's live connection; false where the process shows no preview.
    std::function<bool()> previewConnected;
  };
  explicit RootActivitySources(Inputs inputs) : inputs_(std::move(inputs)) {}

  bool schedulerBusy() const override { return inputs_.schedulerExecuting.value(); }
  int activeAuthoringSessions() const override { return static_cast<int>(inputs_.authoringSessions.value()); }
  // The selected emulator on Android, the selected simulator (named as discovered) on iOS.
  std::optional<core::AgentActivity::Device> currentDevice() const override;

 private:
  Inputs inputs_;
};

}  // namespace quarnel::shell::internal
