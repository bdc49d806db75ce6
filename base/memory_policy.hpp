// Gives the memory that a program's heaps keep after it was freed back to the system. Screens and
// their working images are megabytes each, made and dropped on many threads; the allocator keeps
// what a thread freed in that thread's heap for its next blocks, so each heap holds its highest
// use for the rest of the process unless told to give it back.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "base/repeating_timer.hpp"

namespace quarnel::base {

// Every `interval`, while more than `slack` of the heaps is free, their free pages go back to
// the system. Between two ticks a thread that makes and drops the same large blocks again and
// again reuses them without paying for fresh pages (the tile grid of one step).
//
// Measured with bench/warm_run_screencaps.sh (release, three warm runs of the example test):
// the program's peak 308 → 289 MB, its resident memory after the runs 279 → 194 MB. Mapping
// every block of 1 MB or more apart instead (M_MMAP_THRESHOLD) gave 284 and 191 MB but paid for
// fresh pages on every screen (7 × the page faults; bench/vision_bench's tile grid 123 → 196
// ms); capping the number of heaps as well (M_ARENA_MAX 2) took the peak only to 281 MB and
// would make the recognising threads wait for each other's heaps.
// Measured again with the program's threads folded onto shared queues (release, a cold and two
// warm runs of the example test, three runs each): the peak 245 MB (241–251) as it stands, 240
// with one heap or two (glibc.malloc.arena_max), 242 with a fixed 1 MB trim threshold, 252 with
// a fixed 4 MB mapping threshold, the warm runs' wall time the same throughout. The allocator's
// own count at the peak (the engine's first step of the cold run) tells why: its heaps held 119
// MB and mapped blocks 16 MB, of which only 18 MB was free; the rest is in use, so the peak
// comes down only where the step holds less at once, not by tuning the allocator.
// Memory a library keeps for its next use (working images of a screen's size, kept so that the
// next screen does not fault their pages in again), given back once the program sits idle: each
// keeper registers how to drop what it has not used for a while, and FreedMemoryReturn's tick
// asks them all before it gives the heaps' free memory back.
class IdleMemory {
 public:
  using Clock = std::chrono::steady_clock;
  // Drops what the keeper has not used since before `now` less its own idle time.
  using Drop = std::function<void(Clock::time_point now)>;

  // For the rest of the process: a keeper is a static of its library.
  static void keep(Drop drop);
  static void dropIdle(Clock::time_point now);
};

class FreedMemoryReturn {
 public:
  using Duration = RepeatingTimer::Duration;
  static constexpr std::size_t kDefaultSlack = std::size_t{16} << 20;

  explicit FreedMemoryReturn(Duration interval = std::chrono::seconds(1), std::size_t slack = kDefaultSlack);
  FreedMemoryReturn(const FreedMemoryReturn&) = delete;
  FreedMemoryReturn& operator=(const FreedMemoryReturn&) = delete;

  // One check, after the idle keepers dropped what they hold (IdleMemory); true when it gave
  // memory back.
  bool tick();

 private:
  std::size_t slack_;
  RepeatingTimer timer_;
};

}  // namespace quarnel::base
