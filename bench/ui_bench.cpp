// The desktop window's start and its busiest poll:
// - BM_LaunchToFirstFrame/program: from exec to the first rendered frame, cold, on a new
//   temporary home each time (loopback-only configuration; on $DISPLAY when one is set, as
//   BM_IdleCpu, else offscreen), of the quarnel program (0) and of a bare Qt Quick window (1,
//   bench/bare_quick_window.cpp), the yardstick its start is measured against; the two run
//   interleaved (--benchmark_enable_random_interleaving). With QUARNEL_BENCH_EARLIER_QUARNEL
//   naming another build of the program (a copy kept from before a change), program 2 launches
//   that one in the same run, so a change's before and after are timed side by side.
// - BM_RequirementsRefresh: one refresh of the developer-tools checks as the gate runs it
//   every 1.5 seconds (stand-in adb and emulator files, no Xcode tools on this machine).
// - BM_IdleCpu/<screen>: the real program resting on one screen, its processor time over 10 s
//   of wall time as a share of one core (counter "core_percent", the mean of the runs). It
//   draws on $DISPLAY when one is set (run under `xvfb-run` for the window as a person sees
//   it, Mesa's software GL), else offscreen. Screens: the requirements gate without Android's
//   tools, the same gate with iOS switched on by hand, and the landing past both gates
//   (signed out).
// Both launching benchmarks also report the fastest, median and slowest of their runs
// (counters min_*, median_*, max_*), since one slow start on a loaded machine moves a mean.
//
// Last measured (release, 5 repetitions of 10 interleaved launches each, the machine at a load of
// 6-10 on 15 processors; medians of the repetitions' medians, the repetitions' range in brackets;
// "the build before" is the one before the last two rounds of start-up work, run as QUARNEL_BENCH_EARLIER_QUARNEL):
//   offscreen  quarnel 75 ms (73-83), bare window 22 ms (21-27): 3.4x; the build before 101 ms (98-104), 4.6x
//   Xvfb       quarnel 231 ms (222-240), bare window 120 ms (106-125): 1.9x; the build before 262 ms (259-265), 2.2x
// (The run before this one, at a load of 12-20: 88 ms against 26 offscreen, 223 against 110 on
// Xvfb, the build before 110 and 246.) Each launch is a first start on a new home. Before its
// first frame the start no longer writes any file with an fsync on the main thread: the running
// instance's record is written on a thread of its own, and a first start's settings that only
// serve the next launch (the legacy-migration mark, the platform defaults, the bundled bootstrap
// document's cache copy) are written by the launch tasks after the first frame; nor does a worker
// start `env xcrun simctl` on Linux. A later start on the same home wrote only the running record
// before its first frame, and now writes nothing there. What is left offscreen (stage medians of
// 11 launches): about 27 ms from exec to main, loading the shared libraries (Qt's, OpenCV with its
// LAPACK, BLAS and TBB, Pango and Cairo); 10 ms of the composition root and the window's models;
// 28 ms of loading the QML, the fonts' faces among them (fontconfig's set-up, the symbol font
// matched to Debian's WOFF2 copy and decompressed); and 10 ms to the first frame itself. Since
// then the symbol font is drawn from its TrueType file (fontconfig is told to leave the web
// copies out): in a run beside the build before that, at a load of 8-12, 77 ms (72-84) against
// 80 (78-81), the QML's load 24 ms against 28 over 9 launches each.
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
  std::vector<double> launches;
  for (auto _ : state) {
    fs::path home = freshHome();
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
      ::setenv("QUARNEL_ADB_PATH", "/nonexistent", 1);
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
BENCHMARK(BM_LaunchToFirstFrame)->Arg(0)->Arg(1)->Arg(2)->ArgName("program")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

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

}  // namespace
