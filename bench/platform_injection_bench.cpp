// One injected tap, from the injector call until the stand-in device has logged it, against
// a bare `adb shell input tap` run of the same stand-in in the same process. The difference is
// the injector's own cost: building the command, the /usr/bin/env hop and draining the pipes.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/platform/process_runner.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/injection/adb_event_injector.hpp"
#include "app/platform/platform_command_router.hpp"
#include "testing/android/standin_device.hpp"

extern char** environ;

namespace quarnel::injection {
namespace {

// Stateless: one runner serves every test here.
const platform::ProcessRunner runner;
const platform::DelayConfiguration delays;

namespace fs = std::filesystem;

// A stand-in device of its own in a temporary folder, with adb first on PATH.
struct StandInDevice {
  fs::path state = fs::temp_directory_path() / ("quarnel-bench-android-" + std::to_string(::getpid()));
  std::string serial;
  StandInDevice() {
    fs::remove_all(state);
    setenv("QUARNEL_ANDROID_STANDIN_DIR", state.c_str(), 1);
    setenv("QUARNEL_ADB_PATH", QUARNEL_BENCH_STANDIN_BIN "/adb", 1);
    std::string path = QUARNEL_BENCH_STANDIN_BIN ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    testing::android::StateLock lock;
    serial = testing::android::registerDevice("Bench_AVD", ::getpid());
  }
  ~StandInDevice() { fs::remove_all(state); }
};

StandInDevice& device() {
  static StandInDevice device;
  return device;
}

void BM_InjectedTap(benchmark::State& state) {
  auto& standIn = device();
  base::ManualClock clock;
  platform::PlatformCommandRouter router{runner, delays, clock};
  ADBEventInjector injector{runner, delays, clock, router};
  injector.setBoundSerial(standIn.serial);
  if (!injector.bind()) throw std::runtime_error("the stand-in device did not bind");
  for (auto _ : state) injector.tap({0.5, 0.5, 0, 0});
}
BENCHMARK(BM_InjectedTap)->Unit(benchmark::kMillisecond)->Iterations(150)->Repetitions(3);

// A bare tap, run as a person would type it; `throughEnv` adds the /usr/bin/env hop every
// child of the application takes, to tell that fixed cost from the injector's own.
void bareTap(benchmark::State& state, bool throughEnv) {
  auto& standIn = device();
  std::vector<std::string> args{"adb", "-s", standIn.serial, "shell", "input", "tap", "540", "1200"};
  if (throughEnv) args.insert(args.begin(), "env");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) throw std::runtime_error("no adb");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the bare tap failed");
  }
  posix_spawn_file_actions_destroy(&actions);
}

void BM_BareAdbTap(benchmark::State& state) { bareTap(state, false); }
BENCHMARK(BM_BareAdbTap)->Unit(benchmark::kMillisecond)->Iterations(150)->Repetitions(3);

void BM_BareAdbTapThroughEnv(benchmark::State& state) { bareTap(state, true); }
BENCHMARK(BM_BareAdbTapThroughEnv)->Unit(benchmark::kMillisecond)->Iterations(150)->Repetitions(3);

}  // namespace
}  // namespace quarnel::injection
