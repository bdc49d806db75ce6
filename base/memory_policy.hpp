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
// Measured with bench/run_peak_memory.sh (release, a cold and a warm run of the example test in
// a fresh home each round, six interleaved pairs): the peak 240.5 MB (235.1–252.7) before the
// engine read the stream's newest frame in place, 232.9 (231.0–239.1) after; a trim every
// 250 ms with 4 MB of slack took it to 227 (227–232) only, within the spread, and stays off.
// What the peak (the cold run's first step) holds, from the kernel's counters and heaptrack:
// mapped files 102 MB, of which 69 before the run (the program's code 15, Qt 24, crypto, ICU)
// and 33 that the run's libraries add (OpenCV 8.5, FFmpeg and its codecs 9, Tesseract and
// Leptonica 5, protobuf 1.8, the program's own run code); anonymous memory 127 MB, of which 39
// before the run. Of the heaps' 92 MB in use: the screen images 26 (540 × 1200 BGRA, 2.6 MB
// each: the step's screenshot, the decoder's kept buffers and remembered screens, the annotated
// copy, the recogniser's scratch, the tile grid and its canvas, the picture detector's input
// 4), the device preview's images up to 20, the stream's frames 7.7 each (the newest and the
// preview's), the text engine's model 13 (its word lists 3.7, character set 3.4, ambiguities
// 2.1 and the classifier's templates 3.3, loaded even in its LSTM-only mode), Qt's shader
// compiler 5.5, the window's QML 4.4, FFmpeg 3. The other 35 MB are the heaps' free memory
// between two trims and the threads' stacks.
// Measured again (release, nine and eight interleaved rounds of bench/run_peak_memory.sh, two
// sessions) after the device preview stopped copying what it shows: its frame is read as opaque
// RGB32, which the software renderer's pixmap shares instead of converting a copy of every frame
// drawn, and a frame shown at its own size is the stream's buffer itself. The peak 238.0 MB
// (230.0–241.8) before, 235.3 (234.8–237.8) after, within the spread: heaptrack finds the heaps'
// peak (68.7 MB in use, the cold run's first tap) the same in both, since the preview holds one
// scaled frame there (4.6 MB: the stream's 7.7 MB frames fitted to twice the shown size) and no
// copy of it by the renderer is among the peak's blocks. At that peak the heaps hold the step's screen
// images 10.4 (four of 2.6: the decoded screenshot, the remembered copy beside its PNG, the
// recogniser's copy, the masked region), the stream's newest frame 7.7, the text engine's model
// 11.9, Qt's shader compiler 5.5 and the preview's frame 4.6. The shader compiler runs although
// the run draws with the software renderer: the window's graphical effects bake their shaders
// as they are made, whether or not they are ever drawn. Of the resident peak, mapped files are
// 99 MB and anonymous memory 129, of which the heaps use 69; the other 60 are the heaps' free
// pages between trims, the threads' stacks and what is mapped outside malloc (the QML engine's
// own memory manager among it).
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
