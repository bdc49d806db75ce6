#include "app/agent_device/agent_lifecycle_service.hpp"

#include <signal.h>

#include <charconv>
#include <chrono>
#include <future>
#include <mutex>

#include "app/agent_device/agent_build_products.hpp"
#include "app/agent_device/avahi_service_discovery.hpp"
#include "app/agent_device/internal/agent_log.hpp"
#include "app/platform/child_process.hpp"
#include "app/agent_device/internal/task_group.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/platform/tool_paths.hpp"
#include "base/cancellation.hpp"
#include "base/files.hpp"
#include "base/utf8.hpp"

namespace quarnel::agent_device {
namespace fs = std::filesystem;
namespace {

using State = AgentLifecycleService::AgentState;
using StateKind = AgentLifecycleService::AgentState::Kind;
using Target = AgentLifecycleService::AgentTarget;
using namespace std::chrono_literals;

using base::isValidUtf8;

std::string trimmed(std::string_view text) {
  const char* space = " \t\r\n\v\f";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

// Optional sign, digits only, within 32 bits.
std::optional<std::int32_t> parseInt32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

// The runner's process id from its log prefix "QuarnelAgentUITests-Runner[<pid>:".
std::optional<std::int32_t> runnerPIDIn(const std::string& text) {
  static const std::string prefix = "QuarnelAgentUITests-Runner[";
  auto at = text.find(prefix);
  if (at == std::string::npos) return std::nullopt;
  auto from = at + prefix.size();
  auto colon = text.find(':', from);
  if (colon == std::string::npos) return std::nullopt;
  return parseInt32(std::string_view(text).substr(from, colon - from));
}

// The clean, decoded form of one pipe chunk; nothing for an empty or undecodable chunk.
std::optional<std::string> decodeChunk(const std::string& chunk) {
  if (chunk.empty() || !isValidUtf8(chunk)) return std::nullopt;
  std::string text = trimmed(chunk);
  if (text.empty()) return std::nullopt;
  return text;
}

// A cancellable background task of the service.
struct TaskHandle {
  base::CancellationToken token;
  void cancel() { token.cancel(); }
};

}  // namespace

std::string_view rawValue(StateKind kind) {
  switch (kind) {
    case StateKind::stopped:
      return "stopped";
    case StateKind::installing:
      return "installing";
    case StateKind::starting:
      return "starting";
    case StateKind::running:
      return "running";
    case StateKind::restarting:
      return "restarting";
    case StateKind::waitingForUnlock:
      return "waitingForUnlock";
    case StateKind::failed:
      return "failed";
  }
  return "stopped";
}

struct AgentLifecycleService::Impl : std::enable_shared_from_this<Impl> {
  explicit Impl(Dependencies deps)
      : deps(std::move(deps)), client("localhost", 8200, this->deps.clientSettings) {
    if (!this->deps.makeServiceDiscovery) this->deps.makeServiceDiscovery = makeAvahiServiceDiscovery;
    prebuiltProductsPath = locateAgentBuild(this->deps.resourceDirectory);
  }

  Dependencies deps;
  AgentWebSocketClient client;
  base::CancellationToken lifetime;
  internal::TaskGroup tasks;

  mutable std::mutex mutex;      // the fields below
  std::mutex claimsMutex;        // the claim services, which are not thread-safe themselves
  bool released = false;
  std::uint16_t agentPort = 8200;
  std::optional<std::string> prebuiltProductsPath;
  std::shared_ptr<platform::ChildProcess> agentProcess;
  State state;
  std::function<void(const State&)> onStateChanged;
  bool agentServerReady = false;
  std::optional<std::int32_t> testRunnerPID;
  std::optional<TaskHandle> pidMonitorTask;
  std::optional<Target> currentTarget;
  bool isStopping = false;
  bool hasAcquiredTargetClaim = false;
  bool deviceNeedsUnlock = false;
  int restartAttemptCount = 0;
  bool hostAppInstalled = false;
  std::optional<std::string> cachedXCTestRunPath;
  std::optional<TaskHandle> heartbeatTask;
  std::optional<TaskHandle> unlockRetryTask;
  // Stands for the two pipes: a chunk from a runner whose pipes were closed is not scanned.
  std::uint64_t pipesGeneration = 0;
  bool pipesAttached = false;

