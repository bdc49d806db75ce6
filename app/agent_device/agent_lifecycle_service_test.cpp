#include "app/agent_device/agent_lifecycle_service.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/agent_device/agent_build_products.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/platform/testing/test_runner.hpp"
#include "base/files.hpp"
#include "testing/device_agent/standin_device_agent.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcode_tools/xcode_tools.hpp"

namespace quarnel::agent_device {
namespace {

// Stateless: one runner serves every test here.
using platform::testRunner;
namespace fs = std::filesystem;
using nlohmann::json;
using State = AgentLifecycleService::AgentState;
using Kind = AgentLifecycleService::AgentState::Kind;
using Target = AgentLifecycleService::AgentTarget;

// Time that runs twenty times faster than real time, measured from one real start, so the
// lifecycle's pauses and polls keep their order against the real runner process and agent in
// a twentieth of the time. Sleepers do not push time on for each other: a budget such as the
// 10-second connection wait is always half a real second, however many background tasks
// (heartbeat, process-id monitor) sleep meanwhile on a loaded machine.
class FastClock final : public base::Clock {
 public:
  // Used by both now and sleepFor; the two must share one factor, or a loop that sleeps and then
  // compares now with a deadline would run too few or too many rounds.
  static constexpr int kSpeedUp = 20;

  // Counts from the clock's own construction, so 100 real milliseconds after that it reads 2
  // seconds past the zero Date.
  base::Date now() const override {
    auto elapsed = std::chrono::steady_clock::now() - realStart_;
    return base::Date{} + std::chrono::duration_cast<base::Date::duration>(elapsed * kSpeedUp);
  }
  // The token goes through to the real clock, so a cancelled sleep ends early here just as it
  // would at normal speed.
  bool sleepFor(Duration duration, const base::CancellationToken& token) override {
    return real_.sleepFor(duration / kSpeedUp, token);
  }

 private:
  // Taken from the steady clock, so a change of the machine's wall time during a test cannot make
  // this clock jump.
  const std::chrono::steady_clock::time_point realStart_ = std::chrono::steady_clock::now();
  base::SystemClock real_;
};

// Resolves the agent's service to a scripted host and port, as an mDNS browser would.
class ScriptedDiscovery final : public ServiceDiscovery {
 public:
  explicit ScriptedDiscovery(std::optional<ResolvedAgentService> service) : service_(std::move(service)) {}
  // Calls back before it returns, on the caller's own thread, so the code that starts a browse has
  // to cope with an answer arriving inside start.
  void start(const std::string& type, Callbacks callbacks) override {
    EXPECT_EQ(type, "_quarnel._tcp");
    if (service_) {
      callbacks.resolved(*service_);
    } else {
      callbacks.failed();  // no mDNS daemon answers, as in CI
    }
  }
  // Nothing to cancel: the one answer was already delivered inside start.
  void cancel() override {}

 private:
  std::optional<ResolvedAgentService> service_;
};

// Replaces existing content, which lets a test write the same path repeatedly. The stream is a
// temporary, so the text is flushed and the file closed by the end of the statement, before
// anything reads it.
void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The smallest test-run file these tests need: one configuration with one target, whose name
// matches the -only-testing argument of the launch. It holds no port, so a port found in the
// cached copy was put there by the service.
constexpr const char* kTestRun = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>TestConfigurations</key><array><dict><key>TestTargets</key><array><dict>
<key>BlueprintName</key><string>QuarnelAgentUITests</string></dict></array></dict></array></dict></plist>)";

// The second line does two jobs: it carries the process id in the form the output scan accepts,
// and the text that marks the agent's server as ready. Tests send signals to the id read from it,
// so it has to be the launched process's own. Tests that need a runner that ends by itself add
// exitAfterMs and exitCode.
const json kReadyRunner = {{"stdout", {"Test Suite started", "QuarnelAgentUITests-Runner[{pid}:1234] [CONN] Server READY"}}};

// The stand-in agent listens on the port derived from the udid, where the lifecycle connects.
// ctest runs the tests as parallel processes, so every test's udid must derive a port of its
// own: check a new udid against the others before adding it.
struct Fixture {
  // The agent's port is derived from this->udid because the parameter has already been moved from
  // by then; that works because udid is declared before agent. Builds for both simulator and
  // device are laid out, so one fixture serves either kind of target. Passing false leaves the
  // agent build out altogether.
  explicit Fixture(std::string udid, bool withBuild = true) : udid(std::move(udid)), agent(agentPortForTarget(this->udid)) {
    if (withBuild) {
      fs::path build = resources() / "QuarnelAgentBuild";
      fs::create_directories(build / "Debug-iphonesimulator" / "QuarnelAgentHost.app");
      fs::create_directories(build / "Debug-iphoneos" / "QuarnelAgentHost.app");
      writeText(build / "Agent_iphonesimulator17.0.xctestrun", kTestRun);
      writeText(build / "Agent_iphoneos17.0.xctestrun", kTestRun);
    }
  }

