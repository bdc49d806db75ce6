// The round trip of a tap command through the agent WebSocket client to the stand-in agent on
// loopback and back: p50 and p99 over 1,000 commands.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "app/agent_device/agent_websocket_client.hpp"
#include "testing/device_agent/standin_device_agent.hpp"

namespace {

using namespace quarnel::agent_device;

// Runs the agent and the client in one process and times each tap on its own, from building the
// command to holding its answer. Construction and the wait for the connection come before the
// benchmark loop, so no sample includes them.
void BM_TapRoundTrip(benchmark::State& state) {
  quarnel::testing::StandInDeviceAgent agent;
  AgentWebSocketClient client("127.0.0.1", agent.port());
  client.connect();
  while (client.state().kind != AgentWebSocketClient::ConnectionStateKind::connected) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  AgentCommandParameters parameters;
  parameters.normalizedX = 0.5;
  parameters.normalizedY = 0.5;
  std::vector<double> micros;
  for (auto _ : state) {
    // Each iteration starts afresh, so the counters below describe the last one; the registration
    // asks for a single iteration.
    micros.clear();
    for (int i = 0; i < 1000; ++i) {
      auto started = std::chrono::steady_clock::now();
      auto answer = client.sendCommand(AgentCommand::make(AgentAction::tap, parameters), 30.0, false);
      benchmark::DoNotOptimize(answer);
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
    }
  }
  // Percentiles are read by position, which needs sorted samples: with 1,000 of them, p50 is index
  // 500 and p99 is index 990.
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["commands"] = static_cast<double>(micros.size());
}
BENCHMARK(BM_TapRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