  base::Clock& clock() { return *deps.clock; }
  void sleep(base::Clock::Duration duration) { (void)clock().sleepFor(duration, lifetime); }
  bool gone() const {
    std::lock_guard lock(mutex);
    return released;
  }

  void log(const std::string& message) { internal::agentLog(base::LogLevel::info, logTag, message); }

  // Writes the state, then tells the observer (outside the lock, so it may call back in).
  void setState(State next) {
    std::function<void(const State&)> observer;
    {
      std::lock_guard lock(mutex);
      state = next;
      observer = onStateChanged;
    }
    log(std::string("State ") + std::string(rawValue(next.kind)) + (next.message.empty() ? "" : ": " + next.message));
    if (observer) observer(next);
  }

  void stopPIDMonitorLocked() {
    if (pidMonitorTask) pidMonitorTask->cancel();
    pidMonitorTask.reset();
    testRunnerPID.reset();
  }

  void closePipesLocked() {
    pipesAttached = false;
    ++pipesGeneration;
  }

  // ---- claims ------------------------------------------------------------------------------

  bool claim(const Target& target, std::string& message) {
    std::lock_guard lock(claimsMutex);
    if (target.kind == Target::Kind::device) {
      if (deps.devices && deps.devices->tryClaim(target.udid)) return true;
      message = deps.devices && deps.devices->lastError.value() ? *deps.devices->lastError.value()
                                                               : "Device is already in use by another Quarnel window.";
      return false;
    }
    if (deps.simulators && deps.simulators->acquireClaim(target.udid)) return true;
    message = deps.simulators && deps.simulators->lastError.value()
                  ? *deps.simulators->lastError.value()
                  : "Simulator is already in use by another Quarnel window.";
    return false;
  }

  void releaseClaim(const Target& target) {
    std::lock_guard lock(claimsMutex);
    if (target.kind == Target::Kind::device) {
      if (deps.devices) deps.devices->release(target.udid);
    } else if (deps.simulators) {
      deps.simulators->release(target.udid);
    }
  }

  void releaseHeldClaim() {
    std::optional<Target> target;
    {
      std::lock_guard lock(mutex);
      if (!hasAcquiredTargetClaim || !currentTarget) return;
      hasAcquiredTargetClaim = false;
      target = currentTarget;
    }
    releaseClaim(*target);
  }

  void failStart(const std::string& message) {
    releaseHeldClaim();
    {
      std::lock_guard lock(mutex);
      closePipesLocked();
    }
    setState(State::failed(message));
  }

  // ---- start (the flow of a start, its sweep and its retry) --------------------------------

