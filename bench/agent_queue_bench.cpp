// A flood of agent run requests: N request files taken in one scan and carried out one after
// another, each ending blocked without a device. Reported: the envelope writes the results
// folder saw (counted by inotify, so the figure does not depend on the code measured) and the
// wall time from the scan to the last terminal envelope, for 100 and 1,000 queued requests.
#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/agent_run_request_watcher.hpp"
#include "app/projects/window_services.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/uuid.hpp"
#include "core/agent_paths.hpp"
#include "core/run_request.hpp"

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

// Runs at once and finds no test: every request ends "blocked" after passing the gate.
class EmptyScheduler final : public projects::WindowScheduling, projects::ScheduledRunExecutor, projects::RunGate {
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
    projects::ExecutionResult result;
    result.error = "No tests found for target";
    done(result);
  }
};

// Counts the files renamed into a folder (every atomic envelope write ends in one) on a
// thread of its own, so the kernel's event queue never overflows.
class WriteCounter {
 public:
  explicit WriteCounter(const fs::path& folder) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    thread_ = std::thread([this] {
      alignas(inotify_event) char buffer[64 * 1024];
      while (!stop_) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        for (;;) {
          auto got = ::read(fd_, buffer, sizeof buffer);
          if (got <= 0) break;
          for (char* at = buffer; at < buffer + got;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            if (event->len > 0 && fs::path(event->name).extension() == ".json" && event->name[0] != '.') ++count_;
            at += sizeof(inotify_event) + event->len;
          }
        }
      }
    });
  }
  ~WriteCounter() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::int64_t settled() {
    // Events lag the writes a little; wait until none arrives for a while.
    for (std::int64_t last = -1; last != count_;) {
      last = count_;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return count_;
  }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> count_{0};
  std::thread thread_;
};

std::int64_t envelopesIn(const fs::path& folder) {
  std::int64_t found = 0;
  for (const auto& entry : fs::directory_iterator(folder)) found += entry.path().extension() == ".json";
  return found;
}

void BM_QueuedRequestsToTheirEnd(benchmark::State& state) {
  const auto count = state.range(0);
  for (auto _ : state) {
    auto home = freshHome();
    fs::create_directories(home / "Projects" / "Shop");
    fs::create_directories(core::AgentPaths::agentResultsDirectory());
    for (std::int64_t i = 0; i < count; ++i) {
      core::AgentRunRequest request;
      request.requestId = base::Uuid::random().string();
      request.projectName = "Shop";
      request.write();
    }
    base::IoContextExecutor main;
    base::SystemClock clock;
    agent_bridge::IdleActivitySources sources;
    agent_bridge::AgentActivityWriter activity{sources, clock};
    agent_bridge::AgentRunFeedbackCenter feedback{main, clock, activity};
    EmptyScheduler scheduler;
    agent_bridge::DeferredTargetReadiness readiness;
    agent_bridge::ProjectResolver resolver{feedback, scheduler, readiness, [&] { return home / "Projects"; }};
    agent_bridge::AgentRunExecution runs{feedback, scheduler, resolver, clock};
    agent_bridge::UnavailableRequestPaths paths{feedback};
    agent_bridge::AgentRunRequestWatcher watcher{main, clock, feedback, activity, runs, paths};
    WriteCounter writes(core::AgentPaths::agentResultsDirectory());

    auto start = std::chrono::steady_clock::now();
    main.post([&] { watcher.scanRequests(); });
    // Until the queue has drained: the scan reads the folder on a worker, so an idle watcher
    // may not have begun; idle with an envelope for every request, it is over. The heartbeat's
    // own 20-second wake-ups are not waited for.
    const auto results = core::AgentPaths::agentResultsDirectory();
    std::function<void()> check = [&] {
      const bool idle = watcher.queue().empty() && !watcher.runningRequest() && !watcher.isDraining();
      if (idle && envelopesIn(results) == count) return main.stop();
      main.postAfter(std::chrono::milliseconds(idle ? 5 : 1), check);
    };
    main.post(check);
    main.run();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["envelope_writes"] = static_cast<double>(writes.settled());
    state.counters["writes_per_request"] = state.counters["envelope_writes"] / static_cast<double>(count);
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
}
BENCHMARK(BM_QueuedRequestsToTheirEnd)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
