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
// a fixed 4 MB mapping threshold; a trim every 250 ms with 4 MB of slack (bench/run_peak_memory.sh)
// 227 against 233, within the spread. The allocator's own count at the peak tells why: its heaps
// hold little free memory (10 of 72 MB at the peak sample, malloc_info()), the rest is in use, so
// the peak comes down only where the program holds less at once, not by tuning the allocator.
// Measured with bench/run_peak_memory.sh (release, a cold and a warm run of the example test in
// a fresh home each round, rounds interleaved with the build before each change; MB, median and
// range): 234.1 (232.2–237.4) before the window's graphical effects were made only where they
// are drawn, 218.6 (217.6–219.9) after; 212.8 (211.3–213.5) with transparent huge pages off as
// well (FreedMemoryReturn's constructor), four rounds each; both, five rounds: 234.7 (231.3–235.8)
// → 211.7 (210.9–217.9), anonymous memory 131.4 → 112.6, files 103.2 → 99.1. The effects' module
// links Qt's shader compiler, whose library alone sets up 7.2 MB of tables as it loads, and its
// blurs compiled their shaders as they were made (5.5 MB of heap), although the run's software
// renderer draws none of them: the program idle after its start 109 → 86 MB. Huge pages: the
// video encoder asks for them on its pictures, which leaves those ranges of the heap marked
// after it freed them, and every later block there faulted in 2 MB at once (8 MB of huge pages
// at the peak before).
// What the peak (the cold run's first tap) holds now, from the kernel's counters, malloc_info()
// and heaptrack: mapped files 99 MB (the program's code 15.8, Qt 29, FFmpeg with the codec
// libraries it links 17, each touched by its relocations, OpenCV 8.3, Tesseract and Leptonica
// 4.9, ICU 3.7, fonts 1.4: DejaVu only, no fallback font is mapped) and anonymous memory 101: the
// heaps' pages, the allocator's mapped blocks of the stream's frame and some screen images, the
// threads' stacks 1.1 (32 threads, each touching 20–96 kB of its 8 MB), the QML engine's own
// memory manager 1.8.
// Of the heaps' peak in use (heaptrack): the text engine 13.4, the step's screen images (540 ×
// 1200 BGRA, 2.5 MB each: decoded screenshots, the tile grid, the recogniser's copy, the masked
// region) 14.5, the picture detector's model 2.5 and its pass 2.2, the stream's newest frame 7.3,
// the window's QML 6.9, the recording's annotated frame 2.5. The preview's frame (4.4) is made
// only while a pane shows it, and a screenshot is not copied to be remembered (2.5): the heaps'
// peak 62.6 → 56.0; bench/run_peak_memory.sh 212.0 (211.9–213.9) → 208.4 (207.2–209.2) with the
// first, five rounds, 208.1 (207.3–215.0) → 203.5 (203.3–204.1) with both, four. Of the text
// engine, 9 MB are the legacy engine's, which this build of the library sets up even in LSTM-only
// mode: the universal ambiguities built into it (2.1) with the character-set entries they add
// (3.4 of lookup nodes), and the adaptive classifier's empty templates for every class of that
// grown character set (3.6). No parameter skips either (tried: the ambiguities' training mode,
// the adaptive matcher and learning off); only a library built without the legacy engine would
// leave them out. Its word lists (3.7) stay.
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

// Made once, at the program's start: it also keeps the process off transparent huge pages.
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