  void start(const Target& target) {
    bool isRestart;
    {
      std::lock_guard lock(mutex);
      if (released) return;
      isRestart = state.kind == StateKind::restarting;
    }
    {
      StateKind kind;
      {
        std::lock_guard lock(mutex);
        kind = state.kind;
      }
      if (kind != StateKind::stopped && kind != StateKind::restarting) stop();
    }
    bool needsClaim;
    {
      std::lock_guard lock(mutex);
      currentTarget = target;
      needsClaim = !isRestart && !hasAcquiredTargetClaim;
    }
    if (needsClaim) {
      std::string message;
      if (!claim(target, message)) {
        setState(State::failed(message));
        return;
      }
      std::lock_guard lock(mutex);
      hasAcquiredTargetClaim = true;
    }
    {
      std::lock_guard lock(mutex);
      agentServerReady = false;
      deviceNeedsUnlock = false;
      isStopping = false;
      if (heartbeatTask) heartbeatTask->cancel();
      heartbeatTask.reset();
      stopPIDMonitorLocked();
    }
    if (!isRestart) killStaleRunners();

    bool isDevice = target.kind == Target::Kind::device;
    std::uint16_t port = agentPortForTarget(target.udid);
    std::optional<std::string> folder;
    bool install;
    {
      std::lock_guard lock(mutex);
      agentPort = port;
      folder = prebuiltProductsPath;
      install = !hostAppInstalled || (isDevice && !isRestart);
    }
    if (!client.hasConnection()) {
      client.setPort(port);
      client.setHost("localhost");
    }
    std::error_code ec;
    if (!folder || !fs::exists(*folder, ec)) return failStart("Pre-built agent products not found in app bundle");

    if (install) {
      if (!isRestart) setState({StateKind::installing, {}});
      bool installed = false;
      if (!isDevice) {
        installed = installHostAppOnSimulator(*folder, target.udid, clock(), lifetime);
      } else {
        auto hostApp = locateAgentHostApp(*folder, true);
        if (!hostApp) return failStart("Device agent build not found \u2014 set DEVELOPMENT_TEAM in QuarnelAgent");
        installed = deps.devices && deps.devices->installApp(target.udid, *hostApp);
      }
      if (!installed) return failStart("Agent host app install failed");
      std::lock_guard lock(mutex);
      hostAppInstalled = true;
    }

    std::optional<std::string> testRun;
    {
      std::lock_guard lock(mutex);
      if (cachedXCTestRunPath && fs::exists(*cachedXCTestRunPath, ec)) testRun = cachedXCTestRunPath;
    }
    if (!testRun) {
      auto found = findXCTestRun(*folder, isDevice);
      if (!found) {
        return failStart(isDevice ? "No device .xctestrun file found in bundled products"
                                  : "No simulator .xctestrun file found in bundled products");
      }
      testRun = injectPortIntoXCTestRun(*found, port);
      if (!testRun) return failStart("Failed to inject port into xctestrun");
      std::lock_guard lock(mutex);
      cachedXCTestRunPath = testRun;
    }

    if (!isRestart) setState({StateKind::starting, {}});
    if (!launchTestRunner(*testRun, target.udid)) return failStart("Agent failed to start");

    bool connected = isDevice ? waitForDeviceAgent() : waitForSimulatorAgent();
    if (gone()) return;
    if (connected) {
      {
        std::lock_guard lock(mutex);
        restartAttemptCount = 0;
        deviceNeedsUnlock = false;
      }
      setState({StateKind::running, {}});
      sendInitialPing();
      startHeartbeat();
      return;
    }
    bool locked;
    {
      std::lock_guard lock(mutex);
      locked = deviceNeedsUnlock && isDevice;
    }
    if (locked) {
      {
        std::lock_guard lock(mutex);
        deviceNeedsUnlock = false;
      }
      setState({StateKind::waitingForUnlock, {}});
      std::lock_guard lock(mutex);
      if (agentProcess && agentProcess->isRunning()) agentProcess->terminate();
      agentProcess.reset();
      agentServerReady = false;
      if (unlockRetryTask) unlockRetryTask->cancel();
      unlockRetryTask = TaskHandle{};
      std::weak_ptr<Impl> weak = weak_from_this();
      std::string udid = target.udid;
      tasks.spawn([weak, udid, token = unlockRetryTask->token] { retryAfterUnlock(weak, udid, token); });
      return;
    }
    // The claim stays held and the runner keeps running: the next start or stop cleans up.
    setState(State::failed("Agent started but WebSocket connection timed out"));
  }

  static void retryAfterUnlock(const std::weak_ptr<Impl>& weak, const std::string& udid,
                               const base::CancellationToken& token) {
    {
      auto self = weak.lock();
      if (!self) return;
      (void)self->clock().sleepFor(5s, self->lifetime);  // a cancelled retry still wakes here
    }
    auto self = weak.lock();
    if (!self || token.isCancelled()) return;
    bool retry;
    {
      std::lock_guard lock(self->mutex);
      retry = !self->released && self->state.kind == StateKind::waitingForUnlock && !self->isStopping;
    }
    if (retry) self->start(Target::device(udid));
  }

