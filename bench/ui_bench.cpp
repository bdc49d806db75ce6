// The desktop window's start and its busiest poll:
// - BM_LaunchToFirstFrame/program/screen: from exec to the first rendered frame, cold, on a new
//   temporary home each time (loopback-only configuration; on $DISPLAY when one is set, as
//   BM_IdleCpu, else offscreen), of the quarnel program (0) and of a bare Qt Quick window (1,
//   bench/bare_quick_window.cpp), the yardstick its start is measured against; the runs are
//   interleaved (--benchmark_enable_random_interleaving). With QUARNEL_BENCH_EARLIER_QUARNEL
//   naming another build of the program (a copy kept from before a change), program 2 launches
//   that one in the same run, so a change's before and after are timed side by side. Screen 0
//   is a first start (no developer tools: the requirements gate), screen 1 a later one (the tools
//   found and the local network granted before: the landing, signed out the sign-in).
// - BM_RequirementsRefresh: one refresh of the developer-tools checks as the gate runs it
//   every 1.5 seconds (stand-in adb and emulator files, no Xcode tools on this machine).
// - BM_IdleCpu/<screen>: the real program resting on one screen, its processor time over 10 s
//   of wall time as a share of one core (counter "core_percent", the mean of the runs). It
//   draws on $DISPLAY when one is set (run under `xvfb-run` for the window as a person sees
//   it, Mesa's software GL), else offscreen. Screens: the requirements gate without Android's
//   tools, the same gate with iOS switched on by hand, and the landing past both gates
//   (signed out).
// - BM_IdleFrames/<screen>: the frames the resting program draws (none, glass and all). Last
//   measured (dev build, offscreen and under xvfb-run): frames=0 at the gate and at the landing,
//   after 3-4 and 22-23 frames of the start.
// Both launching benchmarks also report the fastest, median and slowest of their runs
// (counters min_*, median_*, max_*), since one slow start on a loaded machine moves a mean.
//
// Last measured (release, 5 repetitions of 10 interleaved launches each, 15 processors shared with
// other builds and benchmarks; medians of the repetitions' medians, the repetitions' range in
// brackets; "the build before" is the one before the last round of start-up work, run as
// QUARNEL_BENCH_EARLIER_QUARNEL). Every launch, the bare window's too, took about half as long
// again as at the round before, on the same machine: the ratios are what compare. Four runs
// offscreen, at a load of 3-4, 2-3, 4-5 and 4-9:
//   offscreen, gate     quarnel 96 ms (79-101), bare window 42 ms (36-49): 2.3x; the build before 95 ms (78-100), 2.3x
//                       quarnel 95 ms (87-100), bare window 44 ms (39-46): 2.2x; the build before 96 ms (80-109), 2.2x
//                       quarnel 103 ms (98-106), bare window 46 ms (40-50): 2.2x; the build before 101 ms (98-102), 2.2x
//                       quarnel 102 ms (98-105), bare window 48 ms (46-50): 2.1x; the build before 108 ms (102-114), 2.2x
//   offscreen, landing  quarnel 99 ms (87-101): 2.4x; the build before 109 ms (97-122), 2.6x
//                       quarnel 101 ms (88-101): 2.3x; the build before 104 ms (94-113), 2.4x
//                       quarnel 101 ms (99-107): 2.2x; the build before 129 ms (116-132), 2.8x
//                       quarnel 109 ms (91-115): 2.3x; the build before 121 ms (119-134), 2.5x
//   Xvfb, gate          quarnel 334 and 360 ms, bare window 193 and 199 ms: 1.7x and 1.8x; the build before 1.7x and 1.8x
//   Xvfb, landing       quarnel 351 and 330 ms: 1.8x and 1.7x; the build before 1.9x and 1.6x
// Stage medians of 21 launches offscreen, interleaved one by one with the build before, in
// milliseconds since main (before main: the loading of the program's libraries, about 20 ms
// against the bare window's 14 when last timed apart): at the gate the QML engine is made at 13
// (12 before), its QML loaded by 53 (53) and the first frame swapped at 64 (65); at the landing
// 13 (13), 58 (66) and 67 (77). The landing's first frame no longer waits for the
// sign-in's three hidden reset steps (each a file of its own, made the first time it is shown:
// with their text sizes and types about 4 ms), the busy spinners and the project loading card,
// the editor and preview row, the overlay host's ten hidden overlay loaders, nor for the window
// services that showing the project screen starts (the templates' load, the schedule monitor,
// the file watcher's and agent importer's leader elections and first scans: about 4 ms of files
// and log lines), which wait for the first frame with the launch tasks. Counted with callgrind,
// the landing's main thread now runs 98 million instructions before its first frame, the gate's
// 116 million and the landing's before 118 million. Tried and left out: the toolbar's action
// icons named by file (a signed-out landing then reads neither their type nor the glass
// circle's), which did not move the first frame in interleaved launches.
// Before main the program loads some 75 shared libraries: Pango and Cairo (the pictures of a run) and
// OpenSSL's libcrypto (hashing and signing) are opened at their first call and libsecret (the keyring) in a module of its own once a session bus
// is there to ask; the dynamic loader's relocations against them are most of the time before main.
// fontconfig's configuration, Qt's font database and the symbol font's file are read on a thread
// while the application and the composition root are made, and a symbol reads its one glyph (the
// whole table, read from QML, was turned into a script object on every read). What is left after
// main: the composition root, the QML's bindings that run in the interpreter, a font engine per
// text size (each set up through fontconfig's substitutions and match) and the software
// renderer's first frame with its glyphs. Tried and left out, as neither moved the first frame in
// interleaved launches: opening the QML engine's WorkerScript plugin on a thread while the
// composition root is made, and starting OpenCV's thread pool off the main thread or after the
// first frame (a thread at the start seems to compete with the main thread's own loading, and the
// pool's set-up moved to later work). On Xvfb most of the start is the window's GL set-up and the
// glass panels' shadow effect, which loads the effects' module before the first frame.
// Every first screen draws without Qt Quick Controls (the gate's spinners are the Fusion style's own
// painted indicator item): the gates, the landing and the sign-in; the
// menu bar, the popovers, the sign-up and the overlays that show themselves are made with them
// after the first frame, or as they are first shown.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/minimum_requirements.hpp"

