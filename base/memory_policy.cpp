#include "base/memory_policy.hpp"

#include <malloc.h>
#include <sys/prctl.h>

#include <mutex>
#include <vector>

namespace quarnel::base {
namespace {

struct Keepers {
  std::mutex mutex;
  std::vector<IdleMemory::Drop> drops;
};

Keepers& keepers() {
  static Keepers all;
  return all;
}

}  // namespace

void IdleMemory::keep(Drop drop) {
  std::lock_guard lock(keepers().mutex);
  keepers().drops.push_back(std::move(drop));
}

void IdleMemory::dropIdle(Clock::time_point now) {
  std::lock_guard lock(keepers().mutex);
  for (const auto& drop : keepers().drops) drop(now);
}

FreedMemoryReturn::FreedMemoryReturn(Duration interval, std::size_t slack) : slack_(slack) {
  // No transparent huge pages in this process: a library that asks for them on its blocks (the
  // video encoder does on its pictures) leaves that range of the heap marked after freeing them,
  // and every later block there faults in 2 MB at once, resident however little of it is used.
  // Best effort: a kernel without the setting keeps its own default.
  ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  // One heap for every thread. With a heap per thread, each keeps the free blocks of the largest
  // working set its thread had (the stream's renderer its frames, the engine worker a step's
  // screens) beside what the others hold, and the run's peak is their sum. The threads that
  // allocate much take turns (the engine worker reads one screen at a time; the renderer makes a
  // frame when the device sends one), so they seldom wait on the heap's lock. Set before the
  // program's threads start: a thread takes a heap at its first block.
  ::mallopt(M_ARENA_MAX, 1);
  // Every block of 64 kB or more is a mapping of its own, given back to the system as it is
  // freed. The heap otherwise raises that bound to the largest block freed so far (a screen's
  // pixels, several megabytes), and from then on keeps such blocks among its small ones, where a
  // freed one stays resident until a neighbour is freed too. The example's run peaked 1.7 MB
  // lower (bench/run_peak_memory.sh) and its steps took no longer (bench/agent_run_stages.sh).
  ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  timer_.start(interval, [this] { tick(); });
}

bool FreedMemoryReturn::tick() {
  IdleMemory::dropIdle(IdleMemory::Clock::now());
  // Counting the free blocks is cheap beside giving pages back, which walks every heap.
  if (::mallinfo2().fordblks <= slack_) return false;
  ::malloc_trim(0);
  return true;
}

}  // namespace quarnel::base