  void killStaleRunners() {
    auto& runner = platform::ProcessRunner::shared();
    auto first = runner.runCommandAsync(platform::pkillPath(), {"-f", "xcodebuild.*QuarnelAgent"}).get();
    auto second = runner.runCommandAsync(platform::pkillPath(), {"-f", "QuarnelAgentUITests-Runner"}).get();
    std::optional<Target> target;
    {
      std::lock_guard lock(mutex);
      target = currentTarget;
    }
    if (target && target->kind == Target::Kind::device) {
      if (auto pid = readRunnerPIDFile(target->udid)) {
        killDeviceRunner(target->udid, *pid);
        removeRunnerPIDFile(target->udid);
      }
    }
    if (first.exitCode != 0 && second.exitCode != 0) return;
    sleep(2s);
  }

  void sendInitialPing() {
    try {
      (void)client.sendCommand(AgentCommand::make(AgentAction::ping), 5.0, true);
    } catch (const std::exception&) {
      // The heartbeat judges the agent from here on.
    }
  }

  void startHeartbeat() {
    std::lock_guard lock(mutex);
    if (heartbeatTask) heartbeatTask->cancel();
    heartbeatTask = TaskHandle{};
    std::weak_ptr<Impl> weak = weak_from_this();
    tasks.spawn([weak, token = heartbeatTask->token] { runHeartbeat(weak, token); });
  }

  // ---- stop --------------------------------------------------------------------------------

  void stop() {
    std::optional<std::int32_t> pid;
    std::optional<std::string> deviceUdid;
    {
      std::lock_guard lock(mutex);
      isStopping = true;
      if (unlockRetryTask) unlockRetryTask->cancel();
      unlockRetryTask.reset();
      if (heartbeatTask) heartbeatTask->cancel();
      heartbeatTask.reset();
    }
    releaseHeldClaim();
    {
      std::lock_guard lock(mutex);
      pid = testRunnerPID;
      if (currentTarget && currentTarget->kind == Target::Kind::device) deviceUdid = currentTarget->udid;
      stopPIDMonitorLocked();
    }
    if (client.state().kind == AgentWebSocketClient::ConnectionStateKind::connected) {
      try {
        (void)client.sendCommand(AgentCommand::make(AgentAction::shutdown), 30.0, false);
      } catch (const std::exception&) {
        // The agent may already be gone; it is stopped either way.
      }
      sleep(1s);
    }
    client.disconnect();
    if (deviceUdid && pid) killDeviceRunner(*deviceUdid, *pid);
    std::shared_ptr<platform::ChildProcess> process;
    {
      std::lock_guard lock(mutex);
      process = agentProcess;
    }
    if (process && process->isRunning()) {
      process->terminate();
      sleep(1s);
    }
    {
      std::lock_guard lock(mutex);
      closePipesLocked();
      agentProcess.reset();
      agentServerReady = false;
      restartAttemptCount = 0;
      hostAppInstalled = false;
      cachedXCTestRunPath.reset();
    }
    if (deviceUdid) removeRunnerPIDFile(*deviceUdid);
    setState({StateKind::stopped, {}});
    std::lock_guard lock(mutex);
    onStateChanged = nullptr;
  }

  // ---- launch and connection ---------------------------------------------------------------