namespace fs = std::filesystem;

namespace {

fs::path freshHome() {
  char pattern[] = "/tmp/quarnel-ui-bench-XXXXXX";
  return fs::path(::mkdtemp(pattern));
}

// Counters <name>_min, <name>_median and <name>_max over one value per run.
void summarise(benchmark::State& state, const std::string& name, std::vector<double> values) {
  if (values.empty()) return;
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  state.counters[name + "_min"] = values.front();
  state.counters[name + "_median"] = median;
  state.counters[name + "_max"] = values.back();
}

void BM_LaunchToFirstFrame(benchmark::State& state) {
  fs::path program = fs::path(QUARNEL_BINARY_DIR) / (state.range(0) == 0 ? "app/ui/qt/quarnel" : "bench/bare_quick_window");
  if (state.range(0) == 2) {
    const char* earlier = std::getenv("QUARNEL_BENCH_EARLIER_QUARNEL");
    if (!earlier || !*earlier) {
      state.SkipWithError("QUARNEL_BENCH_EARLIER_QUARNEL names no earlier build");
      return;
    }
    program = earlier;
  }
  const fs::path resources = fs::path(QUARNEL_SOURCE_DIR) / "app/ui/qt/tests/resources";
  const bool landing = state.range(1) == 1;
  std::vector<double> launches;
  for (auto _ : state) {
    fs::path home = freshHome();
    if (landing) {
      // A later start: the developer tools found and the local network granted at the last
      // one, so the first screen is the landing (signed out: the sign-in). The last start that
      // found every tool wrote so, and this one passes the gate at once; without that record
      // the gate is made first and its first frame thrown away for the landing's.
      fs::create_directories(home / "config/Quarnel");
      fs::create_directories(home / "tools");
      std::ofstream(home / "config/Quarnel/defaults.json")
          << R"({"Quarnel.PermissionsManager.LastLocalNetworkGranted": true, )"
             R"("Quarnel.MinimumRequirementsManager.LastAllSatisfied": true})";
      std::ofstream(home / "tools/adb") << "";
      std::ofstream(home / "tools/emulator") << "";
    }
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) state.SkipWithError("pipe");
    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
      ::dup2(pipeEnds[1], 2);
      ::close(pipeEnds[0]);
      ::setenv("HOME", (home / "home").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
      ::setenv("QUARNEL_RESOURCES_DIR", resources.c_str(), 1);
      ::setenv("QUARNEL_ADB_PATH", landing ? (home / "tools/adb").c_str() : "/nonexistent", 1);
      if (landing) ::setenv("QUARNEL_EMULATOR_PATH", (home / "tools/emulator").c_str(), 1);
      if (!std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("QUARNEL_LAUNCH_TRACE", "1", 1);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string seen;
    char buffer[4096];
    ssize_t got;
    while (seen.find("[Launch] first frame") == std::string::npos && (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
      seen.append(buffer, static_cast<std::size_t>(got));
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    ::kill(child, SIGTERM);
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    fs::remove_all(home);
    if (seen.find("[Launch] first frame") == std::string::npos) state.SkipWithError("no first frame");
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    launches.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
  }
  summarise(state, "ms", launches);
}
// The bare window has one screen, timed once.
BENCHMARK(BM_LaunchToFirstFrame)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({2, 1})
    ->ArgNames({"program", "screen"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_RequirementsRefresh(benchmark::State& state) {
  fs::path home = freshHome();
  std::ofstream(home / "adb") << "";
  std::ofstream(home / "emulator") << "";
  ::setenv("QUARNEL_ADB_PATH", (home / "adb").c_str(), 1);
  ::setenv("QUARNEL_EMULATOR_PATH", (home / "emulator").c_str(), 1);
  auto probes = quarnel::shell::RequirementProbes::system();
  // At the gate's rate the cost per second is this time divided by 1.5 s.
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::shell::checkRequirements(probes));
  fs::remove_all(home);
}
BENCHMARK(BM_RequirementsRefresh)->Unit(benchmark::kMillisecond);

// User plus system time of a process, in seconds, from /proc/<pid>/stat.
double processorSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoll(field);
    if (index == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void BM_IdleCpu(benchmark::State& state) {
  const int screen = static_cast<int>(state.range(0));
  const fs::path program = fs::path(QUARNEL_BINARY_DIR) / "app/ui/qt/quarnel";
  const fs::path resources = fs::path(QUARNEL_SOURCE_DIR) / "app/ui/qt/tests/resources";
  std::vector<double> shares;
  for (auto _ : state) {
    fs::path home = freshHome();
    fs::create_directories(home / "config/Quarnel");
    fs::create_directories(home / "tools");
    // 0: no Android tools, Android only; 1: the same with iOS on; 2: tools found (landing).
    std::ofstream(home / "config/Quarnel/defaults.json")
        << (screen == 1 ? R"({"Quarnel.MinimumRequirementsManager.IOSEnabled": true})"
                        : R"({"Quarnel.MinimumRequirementsManager.IOSEnabled": false})");
    std::ofstream(home / "tools/adb") << "";
    std::ofstream(home / "tools/emulator") << "";
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) state.SkipWithError("pipe");
    pid_t child = ::fork();
    if (child == 0) {
      ::dup2(pipeEnds[1], 2);
      ::close(pipeEnds[0]);
      ::setenv("HOME", (home / "home").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
      ::setenv("QUARNEL_RESOURCES_DIR", resources.c_str(), 1);
      ::setenv("QUARNEL_ADB_PATH", screen == 2 ? (home / "tools/adb").c_str() : "/nonexistent", 1);
      ::setenv("QUARNEL_EMULATOR_PATH", screen == 2 ? (home / "tools/emulator").c_str() : "/nonexistent", 1);
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
      if (!std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("QUARNEL_LAUNCH_TRACE", "1", 1);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string seen;
    char buffer[4096];
    ssize_t got;
    while (seen.find("[Launch] first frame") == std::string::npos && (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
      seen.append(buffer, static_cast<std::size_t>(got));
    }
    // The program keeps logging while it rests: a full pipe would stop it in a write and
    // make it look idle, so the log is drained until the program ends.
    std::atomic<bool> ended{false};
    std::thread drain([fd = pipeEnds[0], &ended] {
      // Polled, so that a child of the program that still holds the pipe cannot keep it open.
      char rest[4096];
      pollfd readable{fd, POLLIN, 0};
      while (!ended) {
        if (::poll(&readable, 1, 100) > 0 && ::read(fd, rest, sizeof rest) <= 0) break;
      }
    });
    // Let the first refreshes and the start-up work settle, then measure the rest.
    ::sleep(3);
    double before = processorSeconds(child);
    auto start = std::chrono::steady_clock::now();
    ::sleep(10);
    double used = processorSeconds(child) - before;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    ended = true;
    drain.join();
    ::close(pipeEnds[0]);
    fs::remove_all(home);
    if (seen.find("[Launch] first frame") == std::string::npos) state.SkipWithError("no first frame");
    shares.push_back(100.0 * used / wall);
    state.SetIterationTime(wall);
  }
  double sum = 0;
  for (double share : shares) sum += share;
  state.counters["core_percent"] = shares.empty() ? 0 : sum / static_cast<double>(shares.size());
  summarise(state, "core_percent", shares);
}
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

// BM_IdleFrames/<screen>: the frames the real program draws while it rests, counted from Qt's
// renderer log ("time in renderer: ...", one line a frame whichever render loop draws it, the
// software one offscreen or the threaded one on a display) over 5 s after 3 s of settling
// (counter "frames", the most of the runs). A window at rest draws none: its glass blurs its
// backdrop again only when what lies beneath changes. Screens as BM_IdleCpu's 0 and 2: the
// requirements gate, and the landing past both gates (signed out).
void BM_IdleFrames(benchmark::State& state) {
  const bool landing = state.range(0) == 2;
  const fs::path program = fs::path(QUARNEL_BINARY_DIR) / "app/ui/qt/quarnel";
  const fs::path resources = fs::path(QUARNEL_SOURCE_DIR) / "app/ui/qt/tests/resources";
  double most = 0, drawnFirst = 0;
  for (auto _ : state) {
    fs::path home = freshHome();
    fs::create_directories(home / "config/Quarnel");
    fs::create_directories(home / "tools");
    std::ofstream(home / "config/Quarnel/defaults.json") << R"({"Quarnel.PermissionsManager.LastLocalNetworkGranted": true})";
    std::ofstream(home / "tools/adb") << "";
    std::ofstream(home / "tools/emulator") << "";
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) state.SkipWithError("pipe");
    pid_t child = ::fork();
    if (child == 0) {
      ::dup2(pipeEnds[1], 2);
      ::close(pipeEnds[0]);
      ::setenv("HOME", (home / "home").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
      ::setenv("QUARNEL_RESOURCES_DIR", resources.c_str(), 1);
      ::setenv("QUARNEL_ADB_PATH", landing ? (home / "tools/adb").c_str() : "/nonexistent", 1);
      ::setenv("QUARNEL_EMULATOR_PATH", landing ? (home / "tools/emulator").c_str() : "/nonexistent", 1);
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
      if (!std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("QT_LOGGING_RULES", "qt.scenegraph.time.renderer=true", 1);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // The log is read all along (a full pipe would stop the program in a write); frames are
    // counted only in the measured window.
    std::atomic<bool> ended{false}, counting{false};
    std::atomic<long> frames{0}, settling{0};
    std::thread reader([fd = pipeEnds[0], &ended, &counting, &frames, &settling] {
      std::string line;
      char buffer[4096];
      pollfd readable{fd, POLLIN, 0};
      while (!ended) {
        if (::poll(&readable, 1, 100) <= 0) continue;
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
          if (buffer[i] != '\n') {
            line.push_back(buffer[i]);
            continue;
          }
          if (line.find("time in renderer") != std::string::npos) ++(counting ? frames : settling);
          line.clear();
        }
      }
    });
    ::sleep(3);
    counting = true;
    auto start = std::chrono::steady_clock::now();
    ::sleep(5);
    counting = false;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    ended = true;
    reader.join();
    ::close(pipeEnds[0]);
    fs::remove_all(home);
    most = std::max(most, static_cast<double>(frames.load()));
    drawnFirst = std::max(drawnFirst, static_cast<double>(settling.load()));
    state.SetIterationTime(wall);
  }
  state.counters["frames"] = most;
  // The frames of the start, before the rest: the log is read (none would say nothing).
  state.counters["start_frames"] = drawnFirst;
}
BENCHMARK(BM_IdleFrames)->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
