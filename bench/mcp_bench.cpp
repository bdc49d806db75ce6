// Start-up and round-trip cost of quarnel-mcp next to the MCP SDK's reference server
// "server-everything", both spoken to by the same JSON-RPC line client over pipes.
//   npm ci in testing/mcp_client installs the reference server; without it its runs skip.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mcp/testing/server_process.hpp"

namespace {

namespace fs = std::filesystem;
using quarnel::mcp::ServerProcess;

// Each benchmark starts a server as a child process and times JSON-RPC exchanges with it; its
// argument picks the server, 0 for quarnel-mcp and 1 for the reference one. Both go through the
// same handshake: initialize with id 0, its answer, then the initialized notification, which gets
// no answer. After that come tools/list requests with higher ids, each awaited before the next is
// sent. scratch() sets the environment and is evaluated as a constructor argument, so before the
// server starts.
const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},)"
    R"("clientInfo":{"name":"bench","version":"1"}}})";
const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

// A throw-away home, so the servers write their logs and folders nowhere real.
const fs::path& scratch() {
  // Runs once, on the first call; the pid in the name keeps simultaneous runs apart.
  static const fs::path folder = [] {
    fs::path made = fs::temp_directory_path() / ("quarnel-mcp-bench-" + std::to_string(::getpid()));
    for (const char* sub : {"home", "data", "state", "config"}) fs::create_directories(made / sub);
    ::setenv("HOME", (made / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (made / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (made / "state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (made / "config").c_str(), 1);
    ::setenv("QUARNEL_MCP_SUPPRESS_LAUNCH", "1", 1);
    return made;
  }();
  // Registered once the path exists, so it runs before the path itself is destroyed.
  static const bool removedAtExit = std::atexit([] {
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
  }) == 0;
  (void)removedAtExit;
  return folder;
}

// For the reference server the script path has to stay at index 1, where available() looks for it.
std::vector<std::string> command(int server) {
  if (server == 0) return {QUARNEL_MCP_BINARY};
  return {"node", std::string(QUARNEL_SOURCE_DIR) +
                      "/testing/mcp_client/node_modules/@modelcontextprotocol/server-everything/dist/index.js",
          "stdio"};
}

bool available(int server, benchmark::State& state) {
  if (server == 0 || fs::exists(command(1)[1])) return true;
  state.SkipWithError("server-everything is not installed (npm ci in testing/mcp_client)");
  return false;
}

// Reads lines until the answer with `id` arrives; false when the server fell silent.
bool awaitAnswer(ServerProcess& server, int id) {
  // The character after the number is checked too, so waiting for id 1 does not accept "id":12.
  // The match is textual and expects no space after the colon.
  std::string tag = "\"id\":" + std::to_string(id);
  // The 30 seconds apply to each line, not to the whole wait; lines without the id are read and
  // dropped.
  while (auto line = server.readLine(std::chrono::seconds(30)))
    if (line->find(tag + ",") != std::string::npos || line->find(tag + "}") != std::string::npos) return true;
  return false;
}

std::string toolsList(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/list"})"; }

// Reads the VmRSS line of /proc/<pid>/status: "VmRSS: 5120 kB" gives 5120. Returns 0 when the file
// cannot be opened or has no such line.
long residentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long value = 0;
      status >> value;
      return value;
    }
    // Drops the rest of a line, so the next word read is again a key.
    status.ignore(4096, '\n');
  }
  return 0;
}

void BM_StartToFirstToolsList(benchmark::State& state) {
  int server = static_cast<int>(state.range(0));
  if (!available(server, state)) return;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ServerProcess process(command(server), scratch() / "stderr.log");
    process.sendLine(kInitialize);
    if (!awaitAnswer(process, 0)) state.SkipWithError("no initialize answer");
    process.sendLine(kInitialized);
    process.sendLine(toolsList(1));
    if (!awaitAnswer(process, 1)) state.SkipWithError("no tools/list answer");
    // Taken before stop(), so the time covers process start, handshake and first list, but not the
    // shutdown.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    process.stop(std::chrono::seconds(2));  // the reference server keeps running after its input ends
  }
  state.SetLabel(server == 0 ? "quarnel-mcp" : "server-everything");
}

void BM_ToolsListRoundTrips200(benchmark::State& state) {
  int server = static_cast<int>(state.range(0));
  if (!available(server, state)) return;
  // One server serves all iterations; its start and handshake are not timed.
  ServerProcess process(command(server), scratch() / "stderr.log");
  process.sendLine(kInitialize);
  if (!awaitAnswer(process, 0)) state.SkipWithError("no initialize answer");
  process.sendLine(kInitialized);
  int id = 1;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
      // Ids keep rising across iterations, from 2 to 1001 over five of them, so an answer to an
      // earlier request cannot pass for the current one.
      process.sendLine(toolsList(++id));
      if (!awaitAnswer(process, id)) state.SkipWithError("no tools/list answer");
    }
    // The time is for all 200 round trips: 8 ms means 40 µs each.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Read while the server still runs but has no request pending.
  state.counters["idle_rss_kB"] = static_cast<double>(residentKilobytes(process.pid()));
  state.SetLabel(server == 0 ? "quarnel-mcp" : "server-everything");
  process.stop(std::chrono::seconds(2));
}

// Manual time makes the library report the values given to SetIterationTime.
BENCHMARK(BM_StartToFirstToolsList)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ToolsListRoundTrips200)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