  bool launchTestRunner(const std::string& xctestrunPath, const std::string& udid) {
    std::uint64_t generation;
    {
      std::lock_guard lock(mutex);
      closePipesLocked();
      generation = pipesGeneration;
      pipesAttached = true;
    }
    std::weak_ptr<Impl> weak = weak_from_this();
    platform::ChildProcess::Options options;
    options.executable = platform::xcrunPath();
    options.arguments = {"xcodebuild",
                         "test-without-building",
                         "-xctestrun",
                         xctestrunPath,
                         "-destination",
                         "id=" + udid,
                         "-only-testing:QuarnelAgentUITests/QuarnelAgentRunner/testRunAgent",
                         "-test-timeouts-enabled",
                         "NO"};
    options.onStdout = [weak, generation](const std::string& chunk) {
      if (auto self = weak.lock()) self->watchRunnerOutput(chunk, generation);
    };
    options.onStderr = [weak, generation](const std::string& chunk) {
      if (auto self = weak.lock()) self->handleEarlyExit(chunk, generation);
    };
    // The process is known only once launched; the exit report waits for it to be recorded.
    auto launched = std::make_shared<std::promise<std::shared_ptr<platform::ChildProcess>>>();
    auto launchedFuture = launched->get_future().share();
    options.onExit = [weak, launchedFuture](int status) {
      auto process = launchedFuture.get();
      if (auto self = weak.lock()) self->handleRunnerExit(process, status);
    };
    std::string error;
    auto process = platform::ChildProcess::launch(std::move(options), &error);
    if (!process) {
      launched->set_value(nullptr);
      log("Test runner failed to launch: " + error);
      return false;
    }
    {
      std::lock_guard lock(mutex);
      agentProcess = process;
    }
    launched->set_value(process);
    return true;
  }

  bool processGoneLocked() const { return !agentProcess || !agentProcess->isRunning(); }

  // Polls for readiness until the deadline; `device` also gives up on a locked device.
  bool waitForReadiness(bool device) {
    auto deadline = clock().now() + 120s;
    {
      std::lock_guard lock(mutex);
      if (agentServerReady) return true;
    }
    for (;;) {
      if (clock().now() >= deadline) return false;
      sleep(200ms);
      std::lock_guard lock(mutex);
      if (released) return false;
      if (device && deviceNeedsUnlock) return false;
      if (processGoneLocked()) return false;
      if (agentServerReady) return true;
    }
  }

  bool waitForSimulatorAgent() {
    if (!waitForReadiness(false)) return false;
    client.setAutoReconnect(true);
    client.connect();
    return pollConnection();
  }

  bool waitForDeviceAgent() {
    if (!waitForReadiness(true)) return false;
    AgentBonjourBrowser browser(deps.makeServiceDiscovery);
    auto service = browser.browse(15.0);
    std::uint16_t port;
    {
      std::lock_guard lock(mutex);
      port = agentPort;
    }
    if (service) {
      if (!client.hasConnection()) {
        client.setHost(service->host);
        client.setPort(service->port);
      }
    } else {
      auto hostname = deps.physicalDeviceHostname ? deps.physicalDeviceHostname() : std::nullopt;
      if (!hostname || hostname->empty()) return false;
      if (!client.hasConnection()) {
        client.setHost(*hostname);
        client.setPort(port);
      }
    }
    client.setAutoReconnect(true);
    client.connect();
    return pollConnection();
  }

  bool pollConnection() {
    auto deadline = clock().now() + 10s;
    auto connected = [&] { return client.state().kind == AgentWebSocketClient::ConnectionStateKind::connected; };
    for (;;) {
      sleep(300ms);
      if (gone()) return false;
      if (connected()) {
        sleep(300ms);
        if (connected()) return true;
      }
      if (clock().now() >= deadline) {
        client.disconnect();
        return false;
      }
    }
  }

  // ---- supervision -------------------------------------------------------------------------

  // A chunk of the runner's output as text, while that runner's pipes are still the attached
  // ones; nothing for a chunk of an earlier runner or one that is not whole UTF-8.
  std::optional<std::string> attachedRunnerText(const std::string& chunk, std::uint64_t generation) {
    auto text = decodeChunk(chunk);
    if (!text) return std::nullopt;
    std::lock_guard lock(mutex);
    if (released || !pipesAttached || generation != pipesGeneration) return std::nullopt;
    return text;
  }

  void watchRunnerOutput(const std::string& chunk, std::uint64_t generation) {
    if (auto text = attachedRunnerText(chunk, generation)) watchRunnerText(*text);
  }

