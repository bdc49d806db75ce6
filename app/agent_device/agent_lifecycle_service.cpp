#include "app/agent_device/agent_lifecycle_service.hpp"

#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <future>
#include <mutex>
#include <utility>

#include "app/agent_device/agent_build_products.hpp"
#include "app/agent_device/avahi_service_discovery.hpp"
#include "app/agent_device/internal/agent_log.hpp"
#include "app/platform/child_process.hpp"
#include "base/task_group.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/platform/tool_paths.hpp"
#include "base/cancellation.hpp"
#include "base/error.hpp"
#include "base/files.hpp"
#include "base/serial_queue.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace quarnel::agent_device {
namespace fs = std::filesystem;
namespace {

using State = AgentLifecycleService::AgentState;
using StateKind = AgentLifecycleService::AgentState::Kind;
using Target = AgentLifecycleService::AgentTarget;
using namespace std::chrono_literals;

using base::isValidUtf8;

// Optional sign, digits only, within 32 bits.
std::optional<std::int32_t> parseInt32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  // One sign at most: from_chars would still take the '-' of "+-5", and a negative id given to
  // the monitor's kill() names a whole process group.
  if (!digits.empty() && digits.front() == '-' && text.front() == '+') return std::nullopt;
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
  auto pid = parseInt32(std::string_view(text).substr(from, colon - from));
  // Only a process of its own: the monitor probes the id and a restart sends it SIGKILL, and
  // kill() reads 0 as this program's own process group and a negative id as a whole group.
  if (!pid || *pid <= 0) return std::nullopt;
  return pid;
}