  fs::path resources() const { return home.root() / "Resources"; }

  // With no argument the browse fails, and since the host name is empty too, a device target then
  // has no address at all. The lambda copies the service description because it runs later, once
  // per browse, after this call has returned.
  AgentLifecycleService::Dependencies dependencies(std::optional<ResolvedAgentService> bonjour = std::nullopt) {
    AgentLifecycleService::Dependencies deps;
    deps.simulators = &simulators;
    deps.devices = &devices;
    deps.runner = &testRunner;
    deps.clock = &clock;
    deps.resourceDirectory = resources();
    // Keeps the runner PID files under this test's own home, apart from the user's temporary
    // folder and from tests running in parallel.
    deps.temporaryDirectory = home.root() / "tmp";
    deps.makeServiceDiscovery = [bonjour] { return std::make_unique<ScriptedDiscovery>(bonjour); };
    deps.physicalDeviceHostname = [] { return std::optional<std::string>(); };
    return deps;
  }

  // Picks the recorded command lines whose first word is the given tool, in the order they were
  // recorded, so the first and last entries can be read as the earliest and latest call. The
  // emptiness check protects call[0].
  std::vector<std::vector<std::string>> callsOf(const std::string& first) {
    std::vector<std::vector<std::string>> calls;
    for (auto& call : tools.invocations()) {
      if (!call.empty() && call[0] == first) calls.push_back(call);
    }
    return calls;
  }

  // Declaration order matters from here down: members are built top to bottom and destroyed in
  // reverse, so the home exists before the instances that keep files in it, and the registries
  // before the two services that refer to them.
  std::string udid;
  // Nothing stale to sweep, and nobody else's runner hit. Set before the instances start their
  // bus threads and put back after they end: a setenv beside their getenv can crash.
  testing::ScopedEnvironment pkill{"QUARNEL_PKILL_PATH", "/bin/false"};
  testing::TemporaryHome home;
  testing::XcodeToolsStandIn tools;
  FastClock clock;
  // The claim registries run on real time, separate from the fast clock, so a lease is not used up
  // twenty times too soon.
  base::SystemClock claimsClock;
  testing::TestInstance mineInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  instances::ClaimsRegistry& mine = mineInstance.registry;
  // Shares its root folder with the first instance, so the two see each other's claims as two
  // running copies of the application would. The service under test claims through mine; tests use
  // theirs to hold a target or to probe whether it is free.
  testing::TestInstance theirsInstance{home.root() / "Quarnel", claimsClock, "Window B"};
  instances::ClaimsRegistry& theirs = theirsInstance.registry;
  testing::ManualExecutor simulatorsMain;
  platform::SimulatorDiscoveryService simulators{testRunner, mine, clock, simulatorsMain};
  PhysicalDeviceService devices{testRunner, mine, clock, simulatorsMain};
  testing::StandInDeviceAgent agent;
};

struct StateLog {
  // The observer keeps a bare pointer to this log, and the tests declare the log after the
  // service, so it is destroyed first. They therefore finish with service.stop(), which also
  // removes the observer.
  void attach(AgentLifecycleService& service) {
    service.setOnStateChanged([this](const State& state) {
      std::lock_guard lock(mutex);
      states.push_back(state);
      changed.notify_all();
    });
  }
  // Returns a copy made under the lock, because the service may add states from its own thread
  // while the test is comparing.
  std::vector<State> snapshot() {
    std::lock_guard lock(mutex);
    return states;
  }
  // Looks through the whole history, so a state that has already come and gone still counts and
  // the call returns at once. It therefore cannot wait for a second occurrence of the same state.
  // The message is compared too. The limit is in real seconds: 20 of them are 400 on the service's
  // clock.
  bool waitFor(const State& state, double seconds = 20) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::duration<double>(seconds),
                            [&] { return std::find(states.begin(), states.end(), state) != states.end(); });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<State> states;
};