  void watchRunnerText(const std::string& text) {
    if (text.find("[CONN] Server READY") != std::string::npos) {
      std::lock_guard lock(mutex);
      agentServerReady = true;
    }
    if (auto pid = runnerPIDIn(text)) {
      std::optional<std::string> deviceUdid;
      bool record = false;
      {
        std::lock_guard lock(mutex);
        if (!testRunnerPID) {
          testRunnerPID = pid;
          record = true;
          if (currentTarget && currentTarget->kind == Target::Kind::device) deviceUdid = currentTarget->udid;
        }
      }
      if (record) {
        startPIDMonitor(*pid);
        if (deviceUdid) recordRunnerPID(*pid, *deviceUdid);
      }
    }
    if (text.find("Restarting after unexpected exit") != std::string::npos ||
        text.find("crash, or test timeout") != std::string::npos) {
      if (client.pendingRequestCount() > 0) client.failAllPendingRequests("Test runner crashed");
    }
  }

  void handleEarlyExit(const std::string& chunk, std::uint64_t generation) {
    if (auto text = attachedRunnerText(chunk, generation)) handleEarlyExitText(*text);
  }

  void handleEarlyExitText(const std::string& text) {
    if (text.find("destination is not ready") == std::string::npos &&
        text.find("exited with code 74 before establishing connection") == std::string::npos) {
      return;
    }
    std::lock_guard lock(mutex);
    deviceNeedsUnlock = true;
  }

  void handleRunnerExit(const std::shared_ptr<platform::ChildProcess>& process, int status) {
    std::optional<Target> target;
    {
      std::lock_guard lock(mutex);
      // Only the runner in agentProcess counts: a late exit of an earlier runner must not
      // detach the pipes of the one launched after it.
      if (released || !process || process != agentProcess) return;
      closePipesLocked();
      agentProcess.reset();
      agentServerReady = false;
      stopPIDMonitorLocked();
      if (isStopping || state.kind != StateKind::running) return;
      target = currentTarget;
    }
    if (!target) return setState(State::failed("Agent exited \u2014 no target for restart"));
    {
      std::lock_guard lock(mutex);
      ++restartAttemptCount;
      if (restartAttemptCount > maxRestartAttempts) {
        state = State::failed("Agent restart failed after " + std::to_string(maxRestartAttempts) + " attempts");
      }
    }
    if (state_().kind == StateKind::failed) return notify();
    setState({StateKind::restarting, {}});
    if (client.pendingRequestCount() > 0) {
      client.failAllPendingRequests("Agent process exited (code " + std::to_string(status) + ")");
    }
    client.disconnect();
    std::weak_ptr<Impl> weak = weak_from_this();
    tasks.spawn([weak, target = *target] {
      {
        auto self = weak.lock();
        if (!self) return;
        self->sleep(2s);
      }
      auto self = weak.lock();
      if (!self || self->gone()) return;
      self->client.setAutoReconnect(true);
      self->start(target);
    });
  }

  State state_() const {
    std::lock_guard lock(mutex);
    return state;
  }

  // Tells the observer about a state that was written under the lock.
  void notify() {
    State current;
    std::function<void(const State&)> observer;
    {
      std::lock_guard lock(mutex);
      current = state;
      observer = onStateChanged;
    }
    log(std::string("State ") + std::string(rawValue(current.kind)) + ": " + current.message);
    if (observer) observer(current);
  }

  void startPIDMonitor(std::int32_t pid) {
    std::lock_guard lock(mutex);
    if (currentTarget && currentTarget->kind == Target::Kind::device) return;  // a process on the device
    if (pidMonitorTask) pidMonitorTask->cancel();
    pidMonitorTask = TaskHandle{};
    std::weak_ptr<Impl> weak = weak_from_this();
    tasks.spawn([weak, pid, token = pidMonitorTask->token] {
      for (;;) {
        {
          auto self = weak.lock();
          if (!self) return;
          (void)self->clock().sleepFor(1s, token);
        }
        auto self = weak.lock();
        if (!self || token.isCancelled() || self->gone()) return;
        StateKind kind = self->state_().kind;
        if (kind != StateKind::starting && kind != StateKind::running) return;
        if (::kill(pid, 0) != 0) {
          self->restartAgent("Test runner process " + std::to_string(pid) + " died");
          return;
        }
      }
    });
  }

