// Brings the UI-test agent up on one iOS simulator or physical device and keeps it running:
// claim, sweep of stale runners, host-app install, the test-run file with the agent's port,
// the runner launch, the WebSocket connection, a first ping and the heartbeat; the runner's
// output is watched for readiness, its process id and crashes, and a runner that dies is
// restarted at most three times. start and stop never throw: a failure is the state `failed`
// with a text for the user.
//
// start and stop block their caller (a worker thread, never the main loop) while they run on
// the service's own strand, where its state lives: starts, stops, restarts and the handling
// of a runner's exit take their turns there, one at a time. Every wait goes through the
// injected clock; the runner's pipes and exit are watched on threads of their own, and the
// heartbeat, the process-id monitor, the unlock retry and the pause before a restart run as
// background tasks that queue their outcome on the strand and end when the service goes away.
// The readers below may be called from any thread; they see the state as the strand last
// published it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/agent_device/agent_bonjour_browser.hpp"
#include "app/agent_device/agent_websocket_client.hpp"
#include "app/agent_device/physical_device_service.hpp"
#include "base/clock.hpp"
#include "base/data_roots.hpp"

namespace quarnel::platform {
class ProcessRunner;
class SimulatorDiscoveryService;
}

namespace quarnel::agent_device {

class AgentLifecycleService {
 public:
  // The agent runs on iOS targets only: a simulator or a physical device, made by the two
  // factories.
  struct AgentTarget {
    enum class Kind { simulator, device };
    Kind kind;
    std::string udid;
    static AgentTarget simulator(std::string udid) { return {Kind::simulator, std::move(udid)}; }
    static AgentTarget device(std::string udid) { return {Kind::device, std::move(udid)}; }
    bool operator==(const AgentTarget&) const = default;

   private:
    AgentTarget(Kind kind, std::string udid) : kind(kind), udid(std::move(udid)) {}
  };

  struct AgentState {
    enum class Kind { stopped, installing, starting, running, restarting, waitingForUnlock, failed };
    Kind kind = Kind::stopped;
    std::string message;  // `failed` only
    static AgentState failed(std::string message) { return {Kind::failed, std::move(message)}; }
    bool operator==(const AgentState&) const = default;
  };

  // What the service works with. The claim services are used only from the strand.
  struct Dependencies {
    // Runs the agent build, install and clean-up tools; required.
    const platform::ProcessRunner* runner = nullptr;
    platform::SimulatorDiscoveryService* simulators = nullptr;
    PhysicalDeviceService* devices = nullptr;
    base::Clock* clock = nullptr;
    // The application's resource folder, where the agent build ships.
    std::optional<std::filesystem::path> resourceDirectory;
    // The host name recorded for the chosen physical device, if any.
    std::function<std::optional<std::string>()> physicalDeviceHostname;
    // A fresh discovery for each device browse; none because empty is Avahi's, which the program uses.
    std::function<std::unique_ptr<ServiceDiscovery>()> makeServiceDiscovery;
    // Where "quarnel_agent_pids" is kept: the user's temporary folder.
    std::filesystem::path temporaryDirectory = base::userTemporaryDirectory();
    AgentWebSocketClient::Settings clientSettings;
  };

  static constexpr const char* logTag = "[XCUIAgent]";
  static constexpr int maxRestartAttempts = 3;

  explicit AgentLifecycleService(Dependencies dependencies);
  ~AgentLifecycleService();
  AgentLifecycleService(const AgentLifecycleService&) = delete;
  AgentLifecycleService& operator=(const AgentLifecycleService&) = delete;

  void start(const AgentTarget& target);
  void stop();

  AgentState state() const;
  void setOnStateChanged(std::function<void(const AgentState&)> observer);
  AgentWebSocketClient& webSocketClient();

  // Read by callers and tests.
  std::uint16_t agentPort() const;
  std::optional<std::string> prebuiltProductsPath() const;
  std::optional<AgentTarget> currentTarget() const;
  bool hostAppInstalled() const;
  std::optional<std::string> cachedXCTestRunPath() const;
  bool hasAcquiredTargetClaim() const;
  int restartAttemptCount() const;
  std::optional<std::int32_t> testRunnerPID() const;
  bool agentServerReady() const;
  bool isStopping() const;

  // The port derivation, usable from anywhere.
  static std::uint16_t agentPort(std::string_view udid);

  // The device runner's PID file and its reading; a missing, unreadable or non-positive
  // value reads as nothing.
  std::filesystem::path runnerPIDFileURL(const std::string& udid) const;
  std::optional<std::int32_t> readRunnerPIDFile(const std::string& udid) const;

  // One chunk of the runner's output or error output, as the pipes deliver it.
  void watchRunnerOutput(const std::string& chunk);
  void handleEarlyExit(const std::string& chunk);
  // The heartbeat's body, normally run by the task start creates.
  void restartAgent(const std::string& reason);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

std::string_view rawValue(AgentLifecycleService::AgentState::Kind kind);

}  // namespace quarnel::agent_device