bool hasAction(const testing::StandInDeviceAgent& agent, AgentAction action) {
  for (const auto& command : agent.receivedCommands()) {
    if (command.action == action) return true;
  }
  return false;
}

// The services are made at start-up: a TMPDIR naming a removed folder must not stop the program.
TEST(AgentLifecycleService, KeepsRunnerPIDFilesInTmpWhenTheTemporaryFolderIsGone) {
  testing::TemporaryHome home;
  testing::ScopedEnvironment gone("TMPDIR", (home.root() / "removed").string());
  // The default folder is worked out when the struct is constructed, so TMPDIR has to be changed
  // before this line. The folder named there was never created.
  AgentLifecycleService::Dependencies deps;
  EXPECT_EQ(deps.temporaryDirectory, "/tmp");
}

TEST(AgentLifecycleService, StartsOnASimulatorFromClaimToHeartbeatAndStopsCleanly) {
  Fixture f("SIM-LIFECYCLE-1");
  f.tools.setScript({{"runners", {kReadyRunner}}});
  AgentLifecycleService service(f.dependencies());
  StateLog log;
  log.attach(service);
  // Blocks until the start has succeeded or failed, so the checks below need no waiting.
  service.start(Target::simulator(f.udid));

  ASSERT_EQ(service.state().kind, Kind::running) << service.state().message;
  // The exact list also shows that the initial stopped state is not reported and that the ping
  // adds no state of its own.
  EXPECT_EQ(log.snapshot(), (std::vector<State>{{Kind::installing, {}}, {Kind::starting, {}}, {Kind::running, {}}}));
  EXPECT_EQ(service.webSocketClient().state().kind, AgentWebSocketClient::ConnectionStateKind::connected);
  EXPECT_EQ(service.agentPort(), agentPortForTarget(f.udid));
  EXPECT_TRUE(service.hostAppInstalled());
  ASSERT_TRUE(service.cachedXCTestRunPath());
  // The launch must use a test-run file holding the derived port, since that is how the runner
  // learns where to listen for the service's connection.
  EXPECT_NE(base::readFile(*service.cachedXCTestRunPath())->find(std::to_string(service.agentPort())), std::string::npos);
  EXPECT_TRUE(service.testRunnerPID());
  EXPECT_TRUE(hasAction(f.agent, AgentAction::ping));
  // The other instance is refused, which shows that the claim is held in the shared registry and
  // not just noted inside the service.
  EXPECT_FALSE(f.theirs.tryAcquire(platform::ClaimKind::simulator, f.udid, platform::kDeviceClaimLeaseSeconds, {}));

  auto runs = f.callsOf("xcodebuild");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"xcodebuild", "test-without-building", "-xctestrun",
                                               *service.cachedXCTestRunPath(), "-destination", "id=" + f.udid,
                                               "-only-testing:QuarnelAgentUITests/QuarnelAgentRunner/testRunAgent",
                                               "-test-timeouts-enabled", "NO"}));
  // The single simctl call is the host-app install.
  EXPECT_EQ(f.callsOf("simctl").size(), 1u);
  // The simulator runner gets no PID file.
  EXPECT_FALSE(fs::exists(service.runnerPIDFileURL(f.udid)));

  service.stop();
  EXPECT_EQ(service.state().kind, Kind::stopped);
  EXPECT_EQ(log.snapshot().back(), (State{Kind::stopped, {}}));
  EXPECT_TRUE(hasAction(f.agent, AgentAction::shutdown));
  EXPECT_FALSE(service.hostAppInstalled());
  EXPECT_FALSE(service.cachedXCTestRunPath());
  // Acquiring the target from the other instance proves that stop gave the claim back. EXPECT does
  // not end the test, hence the check before release.
  auto claim = f.theirs.tryAcquire(platform::ClaimKind::simulator, f.udid, platform::kDeviceClaimLeaseSeconds, {});
  EXPECT_TRUE(claim);
  if (claim) claim->release();
}