// The clean, decoded form of one pipe chunk; nothing for an empty or undecodable chunk.
std::optional<std::string> decodeChunk(const std::string& chunk) {
  if (chunk.empty() || !isValidUtf8(chunk)) return std::nullopt;
  std::string text(base::trimmed(chunk, base::TrimSet::asciiWhitespace));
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

  // What a start, stop or restart keeps between its steps. It lives on the strand; readers on
  // other threads see `published`, a copy taken after every strand task and before every
  // state report, so a caller of start or stop reads the outcome as soon as it returns.
  struct Flow {
    State state;
    std::uint16_t agentPort = 8200;
    std::optional<Target> currentTarget;
    bool isStopping = false;
    bool hasAcquiredTargetClaim = false;
    int restartAttemptCount = 0;
    bool hostAppInstalled = false;
    std::optional<std::string> cachedXCTestRunPath;
  };

  // What the runner's pipes report from their own threads while a start waits for it.
  struct RunnerSignals {
    bool agentServerReady = false;
    bool deviceNeedsUnlock = false;
    std::optional<std::int32_t> testRunnerPID;
    // Stands for the two pipes: a chunk from a runner whose pipes were closed is not scanned.
    std::uint64_t pipesGeneration = 0;
    bool pipesAttached = false;
  };

  Dependencies deps;
  AgentWebSocketClient client;
  base::CancellationToken lifetime;
  base::TaskGroup tasks;
  std::optional<std::string> prebuiltProductsPath;  // fixed at construction
  std::atomic<bool> released{false};

  // On the strand only.
  Flow flow;
  std::shared_ptr<platform::ChildProcess> agentProcess;
  // The process-id monitor is started from the output pipe's thread, not the strand: a start
  // holds the strand through its readiness and connection waits, and the monitor must already
  // watch the runner then.
  std::mutex monitorMutex;  // the field below
  std::optional<TaskHandle> pidMonitorTask;
  std::optional<TaskHandle> heartbeatTask;
  std::optional<TaskHandle> unlockRetryTask;
  std::optional<TaskHandle> pendingRestart;

  mutable std::mutex publishedMutex;  // the two fields below
  Flow published;
  std::function<void(const State&)> onStateChanged;

  mutable std::mutex signalsMutex;  // the field below
  RunnerSignals signals;

  // Last, so that it is joined first: a running task may use every member above.
  base::SerialQueue strand{"agent lifecycle"};

  base::Clock& clock() { return *deps.clock; }
  void sleep(base::Clock::Duration duration) { (void)clock().sleepFor(duration, lifetime); }
  bool gone() const { return released.load(); }

  void log(const std::string& message) { internal::agentLog(base::LogLevel::info, logTag, message); }

  // ---- the strand and what it shows to other threads ---------------------------------------

  // Runs `work` on the strand and waits for it, for the callers of start, stop and restart.
  void runOnStrand(const std::function<void()>& work) {
    strand.runAndWait([&] {
      work();
      publish();
    });
  }

  // Queues `work` on the strand, for the pipes, the exit watcher and the background tasks.
  void postToStrand(std::function<void()> work) {
    strand.post([this, work = std::move(work)] {
      if (released) return;
      work();
      publish();
    });
  }

  // Copies the flow for other threads; returns the observer to tell of a state change.
  std::function<void(const State&)> publish() {
    std::lock_guard lock(publishedMutex);
    published = flow;
    return onStateChanged;
  }

  template <typename Field>
  Field publishedField(Field Flow::*field) const {
    std::lock_guard lock(publishedMutex);
    return published.*field;
  }

  State state_() const { return publishedField(&Flow::state); }

  // Writes the state, then tells the observer (on the strand, outside every lock, so it may
  // call back in).
  void setState(State next) {
    flow.state = next;
    auto observer = publish();
    log(std::string("State ") + std::string(rawValue(next.kind)) + (next.message.empty() ? "" : ": " + next.message));
    if (observer) observer(next);
  }

  // ---- what the runner's pipes report --------------------------------------------------------

  RunnerSignals runnerSignals() const {
    std::lock_guard lock(signalsMutex);
    return signals;
  }

  // Detaches the old runner's pipes and attaches the next one's; returns their generation.
  std::uint64_t attachPipes() {
    std::lock_guard lock(signalsMutex);
    signals.pipesAttached = true;
    return ++signals.pipesGeneration;
  }

  void closePipes() {
    std::lock_guard lock(signalsMutex);
    signals.pipesAttached = false;
    ++signals.pipesGeneration;
  }

  // Forgets what the last runner reported, before a launch or after its end.
  void forgetReadiness(bool alsoUnlock) {
    std::lock_guard lock(signalsMutex);
    signals.agentServerReady = false;
    if (alsoUnlock) signals.deviceNeedsUnlock = false;
  }

  bool takeDeviceNeedsUnlock() {
    std::lock_guard lock(signalsMutex);
    return std::exchange(signals.deviceNeedsUnlock, false);
  }

  std::optional<std::int32_t> takeRunnerPID() {
    std::lock_guard lock(signalsMutex);
    return std::exchange(signals.testRunnerPID, std::nullopt);
  }

  // True when `pid` is the first process id seen of the current runner.
  bool recordFirstRunnerPID(std::int32_t pid) {
    std::lock_guard lock(signalsMutex);
    if (signals.testRunnerPID) return false;
    signals.testRunnerPID = pid;
    return true;
  }

  // ---- claims --------------------------------------------------------------------------------

  bool claim(const Target& target, std::string& message) {
    if (target.kind == Target::Kind::device) {
      if (deps.devices && deps.devices->tryClaim(target.udid)) return true;
      auto refusal = deps.devices ? deps.devices->currentError() : std::nullopt;
      message = refusal ? *refusal : "Device is already in use by another Quarnel window.";
      return false;
    }
    if (deps.simulators && deps.simulators->acquireClaim(target.udid)) return true;
    auto refusal = deps.simulators ? deps.simulators->currentError() : std::nullopt;
    message = refusal ? *refusal : "Simulator is already in use by another Quarnel window.";
    return false;
  }

  void releaseClaim(const Target& target) {
    if (target.kind == Target::Kind::device) {
      if (deps.devices) deps.devices->release(target.udid);
    } else if (deps.simulators) {
      deps.simulators->release(target.udid);
    }
  }

  void releaseHeldClaim() {
    if (!flow.hasAcquiredTargetClaim || !flow.currentTarget) return;
    flow.hasAcquiredTargetClaim = false;
    releaseClaim(*flow.currentTarget);
  }

  // ---- start: its steps, each of which reports its own failure -------------------------------

  void start(const Target& target) {
    if (released) return;
    const bool isRestart = flow.state.kind == StateKind::restarting;
    if (flow.state.kind != StateKind::stopped && !isRestart) stop();
    flow.currentTarget = target;
    publish();  // the pipes of the runner about to start read the target from here
    if (!isRestart && !flow.hasAcquiredTargetClaim && !takeClaim(target)) return;
    resetForLaunch();
    if (!isRestart) killStaleRunners();
    const std::uint16_t port = pointClientAt(target);
    std::error_code ec;
    if (!prebuiltProductsPath || !fs::exists(*prebuiltProductsPath, ec)) {
      return failStart("Pre-built agent products not found in app bundle");
    }
    const std::string& folder = *prebuiltProductsPath;
    const bool isDevice = target.kind == Target::Kind::device;
    const bool install = !flow.hostAppInstalled || (isDevice && !isRestart);
    if (install && !installHostApp(folder, target, isRestart)) return;
    auto testRun = testRunFile(folder, isDevice, port);
    if (!testRun) return;
    if (!isRestart) setState({StateKind::starting, {}});
    if (!launchTestRunner(*testRun, target.udid)) return failStart("Agent failed to start");
    connectOrWait(target);
  }

  bool takeClaim(const Target& target) {
    std::string message;
    if (!claim(target, message)) {
      setState(State::failed(message));
      return false;
    }
    flow.hasAcquiredTargetClaim = true;
    return true;
  }

  void resetForLaunch() {
    forgetReadiness(true);
    flow.isStopping = false;
    cancelTask(heartbeatTask);
    stopPIDMonitor();
  }

  // The port the agent of `target` listens on, where the client connects unless it is
  // connected already.
  std::uint16_t pointClientAt(const Target& target) {
    std::uint16_t port = agentPortForTarget(target.udid);
    flow.agentPort = port;
    if (!client.hasConnection()) {
      client.setPort(port);
      client.setHost("localhost");
    }
    return port;
  }

  bool installHostApp(const std::string& folder, const Target& target, bool isRestart) {
    if (!isRestart) setState({StateKind::installing, {}});
    bool installed = false;
    if (target.kind != Target::Kind::device) {
      installed = installHostAppOnSimulator(*deps.runner, folder, target.udid, clock(), lifetime);
    } else {
      auto hostApp = locateAgentHostApp(folder, true);
      if (!hostApp) {
        failStart("Device agent build not found \u2014 set DEVELOPMENT_TEAM in QuarnelAgent");
        return false;
      }
      installed = deps.devices && deps.devices->installApp(target.udid, *hostApp);
    }
    if (!installed) {
      failStart("Agent host app install failed");
      return false;
    }
    flow.hostAppInstalled = true;
    return true;
  }

  // The test-run file with the agent's port, made once and kept while it exists.
  std::optional<std::string> testRunFile(const std::string& folder, bool isDevice, std::uint16_t port) {
    std::error_code ec;
    if (flow.cachedXCTestRunPath && fs::exists(*flow.cachedXCTestRunPath, ec)) return flow.cachedXCTestRunPath;
    auto found = findXCTestRun(folder, isDevice);
    if (!found) {
      failStart(isDevice ? "No device .xctestrun file found in bundled products"
                         : "No simulator .xctestrun file found in bundled products");
      return std::nullopt;
    }
    auto testRun = injectPortIntoXCTestRun(*found, port);
    if (!testRun) {
      failStart("Failed to inject port into xctestrun");
      return std::nullopt;
    }
    flow.cachedXCTestRunPath = testRun;
    return testRun;
  }

  // After the launch: running once connected, waiting on a locked device, failed otherwise.
  void connectOrWait(const Target& target) {
    const bool isDevice = target.kind == Target::Kind::device;
    bool connected = isDevice ? waitForDeviceAgent() : waitForSimulatorAgent();
    if (gone()) return;
    if (connected) return enterRunning();
    if (isDevice && takeDeviceNeedsUnlock()) return waitForUnlock(target.udid);
    // The claim stays held and the runner keeps running: the next start or stop cleans up.
    setState(State::failed("Agent started but WebSocket connection timed out"));
  }

  void enterRunning() {
    flow.restartAttemptCount = 0;
    (void)takeDeviceNeedsUnlock();
    setState({StateKind::running, {}});
    sendInitialPing();
    startHeartbeat();
  }

  void failStart(const std::string& message) {
    releaseHeldClaim();
    closePipes();
    setState(State::failed(message));
  }

  void waitForUnlock(const std::string& udid) {
    setState({StateKind::waitingForUnlock, {}});
    terminateRunner();
    forgetReadiness(false);
    cancelTask(unlockRetryTask);
    unlockRetryTask = TaskHandle{};
    std::weak_ptr<Impl> weak = weak_from_this();
    tasks.spawn([weak, udid, token = unlockRetryTask->token] { retryAfterUnlock(weak, udid, token); });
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
    self->postToStrand([raw = self.get(), udid, token] {
      if (token.isCancelled() || raw->flow.state.kind != StateKind::waitingForUnlock || raw->flow.isStopping) return;
      raw->start(Target::device(udid));
    });
  }

  void killStaleRunners() {
    const auto& runner = *deps.runner;
    auto first = runner.runCommandAsync(platform::pkillPath(), {"-f", "xcodebuild.*QuarnelAgent"}).get();
    auto second = runner.runCommandAsync(platform::pkillPath(), {"-f", "QuarnelAgentUITests-Runner"}).get();
    const auto& target = flow.currentTarget;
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
    cancelTask(heartbeatTask);
    heartbeatTask = TaskHandle{};
    std::weak_ptr<Impl> weak = weak_from_this();
    tasks.spawn([weak, token = heartbeatTask->token] { runHeartbeat(weak, token); });
  }

  static void cancelTask(std::optional<TaskHandle>& task) {
    if (task) task->cancel();
    task.reset();
  }

  // ---- stop ----------------------------------------------------------------------------------

  void stop() {
    flow.isStopping = true;
    for (auto* task : {&unlockRetryTask, &heartbeatTask, &pendingRestart}) cancelTask(*task);
    releaseHeldClaim();
    auto pid = runnerSignals().testRunnerPID;
    std::optional<std::string> deviceUdid;
    if (flow.currentTarget && flow.currentTarget->kind == Target::Kind::device) deviceUdid = flow.currentTarget->udid;
    stopPIDMonitor();
    shutDownAgent();
    if (deviceUdid && pid) killDeviceRunner(*deviceUdid, *pid);
    if (agentProcess && agentProcess->isRunning()) {
      agentProcess->terminate();
      sleep(1s);
    }
    closePipes();
    agentProcess.reset();
    forgetReadiness(false);
    flow.restartAttemptCount = 0;
    flow.hostAppInstalled = false;
    flow.cachedXCTestRunPath.reset();
    if (deviceUdid) removeRunnerPIDFile(*deviceUdid);
    setState({StateKind::stopped, {}});
    std::lock_guard lock(publishedMutex);
    onStateChanged = nullptr;
  }

  // Asks a connected agent to shut down, then drops the connection.
  void shutDownAgent() {
    if (client.state().kind == AgentWebSocketClient::ConnectionStateKind::connected) {
      try {
        (void)client.sendCommand(AgentCommand::make(AgentAction::shutdown), 30.0, false);
      } catch (const std::exception&) {
        // The agent may already be gone; it is stopped either way.
      }
      sleep(1s);
    }
    client.disconnect();
  }

  // ---- launch and connection -----------------------------------------------------------------

  bool launchTestRunner(const std::string& xctestrunPath, const std::string& udid) {
    std::uint64_t generation = attachPipes();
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
      if (auto self = weak.lock()) {
        self->postToStrand([raw = self.get(), process, status] { raw->handleRunnerExit(process, status); });
      }
    };
    auto started = platform::ChildProcess::launch(std::move(options));
    if (!started) {
      launched->set_value(nullptr);
      log("Test runner failed to launch: " + started.error());
      return false;
    }
    auto process = std::move(*started);
    agentProcess = process;
    launched->set_value(process);
    return true;
  }

  bool processGone() const { return !agentProcess || !agentProcess->isRunning(); }

  void terminateRunner() {
    if (agentProcess && agentProcess->isRunning()) agentProcess->terminate();
    agentProcess.reset();
  }

  // Polls for readiness until the deadline; `device` also gives up on a locked device.
  bool waitForReadiness(bool device) {
    auto deadline = clock().now() + 120s;
    if (runnerSignals().agentServerReady) return true;
    for (;;) {
      if (clock().now() >= deadline) return false;
      sleep(200ms);
      if (released) return false;
      auto reported = runnerSignals();
      if (device && reported.deviceNeedsUnlock) return false;
      if (processGone()) return false;
      if (reported.agentServerReady) return true;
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
        client.setPort(flow.agentPort);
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

  // ---- supervision: on the pipes' threads ----------------------------------------------------

  // A chunk of the runner's output as text, while that runner's pipes are still the attached
  // ones; nothing for a chunk of an earlier runner or one that is not whole UTF-8.
  std::optional<std::string> attachedRunnerText(const std::string& chunk, std::uint64_t generation) {
    auto text = decodeChunk(chunk);
    if (!text) return std::nullopt;
    std::lock_guard lock(signalsMutex);
    if (released || !signals.pipesAttached || generation != signals.pipesGeneration) return std::nullopt;
    return text;
  }

  void watchRunnerOutput(const std::string& chunk, std::uint64_t generation) {
    if (auto text = attachedRunnerText(chunk, generation)) watchRunnerText(*text);
  }

  void watchRunnerText(const std::string& text) {
    if (text.find("[CONN] Server READY") != std::string::npos) {
      std::lock_guard lock(signalsMutex);
      signals.agentServerReady = true;
    }
    if (auto pid = runnerPIDIn(text); pid && recordFirstRunnerPID(*pid)) {
      startPIDMonitor(*pid);
      auto target = publishedField(&Flow::currentTarget);
      if (target && target->kind == Target::Kind::device) recordRunnerPID(*pid, target->udid);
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
    std::lock_guard lock(signalsMutex);
    signals.deviceNeedsUnlock = true;
  }

  // ---- supervision: on the strand ------------------------------------------------------------

  void handleRunnerExit(const std::shared_ptr<platform::ChildProcess>& process, int status) {
    // Only the runner in agentProcess counts: a late exit of an earlier runner must not
    // detach the pipes of the one launched after it.
    if (!process || process != agentProcess) return;
    closePipes();
    agentProcess.reset();
    forgetReadiness(false);
    stopPIDMonitor();
    if (flow.isStopping || flow.state.kind != StateKind::running) return;
    if (!flow.currentTarget) return setState(State::failed("Agent exited \u2014 no target for restart"));
    restartCounted(*flow.currentTarget, "Agent process exited (code " + std::to_string(status) + ")");
  }

  void restartAgent(const std::string& reason) {
    auto pid = takeRunnerPID();
    if (client.pendingRequestCount() > 0) client.failAllPendingRequests(reason);
    client.disconnect();
    const auto& target = flow.currentTarget;
    if (pid && target && target->kind != Target::Kind::device && ::kill(*pid, 0) == 0) ::kill(*pid, SIGKILL);
    if (released || flow.isStopping) return;
    if ((flow.state.kind != StateKind::restarting && flow.state.kind != StateKind::running) || !target) return;
    restartCounted(*target, reason);
  }

  // The one way back from a lost runner, whoever noticed the loss: counts the attempt, ends in
  // failed past the cap, and otherwise reports restarting, fails the waiting commands with
  // `reason` and starts again after a pause.
  void restartCounted(const Target& target, const std::string& reason) {
    if (++flow.restartAttemptCount > maxRestartAttempts) {
      return setState(State::failed("Agent restart failed after " + std::to_string(maxRestartAttempts) + " attempts"));
    }
    setState({StateKind::restarting, {}});
    if (client.pendingRequestCount() > 0) client.failAllPendingRequests(reason);
    client.disconnect();
    terminateRunner();
    // One pending restart at most: a loss noticed again while waiting moves the pause on.
    cancelTask(pendingRestart);
    pendingRestart = TaskHandle{};
    std::weak_ptr<Impl> weak = weak_from_this();
    tasks.spawn([weak, target, token = pendingRestart->token] {
      {
        auto self = weak.lock();
        if (!self) return;
        (void)self->clock().sleepFor(2s, token);
      }
      auto self = weak.lock();
      if (!self || token.isCancelled()) return;
      self->postToStrand([raw = self.get(), target, token] {
        if (token.isCancelled() || raw->flow.isStopping || raw->flow.state.kind != StateKind::restarting) return;
        raw->client.setAutoReconnect(true);
        raw->start(target);
      });
    });
  }

  void stopPIDMonitor() {
    std::lock_guard lock(monitorMutex);
    cancelTask(pidMonitorTask);
    (void)takeRunnerPID();
  }

  // Any thread.
  void startPIDMonitor(std::int32_t pid) {
    auto target = publishedField(&Flow::currentTarget);
    if (target && target->kind == Target::Kind::device) return;  // a process on the device
    std::lock_guard lock(monitorMutex);
    if (released || runnerSignals().testRunnerPID != pid) return;  // that runner is gone already
    cancelTask(pidMonitorTask);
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
        if (::kill(pid, 0) != 0) return self->runnerProcessDied(pid, kind, token);
      }
    });
  }

  // The monitor's finding, on its own thread. While starting, the start holds the strand and
  // finds the runner gone in its own waits; what cannot wait for it happens here: the commands
  // waiting on the dead runner fail, the socket closes and its process id is forgotten. A
  // running agent is restarted on the strand.
  void runnerProcessDied(std::int32_t pid, StateKind noticedIn, const base::CancellationToken& token) {
    const std::string reason = "Test runner process " + std::to_string(pid) + " died";
    if (noticedIn == StateKind::starting) {
      {
        std::lock_guard lock(monitorMutex);
        if (token.isCancelled()) return;  // that runner's watch was stopped meanwhile
        (void)takeRunnerPID();
      }
      log(reason + " while the agent was starting");
      if (client.pendingRequestCount() > 0) client.failAllPendingRequests(reason);
      client.disconnect();
      return;
    }
    // The runner's exit may have been handled, and this watch cancelled, while the restart
    // waited its turn on the strand: that loss must not restart a second time.
    postToStrand([this, token, reason] {
      if (token.isCancelled()) return;
      restartAgent(reason);
    });
  }

  // For the background tasks: the restart runs on the strand, after what is queued there.
  void requestRestart(const std::string& reason) {
    postToStrand([this, reason] { restartAgent(reason); });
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
    auto pid = parseInt32(base::trimmed(*text, base::TrimSet::whitespaceAndNewlines));
    if (!pid || *pid <= 0) return std::nullopt;
    return pid;
  }

  void removeRunnerPIDFile(const std::string& udid) {
    std::error_code ignored;
    fs::remove(runnerPIDFileURL(udid), ignored);
  }

  void killDeviceRunner(const std::string& udid, std::int32_t pid) {
    auto result = deps.runner
                      ->runCommandAsync("xcrun", {"devicectl", "device", "process", "terminate", "--device", udid,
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
        self->requestRestart("Heartbeat: agent unresponsive (3 consecutive ping failures)");
      }
      return;
    }
  }

  // Runs on the owner's thread: ends every wait and task, then the runner.
  void shutdown() {
    released = true;
    closePipes();
    lifetime.cancel();  // the strand's current task ends its waits
    strand.runAndWait([this] {
      for (auto* task : {&heartbeatTask, &unlockRetryTask, &pendingRestart}) cancelTask(*task);
      std::lock_guard lock(monitorMutex);
      cancelTask(pidMonitorTask);
      if (agentProcess && agentProcess->isRunning()) agentProcess->terminate();
    });
    tasks.joinAll();
  }
};