  fs::path runnerPIDFileURL(const std::string& udid) const {
    return deps.temporaryDirectory / "quarnel_agent_pids" / ("device_runner_" + udid + ".pid");
  }

  void recordRunnerPID(std::int32_t pid, const std::string& udid) {
    try {
      fs::path file = runnerPIDFileURL(udid);
      if (!base::ensureDirectory(file.parent_path())) return;
      base::writeFileAtomically(file, std::to_string(pid));
    } catch (const std::exception&) {
      // Without the file no stale device runner is killed later; nothing else depends on it.
    }
  }

  std::optional<std::int32_t> readRunnerPIDFile(const std::string& udid) const {
    auto text = base::readFile(runnerPIDFileURL(udid));
    if (!text || !isValidUtf8(*text)) return std::nullopt;
    auto pid = parseInt32(trimmed(*text));
    if (!pid || *pid <= 0) return std::nullopt;
    return pid;
  }

  void removeRunnerPIDFile(const std::string& udid) {
    std::error_code ignored;
    fs::remove(runnerPIDFileURL(udid), ignored);
  }

  void killDeviceRunner(const std::string& udid, std::int32_t pid) {
    auto result = platform::ProcessRunner::shared()
                      .runCommandAsync("xcrun", {"devicectl", "device", "process", "terminate", "--device", udid,
                                                 "--pid", std::to_string(pid), "--kill"})
                      .get();
    if (result.exitCode == 0) sleep(1s);
  }

  static void runHeartbeat(const std::weak_ptr<Impl>& weak, const base::CancellationToken& token) {
    if (token.isCancelled()) return;
    int failures = 0;
    for (;;) {
      {
        auto self = weak.lock();
        if (!self) return;
        (void)self->clock().sleepFor(10s, token);
      }
      auto self = weak.lock();
      if (!self || token.isCancelled() || self->gone()) return;
      if (self->state_().kind != StateKind::running) return;
      if (self->client.state().kind != AgentWebSocketClient::ConnectionStateKind::connected) return;
      if (self->client.pendingRequestCount() > 0) {
        failures = 0;  // busy counts as alive
        continue;
      }
      bool alive = false;
      try {
        alive = self->client.sendCommand(AgentCommand::make(AgentAction::ping), 10.0, true).success;
      } catch (const std::exception& error) {  // a ping that fails counts as a missed beat
        internal::agentLog(base::LogLevel::debug, AgentLifecycleService::logTag, std::string("Heartbeat ping failed: ") + error.what());
      }
      if (alive) {
        failures = 0;
        continue;
      }
      if (failures < 2) {
        ++failures;
        continue;
      }
      if (self->state_().kind == StateKind::running) {
        self->restartAgent("Heartbeat: agent unresponsive (3 consecutive ping failures)");
      }
      return;
    }
  }

  void restartAgent(const std::string& reason) {
    std::optional<std::int32_t> pid;
    {
      std::lock_guard lock(mutex);
      pid = testRunnerPID;
      testRunnerPID.reset();
    }
    if (client.pendingRequestCount() > 0) client.failAllPendingRequests(reason);
    client.disconnect();
    std::optional<Target> target;
    {
      std::lock_guard lock(mutex);
      target = currentTarget;
    }
    if (pid && target && target->kind != Target::Kind::device && ::kill(*pid, 0) == 0) ::kill(*pid, SIGKILL);
    {
      std::lock_guard lock(mutex);
      if (released || isStopping) return;
      if ((state.kind != StateKind::restarting && state.kind != StateKind::running) || !currentTarget) return;
      ++restartAttemptCount;
      if (restartAttemptCount > maxRestartAttempts) {
        state = State::failed("Agent restart failed after " + std::to_string(maxRestartAttempts) + " attempts");
      }
    }
    if (state_().kind == StateKind::failed) return notify();
    setState({StateKind::restarting, {}});
    {
      std::lock_guard lock(mutex);
      if (agentProcess && agentProcess->isRunning()) agentProcess->terminate();
      agentProcess.reset();
    }
    std::weak_ptr<Impl> weak = weak_from_this();
    tasks.spawn([weak, target = *target] {
      {
        auto self = weak.lock();
        if (!self) return;
        self->sleep(2s);
      }
      auto self = weak.lock();
      if (!self) return;
      {
        std::lock_guard lock(self->mutex);
        if (self->released || self->isStopping || self->state.kind != StateKind::restarting) return;
      }
      self->client.setAutoReconnect(true);
      self->start(target);
    });
  }