TEST(AgentLifecycleService, AStartWhileRunningStopsFirstAndReportsOnlyStopped) {
  Fixture f("SIM-LIFECYCLE-11");
  // One scripted runner is enough for both starts below: the second launch gets the ready runner
  // again.
  f.tools.setScript({{"runners", {kReadyRunner}}});
  AgentLifecycleService service(f.dependencies());
  service.start(Target::simulator(f.udid));
  ASSERT_EQ(service.state().kind, Kind::running) << service.state().message;
  StateLog log;
  log.attach(service);
  service.start(Target::simulator(f.udid));
  EXPECT_EQ(service.state().kind, Kind::running) << service.state().message;
  // The second start first stops the running agent, and that stop reports stopped and drops the
  // observer. The installing, starting and running states that follow are therefore missing from
  // the log, although the service does reach running.
  EXPECT_EQ(log.snapshot(), (std::vector<State>{{Kind::stopped, {}}}));
  EXPECT_TRUE(hasAction(f.agent, AgentAction::shutdown));
  EXPECT_EQ(f.callsOf("simctl").size(), 2u);  // stop forgot the install
  service.stop();
  // A stop with nothing connected still reports stopped.
  log.attach(service);
  service.stop();
  EXPECT_EQ(log.snapshot().back(), (State{Kind::stopped, {}}));
}

TEST(AgentLifecycleService, ARefusedClaimEndsTheStartAtOnce) {
  Fixture f("SIM-LIFECYCLE-2");
  auto held = f.theirs.tryAcquire(platform::ClaimKind::simulator, f.udid, platform::kDeviceClaimLeaseSeconds, {});
  ASSERT_TRUE(held);
  AgentLifecycleService service(f.dependencies());
  service.start(Target::simulator(f.udid));
  EXPECT_EQ(service.state(), State::failed("Simulator is already in use by Window B."));
  EXPECT_FALSE(service.hasAcquiredTargetClaim());
  // The claim comes before any tool is run, so a refused start leaves the other instance's target
  // untouched.
  EXPECT_TRUE(f.tools.invocations().empty());
  held->release();
}

// The claim is taken before the build is looked for, so this failure has to hand it back. Compare
// the readiness timeout in the next test, after which the claim stays held.
TEST(AgentLifecycleService, AMissingAgentBuildFailsAndGivesTheClaimBack) {
  Fixture f("SIM-LIFECYCLE-3", false);
  AgentLifecycleService service(f.dependencies());
  service.start(Target::simulator(f.udid));
  EXPECT_EQ(service.state(), State::failed("Pre-built agent products not found in app bundle"));
  EXPECT_FALSE(service.hasAcquiredTargetClaim());
  auto claim = f.theirs.tryAcquire(platform::ClaimKind::simulator, f.udid, platform::kDeviceClaimLeaseSeconds, {});
  EXPECT_TRUE(claim);
  if (claim) claim->release();
}

TEST(AgentLifecycleService, ARunnerThatNeverReportsReadyFailsTheStart) {
  Fixture f("SIM-LIFECYCLE-4");
  // The runner exits with code 65 after 100 ms without the readiness line. The start still ends
  // with the connection timeout text, not with one about the exit code.
  f.tools.setScript({{"runners", {{{"stdout", {"Build settings"}}, {"exitAfterMs", 100}, {"exitCode", 65}}}}});
  AgentLifecycleService service(f.dependencies());
  service.start(Target::simulator(f.udid));
  EXPECT_EQ(service.state(), State::failed("Agent started but WebSocket connection timed out"));
  EXPECT_TRUE(service.hasAcquiredTargetClaim());  // held until the next start or stop
  service.stop();
  EXPECT_FALSE(service.hasAcquiredTargetClaim());
}

