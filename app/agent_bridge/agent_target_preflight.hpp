// Before tests run for a coding agent: the simulator and app the agent named are checked
// against this machine and the matching simulator adopted, and the platform's device is made
// the connected target, waited for up to 20 seconds.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/agent_bridge/request_project_resolution.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "base/iso8601.hpp"
#include "base/lifetime.hpp"

namespace quarnel::base {
class Clock;
class Executor;
}
namespace quarnel::projects {
class ProjectSettingsStorage;
}

namespace quarnel::agent_bridge {

// What the preflight asks of the device layer and the device preview. The composition root
// answers from the simulator discovery, the emulator manager, the platform configuration and
// the preview's connection; every `done` runs on the main executor.
class PreflightDevices {
 public:
  virtual ~PreflightDevices() = default;
  virtual void refreshSimulators(std::function<void(std::vector<platform::SimulatorDevice>)> done) = 0;
  // The simulator commands address, resolved over `listed`, the list just refreshed, without
  // listing again.
  virtual std::optional<std::string> resolvedSimulatorUDID(const std::vector<platform::SimulatorDevice>& listed) = 0;
  // The simulator picked, else the last build's: what the resolution answers without a listing.
  virtual std::optional<std::string> pickedOrBuiltSimulatorUDID() = 0;
  virtual std::optional<std::string> selectedSimulatorUDID() = 0;
  // Platform configuration and preview selection point at the simulator.
  virtual void adoptSimulator(const platform::SimulatorDevice& simulator) = 0;
  // The AVDs the emulator tool knows (published with the emulators' claim holders) and the
  // names of those running. The tools are asked off the main loop; `done` comes on it.
  virtual void listEmulators(std::function<void(std::vector<std::string> available, std::set<std::string> running)> done) = 0;
  // The preview has a live connection, and to which target key (a UDID or an AVD name).
  virtual bool isConnected() = 0;
  virtual std::optional<std::string> activeTargetKey() = 0;
  virtual void connectSimulator(const platform::SimulatorDevice& simulator, std::function<void()> done) = 0;
  virtual void connectEmulator(const std::string& avdName, std::function<void()> done) = 0;
  virtual void selectPlatform(core::TargetPlatform platform) = 0;
};

// Whether an app of `bundleIdentifier` is installed on the simulator `udid` of the user whose
// home is `home`, read from the simulator's own data folders.
bool isAppInstalledOnSimulator(const std::filesystem::path& home, const std::string& udid,
                               const std::string& bundleIdentifier);

class AgentTargetPreflight final : public AgentTargetReadiness {
 public:
  static constexpr std::chrono::seconds kDeviceWait{20};
  static constexpr std::chrono::milliseconds kDeviceCheck{250};

  // `home` holds "Library/Developer/CoreSimulator/Devices"; `settings` stores an adopted
  // simulator in the project's settings as every writer of them does (locked, announced).
  // `clock` sets the device wait's deadline.
  AgentTargetPreflight(base::Executor& main, const base::Clock& clock, PreflightDevices& devices,
                       const projects::ProjectSettingsStorage& settings, std::function<std::filesystem::path()> home);

  void selectPlatform(core::TargetPlatform platform) override { devices_.selectPlatform(platform); }
  void verifySimulatorAppIdentity(const std::optional<std::string>& simulatorUDID,
                                  const std::optional<std::string>& bundleIdentifier,
                                  const std::filesystem::path& projectFolder,
                                  std::function<void(std::optional<AppProblem>)> done) override;
  void waitForAgentTargetDevice(core::TargetPlatform platform, const projects::ProjectSettings& settings,
                                std::function<void(bool)> done) override;

 private:
  void adopt(const platform::SimulatorDevice& simulator, const std::filesystem::path& projectFolder);
  // The iOS wait's choice among `list`: the configuration's resolution, the settings' simulator,
  // the preview's pick, then the first listed; then the connection unless it is bound already.
  void chooseSimulator(const std::vector<platform::SimulatorDevice>& list, std::optional<std::string> resolved,
                       const projects::ProjectSettings& settings, std::function<void(bool)> done);
  // `done`, logging the time from now to its answer as the binding stage.
  static std::function<void(bool)> timedBinding(const std::string& key, std::function<void(bool)> done);
  // The agent target-device wait: until a deadline 20 s of wall clock after the connection
  // answered, a check every 0.25 s. The deadline is a time, not a count of checks: a main loop
  // slowed by other work must not stretch the wait. The first check is at once; the connection
  // answers after its binding, so on the usual road that check already holds and no poll is
  // waited out.
  void waitUntilConnected(std::string key, bool ignoringCase, base::Date deadline, std::function<void(bool)> done);
  bool connectedTo(const std::string& key, bool ignoringCase);

  base::Executor& main_;
  const base::Clock& clock_;
  PreflightDevices& devices_;
  const projects::ProjectSettingsStorage& settings_;
  std::function<std::filesystem::path()> home_;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::agent_bridge
