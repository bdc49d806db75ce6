// Agent request pick-up: from a request file's rename into the run-request folder to its
// "received" envelope, woken by inotify against a scan every 0.5 s; and the start-up recovery
// over 10,000 envelopes left live.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/credit_meter.hpp"
#include "app/agent_bridge/agent_run_request_watcher.hpp"
#include "app/projects/window_services.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/uuid.hpp"
#include "core/agent_paths.hpp"
#include "core/result_envelope.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

fs::path freshHome() {
  auto root = fs::temp_directory_path() / ("quarnel-bench-" + base::Uuid::random().string());
  fs::create_directories(root / "data");
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  return root;
}

// Never reached: every request names a project that does not exist and ends blocked.
class NoScheduler final : public projects::WindowScheduling, projects::ScheduledRunExecutor, projects::RunGate {
 public:
  projects::ScheduledRunExecutor& executor() override { return *this; }
  projects::RunGate& executionGate() override { return *this; }
  void setProject(const std::optional<fs::path>& folder) override { currentProjectPath = folder; }
  void runEventNow(const projects::ScheduleEvent&, std::function<void()> done) override {
    if (done) done();
  }
  void acquire(std::function<void()> granted) override { granted(); }
  void release() override {}
  void execute(projects::ExecutionRequest, std::function<void(projects::ExecutionResult)> done) override {
    done(projects::ExecutionResult{});
  }
};

struct Bridge {
  base::IoContextExecutor main;
  base::SystemClock clock;
  agent_bridge::IdleActivitySources sources;
  agent_bridge::AgentActivityWriter activity{sources, clock, main};
  agent_bridge::CreditReading credits{[]() -> std::optional<double> { return 0.0; }};
  agent_bridge::AgentRunFeedbackCenter feedback{main, clock, activity, credits};
  NoScheduler scheduler;
  agent_bridge::DeferredTargetReadiness readiness;
  fs::path projectsRoot = fs::temp_directory_path() / "quarnel-bench-no-projects";
  agent_bridge::ProjectResolver resolver{feedback, scheduler, readiness, [this] { return projectsRoot; }};
  agent_bridge::AgentRunExecution runs{feedback, scheduler, resolver, clock, agent_bridge::UserStorageWait{main, {}}};
  agent_bridge::UnavailableRequestPaths paths{feedback};
  agent_bridge::AgentRunRequestWatcher watcher{main, clock, feedback, activity, runs, paths};
  std::thread loop;
  std::atomic<bool> polling{false};

  void startLoop() { loop = std::thread([this] { main.run(); }); }
  void poll() {
    main.postAfter(std::chrono::milliseconds(500), [this] {
      if (!polling) return;
      watcher.scanRequests();
      poll();
    });
  }
  ~Bridge() {
    polling = false;
    main.post([this] { watcher.removeWatcher(); });
    main.stop();
    if (loop.joinable()) loop.join();
  }
};

void measurePickup(benchmark::State& state, bool inotify) {
  auto home = freshHome();
  Bridge bridge;
  bridge.startLoop();
  if (inotify) {
    bridge.main.post([&] { bridge.watcher.installWatcher(); });
  } else {
    bridge.polling = true;
    bridge.poll();
  }
  auto folder = core::AgentPaths::agentRunRequestsDirectory();
  fs::create_directories(folder);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (auto _ : state) {
    core::AgentRunRequest request;
    request.requestId = base::Uuid::random().string();
    request.projectName = "Missing";
    auto staged = home / "staged.json";
    base::writeFileAtomically(staged, request.toJson().dump());
    auto envelope = core::AgentRunResult::fileURL(request.requestId);
    auto start = std::chrono::steady_clock::now();
    fs::rename(staged, folder / (request.requestId + ".runrequest.json"));
    while (!fs::exists(envelope)) std::this_thread::sleep_for(std::chrono::microseconds(50));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

void BM_PickupInotify(benchmark::State& state) { measurePickup(state, true); }
void BM_PickupHalfSecondPoll(benchmark::State& state) { measurePickup(state, false); }
BENCHMARK(BM_PickupInotify)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PickupHalfSecondPoll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RecoveryOf10000LiveEnvelopes(benchmark::State& state) {
  auto home = freshHome();
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 10'000; ++i) {
      core::AgentRunResult::Fields fields;
      fields.requestId = base::Uuid::random().string();
      fields.source = "run_test";
      fields.status = core::AgentRunStatus::running;
      fields.updatedAt = std::chrono::system_clock::now();
      fields.projectName = "Shop";
      core::AgentRunResult(fields).write();
    }
    state.ResumeTiming();
    auto outcome = agent_bridge::recoverInterruptedResults(std::chrono::system_clock::now(), true);
    benchmark::DoNotOptimize(outcome);
    state.PauseTiming();
    fs::remove_all(core::AgentPaths::agentResultsDirectory());
    state.ResumeTiming();
  }
  std::error_code ignored;
  fs::remove_all(home, ignored);
}
BENCHMARK(BM_RecoveryOf10000LiveEnvelopes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