  // Runs on the owner's thread: ends every wait and task, then the runner.
  void shutdown() {
    std::shared_ptr<platform::ChildProcess> process;
    {
      std::lock_guard lock(mutex);
      released = true;
      for (auto* task : {&pidMonitorTask, &heartbeatTask, &unlockRetryTask}) {
        if (*task) (*task)->cancel();
      }
      closePipesLocked();
      process = agentProcess;
    }
    lifetime.cancel();
    if (process && process->isRunning()) process->terminate();
    tasks.joinAll();
  }
};

AgentLifecycleService::AgentLifecycleService(Dependencies dependencies)
    : impl_(std::make_shared<Impl>(std::move(dependencies))) {}

AgentLifecycleService::~AgentLifecycleService() { impl_->shutdown(); }

void AgentLifecycleService::start(const AgentTarget& target) { impl_->start(target); }
void AgentLifecycleService::stop() { impl_->stop(); }

AgentLifecycleService::AgentState AgentLifecycleService::state() const { return impl_->state_(); }

void AgentLifecycleService::setOnStateChanged(std::function<void(const AgentState&)> observer) {
  std::lock_guard lock(impl_->mutex);
  impl_->onStateChanged = std::move(observer);
}

AgentWebSocketClient& AgentLifecycleService::webSocketClient() { return impl_->client; }

#define QUARNEL_LIFECYCLE_GETTER(type, name)   \
  type AgentLifecycleService::name() const {   \
    std::lock_guard lock(impl_->mutex);        \
    return impl_->name;                        \
  }
QUARNEL_LIFECYCLE_GETTER(std::uint16_t, agentPort)
QUARNEL_LIFECYCLE_GETTER(std::optional<std::string>, prebuiltProductsPath)
QUARNEL_LIFECYCLE_GETTER(std::optional<AgentLifecycleService::AgentTarget>, currentTarget)
QUARNEL_LIFECYCLE_GETTER(bool, hostAppInstalled)
QUARNEL_LIFECYCLE_GETTER(std::optional<std::string>, cachedXCTestRunPath)
QUARNEL_LIFECYCLE_GETTER(bool, hasAcquiredTargetClaim)
QUARNEL_LIFECYCLE_GETTER(int, restartAttemptCount)
QUARNEL_LIFECYCLE_GETTER(std::optional<std::int32_t>, testRunnerPID)
QUARNEL_LIFECYCLE_GETTER(bool, agentServerReady)
QUARNEL_LIFECYCLE_GETTER(bool, isStopping)
#undef QUARNEL_LIFECYCLE_GETTER

std::uint16_t AgentLifecycleService::agentPort(std::string_view udid) { return agentPortForTarget(udid); }

fs::path AgentLifecycleService::runnerPIDFileURL(const std::string& udid) const { return impl_->runnerPIDFileURL(udid); }

std::optional<std::int32_t> AgentLifecycleService::readRunnerPIDFile(const std::string& udid) const {
  return impl_->readRunnerPIDFile(udid);
}

void AgentLifecycleService::watchRunnerOutput(const std::string& chunk) {
  if (auto text = decodeChunk(chunk)) impl_->watchRunnerText(*text);
}

void AgentLifecycleService::handleEarlyExit(const std::string& chunk) {
  if (auto text = decodeChunk(chunk)) impl_->handleEarlyExitText(*text);
}

void AgentLifecycleService::restartAgent(const std::string& reason) { impl_->restartAgent(reason); }

}  // namespace quarnel::agent_device
