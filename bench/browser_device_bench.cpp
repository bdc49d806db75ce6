// Start-up of a stand-in Android device, from starting its emulator until `getprop
// sys.boot_completed` answers 1, and one `adb exec-out screencap -p` round trip, for the
// rendered scenario device and the browser-backed one (headless Chromium) in the same run.
// The program runs itself again inside a network namespace with nothing but loopback, as the
// browser device's tests do.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/android/standin_device.hpp"

// Runs two comparisons, start-up and screencap, each over a rendered and a browser scenario. main
// first re-executes itself with only loopback, then creates the state folder and exports the
// environment that the spawned emulator and adb commands inherit. Each case then writes an AVD
// with defineAVD, spawns and polls its emulator in boot, and ends it with stop. The serial found
// through the shared device records links the spawned process to the adb commands.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace android = quarnel::testing::android;

const fs::path kState = fs::temp_directory_path() / ("quarnel-bench-browser-" + std::to_string(::getpid()));

// Returns standard output only. The exit status is dropped, so callers judge success by the text
// they get back.
std::string run(const std::string& commandLine) {
  std::string out;
  FILE* pipe = ::popen(commandLine.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + commandLine);
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// An AVD of the stand-in emulator showing `scenario`.
void defineAVD(const std::string& name, const json& scenario) {
  auto avds = kState / "avd";
  fs::create_directories(avds / (name + ".avd"));
  std::ofstream(avds / (name + ".ini")) << "path=" << (avds / (name + ".avd")).string() << "\n";
  std::ofstream(avds / (name + ".avd") / "config.ini") << "hw.lcd.width=1080\nhw.lcd.height=2400\n";
  auto scenarioFile = kState / (name + ".scenario.json");
  std::ofstream(scenarioFile) << scenario.dump();
  android::writeJsonFile(android::avdConfigPath(name), {{"scenario", scenarioFile.string()}});
}

json renderedScenario() {
  json elements = json::array();
  // Rows are 120 high at a pitch of 160, so the last one (i = 11) starts at 1960 and ends at 2080,
  // inside the 2400 screen.
  for (int i = 0; i < 12; ++i)
    elements.push_back({{"id", "row" + std::to_string(i)}, {"text", "Row " + std::to_string(i)},
                        {"rect", {60, 200 + 160 * i, 960, 120}}, {"fill", {230, 230, 240}}});
  return {{"width", 1080}, {"height", 2400}, {"start", "list"}, {"screens", {{"list", {{"elements", elements}}}}}};
}

json browserScenario() {
  std::string rows;
  for (int i = 0; i < 12; ++i) rows += "<p style='background:#e6e6f0;margin:8px;padding:16px'>Row " + std::to_string(i) + "</p>";
  auto page = kState / "rows.html";
  std::ofstream(page) << "<!doctype html><body style='font:18px sans-serif'>" << rows << "</body>";
  return {{"kind", "browser"}, {"width", 1080}, {"height", 2400}, {"density", 2.625},
          {"packages", {{"org.example.rows", {{"url", "file://" + page.string()}}}}},
          {"startPackage", "org.example.rows"}};
}

struct Device {
  pid_t pid = -1;
  std::string serial;
};

std::optional<std::string> serialOf(const std::string& avd) {
  // Held until return, so the listing and the record reads happen under one lock, and boot() holds
  // nothing between its tries.
  android::StateLock lock;
  for (const auto& serial : android::liveSerials())
    if (android::readJsonFile(android::deviceRecordPath(serial)).value("avdName", std::string()) == avd) return serial;
  return std::nullopt;
}

// Starts the AVD's emulator and waits until the device says it has booted.
Device boot(const std::string& avd) {
  std::string tool = QUARNEL_BENCH_BROWSER_BIN "/emulator";
  std::vector<std::string> words{tool, "-avd", avd, "-no-snapshot", "-no-window"};
  std::vector<char*> argv;
  // The pointers borrow from `words`, which must stay alive and unchanged until the spawn.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  Device device;
  if (posix_spawn(&device.pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + tool);
  // There is no sleep between tries, so the measured start-up is not rounded up to a polling
  // interval.
  for (;;) {
    // WNOHANG gives 0 while the emulator runs and its pid once it has exited. With no timeout in
    // the loop, this is what ends the wait for an emulator that died.
    if (::waitpid(device.pid, nullptr, WNOHANG) == device.pid) throw std::runtime_error("the emulator of " + avd + " ended");
    if (device.serial.empty()) {
      if (auto serial = serialOf(avd)) device.serial = *serial;
      continue;
    }
    // Any other output, including none while adb cannot answer yet, means another try.
    if (run("adb -s " + device.serial + " shell getprop sys.boot_completed") == "1\n") return device;
  }
}

void stop(Device& device) {
  ::kill(device.pid, SIGTERM);
  ::waitpid(device.pid, nullptr, 0);
}

const std::map<std::string, json>& scenarios() {
  // Built on first use, because browserScenario() writes its page into kState, which exists only
  // once main has created it.
  static const std::map<std::string, json> all{{"rendered", renderedScenario()}, {"browser", browserScenario()}};
  return all;
}

void BM_StartUp(benchmark::State& state, const std::string& kind) {
  // Shared by both kinds, so no two starts use the same AVD name and serialOf() cannot match an
  // earlier start's record. Run in order, the cases use rendered_0 to rendered_4, then browser_5
  // to browser_9.
  static int count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto avd = kind + "_" + std::to_string(count++);
    defineAVD(avd, scenarios().at(kind));
    state.ResumeTiming();
    auto device = boot(avd);
    state.PauseTiming();
    stop(device);
    // The clock must be running again when the iteration ends, since the library stops it itself
    // after the last one.
    state.ResumeTiming();
  }
}

void BM_Screencap(benchmark::State& state, const std::string& kind) {
  auto avd = kind + "_screencap";
  defineAVD(avd, scenarios().at(kind));
  // Booted outside the timed loop. The library may call this function several times while it
  // settles the iteration count, and each call boots and stops its own device.
  auto device = boot(avd);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = run("adb -s " + device.serial + " exec-out screencap -p");
    // run() reports no failure, so the PNG signature is what tells an image from an error or empty
    // output.
    if (!png.starts_with("\x89PNG")) {
      stop(device);
      state.SkipWithError("the screencap is not a PNG");
      return;
    }
    bytes = png.size();
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
  stop(device);
}

// Wall-clock time is used because the work happens in child processes, which this process's own
// CPU time would leave out.
BENCHMARK_CAPTURE(BM_StartUp, rendered, std::string("rendered"))->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_StartUp, browser, std::string("browser"))->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_Screencap, rendered, std::string("rendered"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Screencap, browser, std::string("browser"))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Chromium gets no network to reach: this process runs again in a namespace of its own.
  if (!std::getenv("QUARNEL_BENCH_OFFLINE")) {
    // Set before the exec so that the second run inherits it and skips this branch; otherwise the
    // program would re-execute itself endlessly.
    setenv("QUARNEL_BENCH_OFFLINE", "1", 1);
    // A new network namespace starts with loopback down, hence the `ip link` step. After `-c` and
    // the script, sh takes the next word as $0 and the rest as $@, so appending argv reproduces
    // the original command line.
    std::vector<std::string> words{"unshare", "--net", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\""};
    words.insert(words.end(), argv, argv + argc);
    std::vector<char*> again;
    for (auto& word : words) again.push_back(word.data());
    again.push_back(nullptr);
    ::execvp("unshare", again.data());
    // Reached only when execvp fails, as a successful exec does not return.
    std::perror("unshare --net");
    return 1;
  }
  fs::create_directories(kState / "devices");
  setenv("QUARNEL_ANDROID_STANDIN_DIR", kState.c_str(), 1);
  setenv("ANDROID_AVD_HOME", (kState / "avd").c_str(), 1);
  // Put in front of the existing PATH, so the plain `adb` in run()'s commands is looked up in this
  // folder first.
  std::string path = QUARNEL_BENCH_BROWSER_BIN ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  setenv("PATH", path.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  fs::remove_all(kState, error);
  return 0;
}
