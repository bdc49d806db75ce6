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
// 227 against 233, within the spread; a return right after the text engine has loaded (15 MB of
// copies of its language file freed as it returns) 199.7 against 200.9. The allocator's own count
// at the peak tells why: its heaps hold little free memory (10 of 72 MB at the peak sample,
// malloc_info()), the rest is in use, so the peak comes down only where the program holds less
// at once, not by tuning the allocator.
// Measured with bench/run_peak_memory.sh (release, a cold and a warm run of the example test in
// a fresh home each round, rounds interleaved with the build before each change; MB, median and
// range): the window's graphical effects made only where they are drawn and transparent huge
// pages off (FreedMemoryReturn's constructor), five rounds: 234.7 (231.3–235.8) → 211.7
// (210.9–217.9), anonymous memory 131.4 → 112.6, files 103.2 → 99.1. The effects' module
// links Qt's shader compiler, whose library alone sets up 7.2 MB of tables as it loads, and its
// blurs compiled their shaders as they were made (5.5 MB of heap), although the run's software
// renderer draws none of them: the program idle after its start 109 → 86 MB. Huge pages: the
// video encoder asks for them on its pictures, which leaves those ranges of the heap marked
// after it freed them, and every later block there faulted in 2 MB at once (8 MB of huge pages
// at the peak before).
// The program's release link keeps only reached code, folds identical functions and lays out
// first the functions and QML documents the example's run uses (CMakeLists.txt): its own binary
// at the peak 15.7 → 6.9 MB, the peak 198.3 (195.6–201.4) → 192.4 (191.1–194.7), four rounds.
// What the peak (the cold run's first tap) holds now, from /proc's smaps and the blocks of 1 MB
// or more alive at that sample (175.2 MB, 170.9–176.0, four rounds; 196.8 before FFmpeg left and
// the link's layout): mapped files 76.7 (Qt 25, OpenCV 8.3, the program 6.9, libcrypto 3.3; no
// FFmpeg: the recorder maps libx264 alone, 1.1, and writes its MP4 itself; the stream decoder's
// OpenH264 maps 0.8 and holds 3.7, mostly a zero-filled 3 MB input buffer; Tesseract and
// Leptonica with theirs 11; OpenCV's network module 4.5), each used by the run and touched where
// its relocations are and its code runs; anonymous memory 93: the video encoder 14.3 alone at
// 540 × 1200 (bench/capture_bench's anon_MB, 36 at 1080 × 2340: x264's reference and
// reconstructed pictures, its two input copies with their half-resolution planes for the rate
// control, one 0.97 MB input picture of ours; on one thread with whole-pixel motion it keeps no
// half-pixel planes: 21.4 → 14.3, the peak 176.3 (174.6–180.7) → 172.7 (168.9–173.6), five
// rounds), the stream's newest frame 7.3 (the stand-in's 64 × 48 pattern at the working
// 1200 × 1600), the step's screen images (540 × 1200 BGRA, 2.5 MB each: two decoded screenshots,
// the copy painted with the recognised lines, in the decoder's kept buffer and made
// only once the recogniser has read the screen, the safe area's copy, its margins cleared without
// a mask, the tile grid 2.8; those two changes left the peak as it was, 177.1 (174.5–179.0) →
// 178.1 (174.8–179.4), seven rounds: the peak is the text engine's first load, and the buffers
// the copies go into are kept from the steps before it), the text engine 13.4
// with its word list 3.5, the window's QML 6.9 and its engine's memory manager 1.8, the picture
// detector 4.7, the recording's annotated frame 2.5, the threads' stacks 1.1. Of the text engine,
// 9 MB are the legacy engine's, which this build of the library sets up even in LSTM-only mode
// and with an LSTM-only language file (Debian's is one): the universal ambiguities built into it
// (2.1) with the character-set entries they add (3.4 of lookup nodes), and the adaptive
// classifier's empty templates for every class of that grown set (3.6). No parameter skips either
// (tried: the ambiguities' training mode, the adaptive matcher and learning off).
// bench/run_peak_memory.sh (MB, median and range, rounds interleaved with the build before): a
// PNG screen decoded straight into BGRA, not through a kept 1.85 MB buffer of the file's layout,
// 202.5 (198.7–204.4) → 200.9 (196.9–203.9), ten rounds; a step's frame written as JPEG from its
// BGRA pixels, not from a BGR copy, within the spread (anonymous memory 99.0 → 97.8, four).
// With the text engine loaded while the device boots, the run's peak is no longer that load but
// what a step holds beside the stream, the recorder and the window, and the heaps' count tells
// there: one heap for all threads (M_ARENA_MAX, FreedMemoryReturn's constructor) 172.2
// (168.6–176.2) → 164.3 (164.2–164.5), anonymous memory 93.6 → 87.5, four rounds; the free
// memory in the heaps at the peak sample 12.2 MB over twelve heaps → 4.5 in one (malloc_info()),
// so giving it back sooner (a slack of 4 MB, not 16) left the peak where it was (164.3, three).
// The steps' times did not change (bench/agent_run_stages.sh, five interleaved rounds).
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