namespace {
// The runner and the clock are used without checks on every path, so a graph built without
// them fails here, where the mistake is made.
AgentLifecycleService::Dependencies checked(AgentLifecycleService::Dependencies dependencies) {
  if (!dependencies.runner) throw Error("AgentLifecycleService needs a process runner");
  if (!dependencies.clock) throw Error("AgentLifecycleService needs a clock");
  return dependencies;
}
}  // namespace

AgentLifecycleService::AgentLifecycleService(Dependencies dependencies)
    : impl_(std::make_shared<Impl>(checked(std::move(dependencies)))) {}

AgentLifecycleService::~AgentLifecycleService() { impl_->shutdown(); }

void AgentLifecycleService::start(const AgentTarget& target) {
  impl_->runOnStrand([&] { impl_->start(target); });
}
void AgentLifecycleService::stop() {
  impl_->runOnStrand([&] { impl_->stop(); });
}

AgentLifecycleService::AgentState AgentLifecycleService::state() const { return impl_->state_(); }

void AgentLifecycleService::setOnStateChanged(std::function<void(const AgentState&)> observer) {
  std::lock_guard lock(impl_->publishedMutex);
  impl_->onStateChanged = std::move(observer);
}

AgentWebSocketClient& AgentLifecycleService::webSocketClient() { return impl_->client; }

