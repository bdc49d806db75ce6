// How long a bus event takes from one instance to the others: this process publishes, two
// forked instances stamp the arrival on the machine's monotonic clock and answer, and the
// one-way delays give the p50 and p99 counters (target: p99 under 5 ms).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/instances/cross_process_bus.hpp"

namespace quarnel::instances {
namespace {

namespace fs = std::filesystem;

// Two forked peers and this process talk over a bus in one temporary folder. Each peer repeats
// "ready:<pid>" until a ping reaches it, and the parent sends its first ping only once two
// different pids have announced themselves. A ping carries "sequence:send time", and each answer
// carries "sequence:delay", which becomes one sample. The handlers share counters and flags with
// the waiting code under a mutex and wake it through a condition variable.
std::int64_t monotonicNanos() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A forked instance: announces itself until the first ping, then answers every ping with the
// ping's sequence number and its one-way delay.
[[noreturn]] void runPeer(const fs::path& folder) {
  auto identity = InstanceIdentity::make(::getpid());
  DistributedNotificationCenter center(folder, identity.id.string());
  CrossProcessBus bus(center, identity);
  std::mutex mutex;
  std::condition_variable pinged;
  bool sawPing = false;
  bus.subscribe(CrossProcessBusTopicGroup::project, [&](const CrossProcessBusEvent& event) {
    // The peers' own answers travel in this topic group too; only a saved-file event is a ping.
    if (event.type != CrossProcessBusEvent::Type::projectSavedFile) return;
    // Stamped first, so parsing and answering are not counted in the delay.
    std::int64_t arrived = monotonicNanos();
    // "7:5000" is ping 7 sent at 5000 ns; arriving at 9000 it is answered with "7:4000".
    auto colon = event.relativePath.find(':');
    std::int64_t sent = std::stoll(event.relativePath.substr(colon + 1));
    bus.publish(CrossProcessBusEvent::projectPresenceChanged(event.relativePath.substr(0, colon) + ":" +
                                                             std::to_string(arrived - sent)));
    // Taken only after publishing; setting the flag under the mutex keeps the wake-up from falling
    // between the loop's check and its wait.
    std::lock_guard lock(mutex);
    sawPing = true;
    pinged.notify_all();
  });
  bus.start();
  std::unique_lock lock(mutex);
  while (!sawPing) {
    // The mutex is not held while publishing, so the ping handler can take it meanwhile.
    lock.unlock();
    bus.publish(CrossProcessBusEvent::projectPresenceChanged("ready:" + std::to_string(::getpid())));
    lock.lock();
    pinged.wait_for(lock, std::chrono::milliseconds(50));
  }
  // Waiting releases the mutex for the handler, and never leaving this scope keeps the bus and the
  // captured locals alive.
  for (;;) pinged.wait(lock);  // answers on the delivery thread until killed
}

void BM_BusDeliveryAmongThreeInstances(benchmark::State& state) {
  char pattern[] = "/tmp/quarnel-bus-bench-XXXXXX";
  fs::path root = ::mkdtemp(pattern);
  fs::path folder = root / "Bus";
  fs::create_directories(folder);

  // Forked before this process starts any thread of its own.
  std::vector<pid_t> peers;
  for (int i = 0; i < 2; ++i) {
    pid_t pid = ::fork();
    // runPeer never returns, so a child neither forks again nor reaches the measuring code.
    if (pid == 0) runPeer(folder);
    peers.push_back(pid);
  }

  auto identity = InstanceIdentity::make(::getpid());
  DistributedNotificationCenter center(folder, identity.id.string());
  CrossProcessBus bus(center, identity);
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string> ready;
  std::vector<double> delaysMicros;
  std::int64_t answered = 0;
  bus.subscribe(CrossProcessBusTopicGroup::project, [&](const CrossProcessBusEvent& event) {
    auto colon = event.projectId.find(':');
    std::string head = event.projectId.substr(0, colon), tail = event.projectId.substr(colon + 1);
    std::lock_guard lock(mutex);
    if (head == "ready") {
      // A set, because a peer announces itself repeatedly: only distinct pids count towards the
      // two.
      ready.insert(tail);
    } else {
      delaysMicros.push_back(std::stod(tail) / 1000.0);
      ++answered;
    }
    changed.notify_all();
  });
  bus.start();
  {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return ready.size() == 2; })) {
      // After this the library does not enter the loop below, and control still reaches the
      // cleanup.
      state.SkipWithError("the peer instances did not come up");
    }
  }

  std::int64_t sequence = 0;
  for (auto _ : state) {
    ++sequence;
    bus.publish(CrossProcessBusEvent::projectSavedFile("bench", std::to_string(sequence) + ":" +
                                                                    std::to_string(monotonicNanos())));
    std::unique_lock lock(mutex);
    // The count is cumulative: ping 3 waits for 6 answers, so no ping leaves before the previous
    // one is fully answered.
    if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return answered >= 2 * sequence; })) {
      state.SkipWithError("an answer was lost");
      // SkipWithError does not end a range-for loop by itself.
      break;
    }
  }

  for (pid_t pid : peers) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  bus.stopOnQueue();
  std::error_code ignored;
  fs::remove_all(root, ignored);

  std::lock_guard lock(mutex);
  if (delaysMicros.empty()) return;
  std::sort(delaysMicros.begin(), delaysMicros.end());
  // Nearest sample by index: with 6000 samples p99 is element 5940, and the min keeps q near 1
  // inside the vector.
  auto at = [&](double q) { return delaysMicros[std::min(delaysMicros.size() - 1, std::size_t(q * delaysMicros.size()))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = delaysMicros.back();
  state.counters["samples"] = static_cast<double>(delaysMicros.size());
}
// The reported time is the wall time until both answers are in; the one-way delays are only in the
// counters.
BENCHMARK(BM_BusDeliveryAmongThreeInstances)->Iterations(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarnel::instances
