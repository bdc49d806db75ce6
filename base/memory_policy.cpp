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