#define QUARNEL_LIFECYCLE_GETTER(type, name) \
  type AgentLifecycleService::name() const { return impl_->publishedField(&Impl::Flow::name); }
QUARNEL_LIFECYCLE_GETTER(std::uint16_t, agentPort)
QUARNEL_LIFECYCLE_GETTER(std::optional<AgentLifecycleService::AgentTarget>, currentTarget)
QUARNEL_LIFECYCLE_GETTER(bool, hostAppInstalled)
QUARNEL_LIFECYCLE_GETTER(std::optional<std::string>, cachedXCTestRunPath)
QUARNEL_LIFECYCLE_GETTER(bool, hasAcquiredTargetClaim)
QUARNEL_LIFECYCLE_GETTER(int, restartAttemptCount)
QUARNEL_LIFECYCLE_GETTER(bool, isStopping)
#undef QUARNEL_LIFECYCLE_GETTER

std::optional<std::string> AgentLifecycleService::prebuiltProductsPath() const { return impl_->prebuiltProductsPath; }
std::optional<std::int32_t> AgentLifecycleService::testRunnerPID() const { return impl_->runnerSignals().testRunnerPID; }
bool AgentLifecycleService::agentServerReady() const { return impl_->runnerSignals().agentServerReady; }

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

void AgentLifecycleService::restartAgent(const std::string& reason) {
  impl_->runOnStrand([&] { impl_->restartAgent(reason); });
}

}  // namespace quarnel::agent_device
