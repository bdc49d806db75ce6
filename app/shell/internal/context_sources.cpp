/*
 * Gathers device and project state from the live services each time it is asked, caching none of
 * it. The one thing kept between calls is the pair of ids in select(), which serves to detect a
 * change and does not feed deviceSelection(). Function inputs may be left empty, and each is
 * tested before its call because calling an empty std::function throws.
 */
#include "app/shell/internal/context_sources.hpp"

#include "app/injection/preview_connection_view_model.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/simulator_discovery_service.hpp"

namespace quarnel::shell::internal {

namespace {

std::string stateWord(platform::SimulatorDevice::DeviceState state) {
  using State = platform::SimulatorDevice::DeviceState;
  switch (state) {
    case State::booted: return "booted";
    case State::shutdown: return "shutdown";
    case State::creating: return "creating";
    // Leaves the switch for the shared return, which also covers a value outside the enumerators.
    case State::unknown: break;
  }
  return "unknown";
}

}  // namespace

bool RootContextSources::select(std::optional<std::string> simulatorUDID, std::optional<std::string> avdName) {
  // Both ids must match to count as unchanged. Starting from none, binding simulator A returns
  // true, binding A again returns false, and moving from A to an emulator returns true.
  if (simulatorUDID == simulatorUDID_ && avdName == avdName_) return false;
  simulatorUDID_ = std::move(simulatorUDID);
  avdName_ = std::move(avdName);
  return true;
}

std::optional<std::string> RootContextSources::currentProjectName() const {
  return inputs_.currentProjectName ? inputs_.currentProjectName() : std::nullopt;
}

agent_bridge::DeviceSelection RootContextSources::deviceSelection() const {
  agent_bridge::DeviceSelection selection;
  selection.platform = inputs_.configuration.currentPlatform();
  selection.connected = inputs_.connected && inputs_.connected();
  // The preview's picks, whatever the engine has bound: the device the window shows is the one
  // the context names.
  selection.selectedSimulatorUDID = inputs_.preview.selectedSimulatorUDID.value();
  selection.selectedAVDName = inputs_.preview.selectedAVDName.value();
  selection.runningEmulator = inputs_.emulators.runningEmulatorName();
  // Copies the whole discovered list, whatever platform is current, with each state turned into
  // its word.
  for (const auto& simulator : inputs_.simulators.availableSimulators.value())
    selection.availableSimulators.push_back({simulator.udid, simulator.name, stateWord(simulator.state)});
  return selection;
}

std::optional<core::AgentActivity::Device> RootActivitySources::currentDevice() const {
  const bool connected = inputs_.previewConnected && inputs_.previewConnected();
  // Android is the tested case; any other platform takes the simulator path below.
  if (inputs_.configuration.currentPlatform() == platform::TargetPlatform::android) {
    const auto& avd = inputs_.selectedAVDName.value();
    // Without a selection there is no device to report, even if the preview says it is connected.
    if (!avd) return std::nullopt;
    return core::AgentActivity::Device{.platform = "android", .name = *avd, .connected = connected};
  }
  const auto& udid = inputs_.selectedSimulatorUDID.value();
  if (!udid) return std::nullopt;
  // The device is reported even when discovery does not list its UDID. If B is selected and only A
  // is listed, the loop ends without a match and the result carries the platform and connection
  // flag, with name left at its default.
  core::AgentActivity::Device device{.platform = "iOS", .connected = connected};
  for (const auto& simulator : inputs_.simulators.availableSimulators.value()) {
    if (simulator.udid != *udid) continue;
    device.name = simulator.name;
    break;
  }
  return device;
}

}  // namespace quarnel::shell::internal