TEST(AgentLifecycleService, ACrashedRunnerIsRestartedAndAFailedRestartIsReported) {
  Fixture f("SIM-LIFECYCLE-5");
  json crashing = kReadyRunner;
  // Leaves time for the start to reach running before the crash. The runner process lives in real
  // time, so its 1500 ms are 30 seconds on the service's clock.
  crashing["exitAfterMs"] = 1500;
  crashing["exitCode"] = 65;
  json neverReady = {{"stdout", {"Testing failed"}}, {"exitAfterMs", 50}, {"exitCode", 65}};
  // Launches take the scripted runners in order: the start gets the one that crashes, the restart
  // the one that stays up.
  f.tools.setScript({{"runners", {crashing, kReadyRunner, }}});
  AgentLifecycleService service(f.dependencies());
  StateLog log;
  log.attach(service);
  service.start(Target::simulator(f.udid));
  ASSERT_EQ(service.state().kind, Kind::running) << service.state().message;
  ASSERT_TRUE(log.waitFor({Kind::restarting, {}}));
  // The restart keeps reporting restarting until the agent runs again, then counts from 0.
  ASSERT_TRUE([&] {
    for (int i = 0; i < 2000; ++i) {
      auto states = log.snapshot();
      // The size check is needed because the first start also ends in running. Installing,
      // starting, running, restarting, running makes five, so a log of three that ends in running
      // is not yet the restart.
      if (states.size() >= 5 && states.back() == State{Kind::running, {}}) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }());
  auto states = log.snapshot();
  EXPECT_EQ(std::vector<State>(states.begin() + 3, states.end()),
            (std::vector<State>{{Kind::restarting, {}}, {Kind::running, {}}}));
  // Reaching running clears the count, so the cap applies to restarts in a row and not to the
  // service's whole life.
  EXPECT_EQ(service.restartAttemptCount(), 0);
  EXPECT_EQ(f.callsOf("xcodebuild").size(), 2u);
  EXPECT_EQ(f.callsOf("simctl").size(), 1u);  // a restart does not reinstall

  // The next crash restarts into a runner that never gets ready: the restart fails for good.
  f.tools.setScript({{"runners", {neverReady}}});
  // Called directly, as a monitor would on finding the runner dead. The relaunch follows later in
  // the background, so the outcome is awaited through the log.
  service.restartAgent("Test runner process 1 died");
  ASSERT_TRUE(log.waitFor(State::failed("Agent started but WebSocket connection timed out")));
  service.stop();
}

// The simulator runner is watched from its first process-id line, not from the end of the
// start: one that dies while the agent is starting fails the commands waiting on it at once.
TEST(AgentLifecycleService, ARunnerThatDiesWhileStartingFailsTheWaitingCommandsAtOnce) {
  Fixture f("SIM-LIFECYCLE-21");
  // A child of the test plays the runner, and its process id is printed by the scripted tool.
  // Killing it leaves the launched tool itself alone, so the death can only be noticed by watching
  // the process id. The child does nothing but pause, since little else is permitted after a fork
  // in a program with threads.
  pid_t runner = ::fork();
  ASSERT_GE(runner, 0);
  if (runner == 0) {
    for (;;) ::pause();
  }
  // Never ready: the start stays in starting for its whole readiness wait.
  f.tools.setScript({{"runners", {{{"stdout", {"QuarnelAgentUITests-Runner[" + std::to_string(runner) + ":1] Test Suite started"}}}}}});
  AgentLifecycleService service(f.dependencies());
  // start blocks for its whole readiness wait, so it runs on another thread while the test acts in
  // the middle of it.
  auto starting = std::async(std::launch::async, [&] { service.start(Target::simulator(f.udid)); });
  // Polls for up to about 5 real seconds and then asks once more, so the result reflects the state
  // at the moment of return.
  auto until = [](auto predicate) {
    for (int i = 0; i < 1000 && !predicate(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return predicate();
  };
  // Both conditions matter: the id must have been read from the output before the kill, or there
  // would be nothing to watch yet.
  ASSERT_TRUE(until([&] { return service.state().kind == Kind::starting && service.testRunnerPID() == runner; }));

  // A command waiting on the agent while it starts (the agent answers nothing).
  f.agent.setResponder([](const std::string&, const auto&) { return testing::StandInDeviceAgent::Reply{}; });
  auto& client = service.webSocketClient();
  // The test opens the connection itself, because the start is still waiting for a readiness line
  // that does not come.
  client.connect();
  ASSERT_TRUE(until([&] { return client.state().kind == AgentWebSocketClient::ConnectionStateKind::connected; }));
  auto waiting = std::async(std::launch::async, [&] { return client.sendCommand(AgentCommand::make(AgentAction::tap), 30.0, false); });
  // Makes sure the command is really pending before the runner is killed; otherwise it could fail
  // for having no connection instead.
  ASSERT_TRUE(until([&] { return client.pendingRequestCount() == 1; }));

  ASSERT_EQ(::kill(runner, SIGKILL), 0);
  // Reaping is part of the setup: a killed child stays as a zombie until its parent waits for it,
  // and kill(pid, 0) still succeeds on a zombie, so the process would go on looking alive.
  ASSERT_EQ(::waitpid(runner, nullptr, 0), runner);
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(3)), std::future_status::ready);
  try {
    waiting.get();
    ADD_FAILURE() << "the waiting command was answered";
  } catch (const AgentClientError& error) {
    EXPECT_EQ(error.kind(), AgentClientError::Kind::connectionLost);
    EXPECT_EQ(error.message(), "Test runner process " + std::to_string(runner) + " died");
  }
  // The death clears the process id and drops the connection but does not end the start, which
  // keeps waiting until its own time runs out and then reports the usual timeout.
  EXPECT_EQ(service.state().kind, Kind::starting);
  EXPECT_FALSE(service.testRunnerPID());
  EXPECT_FALSE(client.hasConnection());

  starting.get();
  EXPECT_EQ(service.state(), State::failed("Agent started but WebSocket connection timed out"));
  service.stop();
}

TEST(AgentLifecycleService, RestartsBeyondTheCapEndInFailed) {
  Fixture f("SIM-LIFECYCLE-6");
  f.tools.setScript({{"runners", {kReadyRunner}}});
  AgentLifecycleService service(f.dependencies());
  StateLog log;
  log.attach(service);
  service.start(Target::simulator(f.udid));
  ASSERT_EQ(service.state().kind, Kind::running) << service.state().message;
  // Three quick failures while restarting use up the attempts; the fourth reports failure.
  for (int i = 0; i < 4; ++i) service.restartAgent("Heartbeat: agent unresponsive (3 consecutive ping failures)");
  // Calls one to three raise the count to 3 and the fourth finds it used up. That call publishes
  // the failure before it returns, so the state can be checked without waiting.
  EXPECT_EQ(service.state(), State::failed("Agent restart failed after 3 attempts"));
  service.stop();
}

TEST(AgentLifecycleService, StartsOnADeviceThroughBonjourAndKeepsThePIDFile) {
  Fixture f("00008110-LIFECYCLE-DEVICE-7");
  f.tools.setScript({{"runners", {kReadyRunner}}});
  AgentLifecycleService service(f.dependencies(ResolvedAgentService{"127.0.0.1", agentPortForTarget(f.udid)}));
  service.start(Target::device(f.udid));
  ASSERT_EQ(service.state().kind, Kind::running) << service.state().message;
  EXPECT_EQ(service.webSocketClient().host(), "127.0.0.1");
  auto installs = f.callsOf("devicectl");
  ASSERT_FALSE(installs.empty());
  // Index 2 is the subcommand, after the words devicectl and device.
  EXPECT_EQ(installs[0][2], "install");
  auto pid = service.testRunnerPID();
  ASSERT_TRUE(pid);
  // The PID file is written as the output is scanned; the start does not wait for it.
  for (int i = 0; i < 500 && !service.readRunnerPIDFile(f.udid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(service.readRunnerPIDFile(f.udid), pid);
  // The start holds one reference on the device; stop has to return it, which the last check
  // confirms with 0.
  EXPECT_EQ(f.devices.referenceCount(f.udid), 1);

  service.stop();
  EXPECT_FALSE(fs::exists(service.runnerPIDFileURL(f.udid)));
  auto calls = f.callsOf("devicectl");
  // The runner lives on the device, so stop ends it through devicectl, by process id, as its last
  // call to that tool. The id was copied before the stop so it can still be compared here.
  EXPECT_EQ(calls.back(), (std::vector<std::string>{"devicectl", "device", "process", "terminate", "--device", f.udid,
                                                    "--pid", std::to_string(*pid), "--kill"}));
  EXPECT_EQ(f.devices.referenceCount(f.udid), 0);
}

TEST(AgentLifecycleService, ARunnerKilledWhileACommandWaitsFailsItWithTheSignalAndRestarts) {
  // A device target: no process-id monitor races the exit report for the dead runner.
  Fixture f("00008110-LIFECYCLE-DEVICE-12");
  f.tools.setScript({{"runners", {kReadyRunner}}});
  AgentLifecycleService service(f.dependencies(ResolvedAgentService{"127.0.0.1", agentPortForTarget(f.udid)}));
  StateLog log;
  log.attach(service);
  service.start(Target::device(f.udid));
  ASSERT_EQ(service.state().kind, Kind::running) << service.state().message;
  auto pid = service.testRunnerPID();
  ASSERT_TRUE(pid);
  // Leaves only taps unanswered. Pings still get their normal reply, so the heartbeat does not
  // restart the agent before the kill does.
  f.agent.setResponder([](const std::string&, const std::optional<AgentCommand>& command) {
    if (command && command->action == AgentAction::tap) return testing::StandInDeviceAgent::Reply{};
    return testing::StandInDeviceAgent::defaultReply(command);
  });
  std::size_t received = f.agent.receivedCommands().size();
  auto tap = std::async(std::launch::async, [&] {
    return service.webSocketClient().sendCommand(AgentCommand::make(AgentAction::tap), 30.0, false);
  });
  // Waits for the agent to receive another command before the kill, so that the tap is under way
  // when the connection is lost.
  ASSERT_TRUE(f.agent.waitForCommands(received + 1, 20));
  ASSERT_EQ(::kill(*pid, SIGKILL), 0);
  try {
    tap.get();
    ADD_FAILURE() << "the waiting command was answered";
  } catch (const AgentClientError& error) {
    EXPECT_EQ(error.kind(), AgentClientError::Kind::connectionLost);
    // The code is the signal number, since SIGKILL is 9 and the process had no exit status of its
    // own.
    EXPECT_EQ(error.message(), "Agent process exited (code 9)");
  }
  ASSERT_TRUE(log.waitFor({Kind::restarting, {}}));
  for (int i = 0; i < 2000 && log.snapshot().back() != State{Kind::running, {}}; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(log.snapshot().back(), (State{Kind::running, {}}));
  EXPECT_EQ(f.callsOf("xcodebuild").size(), 2u);
  service.stop();
}

TEST(AgentLifecycleService, ALockedDeviceWaitsForTheUnlockAndRetries) {
  Fixture f("00008110-LIFECYCLE-DEVICE-13");
  // The lock is recognised from the runner's error output. This runner prints no process id and no
  // readiness line.
  json locked = {{"stderr", {"xcodebuild: error: The destination is not ready: the device is locked"}}};
  f.tools.setScript({{"runners", {locked, kReadyRunner}}});
  AgentLifecycleService service(f.dependencies(ResolvedAgentService{"127.0.0.1", agentPortForTarget(f.udid)}));
  StateLog log;
  log.attach(service);
  service.start(Target::device(f.udid));
  // start returns while the device is still locked; the retry goes on in the background with the
  // claim kept.
  EXPECT_EQ(service.state().kind, Kind::waitingForUnlock);
  EXPECT_TRUE(service.hasAcquiredTargetClaim());
  // The retry's inner stop reports stopped and removes the observer; the outcome is in state.
  ASSERT_TRUE(log.waitFor({Kind::stopped, {}}));
  // Polls the service itself because the log hears nothing more after stopped. The second scripted
  // runner is ready, so the retry can reach running.
  for (int i = 0; i < 2000 && service.state().kind != Kind::running; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(service.state().kind, Kind::running) << service.state().message;
  service.stop();
}

TEST(AgentLifecycleService, ADeviceWithoutBonjourOrHostNameFailsWithoutConnecting) {
  Fixture f("00008110-LIFECYCLE-DEVICE-9");
  f.tools.setScript({{"runners", {kReadyRunner}}});
  AgentLifecycleService service(f.dependencies());
  service.start(Target::device(f.udid));
  // Finding no address is reported with the same text as a runner that never became ready. The
  // zero accepted connections below tell the two apart, since the agent was listening all along.
  EXPECT_EQ(service.state(), State::failed("Agent started but WebSocket connection timed out"));
  EXPECT_FALSE(service.webSocketClient().hasConnection());
  EXPECT_EQ(f.agent.acceptedConnections(), 0u);
  service.stop();
}

TEST(AgentLifecycleService, ThreeFailedHeartbeatPingsRestartTheAgent) {
  Fixture f("SIM-LIFECYCLE-20");
  f.tools.setScript({{"runners", {kReadyRunner}}});
  AgentLifecycleService service(f.dependencies());
  StateLog log;
  log.attach(service);
  service.start(Target::simulator(f.udid));
  ASSERT_EQ(service.state().kind, Kind::running) << service.state().message;
  auto firstRunner = service.testRunnerPID();
  // Atomic because the responder runs on the agent's side while the test thread reads the count.
  std::atomic<int> failedPings{0};
  // Set only after running is reached, so the first ping of the start succeeds. Later pings get a
  // prompt answer that says failure: the connection stays up, yet each one counts as failed just
  // as silence would.
  f.agent.setResponder([&](const std::string&, const std::optional<AgentCommand>& command) {
    if (command && command->action == AgentAction::ping) {
      ++failedPings;
      return testing::StandInDeviceAgent::Reply{
          {{false, encodeTextAnswer({command->id, false, std::string("busy"), std::nullopt, std::nullopt})}}};
    }
    return testing::StandInDeviceAgent::defaultReply(command);
  });
  ASSERT_TRUE(log.waitFor({Kind::restarting, {}}));
  EXPECT_GE(failedPings.load(), 3);
  // The simulator runner is killed by its process id.
  ASSERT_TRUE(firstRunner);
  // Signal 0 sends nothing and only asks whether the process exists, so the loop ends when the
  // runner is gone or after about 2.5 seconds.
  for (int i = 0; i < 500 && ::kill(*firstRunner, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_NE(::kill(*firstRunner, 0), 0);
  service.stop();
}

// The id must be a positive 32-bit number directly between the bracket and a colon. One leading
// plus is accepted, so +17 gives 17, while +-5 and 12a are refused. 4294967296 is 2^32 and refused
// rather than wrapped to 0. A chunk that is not valid UTF-8, like the one starting with byte FF,
// yields nothing even though it contains a proper id.
TEST(RunnerOutput, RecordsOnlyAWellFormedProcessId) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> pid;
  };
  for (const auto& [text, pid] : std::vector<Case>{
           {"QuarnelAgentUITests-Runner[4242:99] hello", 4242},
           {"  QuarnelAgentUITests-Runner[+17:1]\n", 17},
           {"QuarnelAgentUITests-Runner[4242 no colon", std::nullopt},
           {"QuarnelAgentUITests-Runner[:1]", std::nullopt},
           {"QuarnelAgentUITests-Runner[abc:1]", std::nullopt},
           {"QuarnelAgentUITests-Runner[4294967296:1]", std::nullopt},
           {"QuarnelAgentUITests-Runner[12a:1]", std::nullopt},
           {"QuarnelAgentUITests-Runner[+-5:1]", std::nullopt},
           {"QuarnelAgentUITests-Runner[0:1]", std::nullopt},
           {"QuarnelAgentUITests-Runner[-5:1]", std::nullopt},
           {"\xFF QuarnelAgentUITests-Runner[5:1]", std::nullopt},
       }) {
    SCOPED_TRACE(text);
    // A fresh service for each case, because the first id found is kept and would hide the result
    // of the next text.
    Fixture f("SIM-OUTPUT");
    AgentLifecycleService service(f.dependencies());
    // Feeds the scan directly without a start, so no process is involved and the id can be read as
    // soon as the call returns.
    service.watchRunnerOutput(text);
    EXPECT_EQ(service.testRunnerPID(), pid);
  }
}

TEST(RunnerOutput, ReadinessAndProcessIdInOneChunkAndTheFirstIdSticks) {
  Fixture f("SIM-OUTPUT-2");
  AgentLifecycleService service(f.dependencies());
  service.watchRunnerOutput("[CONN] Server READY\nQuarnelAgentUITests-Runner[111:1] up");
  EXPECT_TRUE(service.agentServerReady());
  EXPECT_EQ(service.testRunnerPID(), 111);
  // A later id does not replace the recorded one, so 222 is ignored and 111 stays.
  service.watchRunnerOutput("QuarnelAgentUITests-Runner[222:1] again");
  EXPECT_EQ(service.testRunnerPID(), 111);
}

// White space around the number is ignored, including Unicode kinds such as the no-break space and
// the line separator, so those contents give 88 and 9. Zero, negative numbers, words and a double
// sign read as nothing.
TEST(RunnerPIDFile, ReadsOnlyAPositiveNumber) {
  Fixture f("SIM-PIDFILE");
  AgentLifecycleService service(f.dependencies());
  for (const auto& [content, pid] : std::vector<std::pair<std::string, std::optional<std::int32_t>>>{
           {"4242", 4242}, {" 77\n", 77}, {"0", std::nullopt}, {"-5", std::nullopt}, {"pid", std::nullopt},
           {"88\u00A0\u2028", 88}, {"\u3000 9\r\n", 9}, {"+-5", std::nullopt}}) {
    SCOPED_TRACE(content);
    // Each case overwrites the same file, and one service can serve them all because the file is
    // read anew on each call.
    writeText(service.runnerPIDFileURL("DEV"), content);
    EXPECT_EQ(service.readRunnerPIDFile("DEV"), pid);
  }
  // No file was written for this device, which reads as nothing instead of raising an error.
  EXPECT_FALSE(service.readRunnerPIDFile("OTHER"));
  EXPECT_EQ(service.runnerPIDFileURL("DEV").filename(), "device_runner_DEV.pid");
  EXPECT_EQ(service.runnerPIDFileURL("DEV").parent_path().filename(), "quarnel_agent_pids");
}

}  // namespace
}  // namespace quarnel::agent_device
