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

#include "base/uuid.hpp"
#include "bench/blocked_agent_runs.hpp"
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
    bench::BlockedAgentRuns bridge([&] { return home / "Projects"; });
    WriteCounter writes(core::AgentPaths::agentResultsDirectory());
    auto start = std::chrono::steady_clock::now();
    bridge.drain(count);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["envelope_writes"] = static_cast<double>(writes.settled());
    state.counters["writes_per_request"] = state.counters["envelope_writes"] / static_cast<double>(count);
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
}
BENCHMARK(BM_QueuedRequestsToTheirEnd)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
