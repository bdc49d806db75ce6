// The desktop window's start and its busiest poll:
// - BM_LaunchToFirstFrame: the quarnel program from exec to its first rendered frame, cold, on
//   a new temporary home each time (offscreen platform, loopback-only configuration).
// - BM_RequirementsRefresh: one refresh of the developer-tools checks as the gate runs it
//   every 1.5 seconds (stand-in adb and emulator files, no Xcode tools on this machine).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/ui/shell/minimum_requirements.hpp"

namespace fs = std::filesystem;

namespace {

fs::path freshHome() {
  char pattern[] = "/tmp/quarnel-ui-bench-XXXXXX";
  return fs::path(::mkdtemp(pattern));
}

void BM_LaunchToFirstFrame(benchmark::State& state) {
  const fs::path program = fs::path(QUARNEL_BINARY_DIR) / "app/ui/qt/quarnel";
  const fs::path resources = fs::path(QUARNEL_SOURCE_DIR) / "app/ui/qt/tests/resources";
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
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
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
  }
}
BENCHMARK(BM_LaunchToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RequirementsRefresh(benchmark::State& state) {
  fs::path home = freshHome();
  std::ofstream(home / "adb") << "";
  std::ofstream(home / "emulator") << "";
  ::setenv("QUARNEL_ADB_PATH", (home / "adb").c_str(), 1);
  ::setenv("QUARNEL_EMULATOR_PATH", (home / "emulator").c_str(), 1);
  auto probes = quarnel::ui::shell::RequirementProbes::system();
  // At the gate's rate the cost per second is this time divided by 1.5 s.
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::ui::shell::checkRequirements(probes));
  fs::remove_all(home);
}
BENCHMARK(BM_RequirementsRefresh)->Unit(benchmark::kMillisecond);

}  // namespace
