// Throughput of the exchange core's two heaviest jobs: validating a large agent-authored test
// file, and writing then reading a result envelope of a long run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/agent_test_schema.hpp"
#include "core/result_envelope.hpp"
#include "core/test_validator.hpp"

namespace quarnel::core {
namespace {

// The example checkout test stretched to `count` steps: its opening and closing steps stay
// where the rules want them, the steps between repeat in order.
AgentTestSchema largeAgentTest(std::size_t count) {
  std::ifstream in(QUARNEL_SOURCE_DIR "/examples/checkout.quarnel.json");
  std::stringstream text;
  text << in.rdbuf();
  auto file = AgentTestSchema::decode(text.str());
  // A reference into `file`, so the assignment further down changes the decoded test itself;
  // `at(0)` throws if the file holds no test.
  auto& steps = file.tests.at(0).interactions;
  // Four steps are the least that leave one to repeat: with three, `middle` would be 0 and `i %
  // middle` a division by zero, and with two the unsigned subtraction would wrap.
  if (steps.size() < 4) throw std::runtime_error("the example test is too short to stretch");
  std::vector<AgentTestSchema::AgentInteraction> stretched(steps.begin(), steps.begin() + 2);
  std::size_t middle = steps.size() - 3;
  // Stops one short of `count` to leave room for the closing step: for 500, two opening steps, 497
  // repeated ones and the last. With seven example steps `middle` is 4, so indices 2 to 5 cycle.
  // `count` must be at least 3 for the result to have that length.
  for (std::size_t i = 0; stretched.size() < count - 1; ++i) stretched.push_back(steps[2 + i % middle]);
  // Has to come before the move below, while `steps` still holds the example's own closing step.
  stretched.push_back(steps.back());
  steps = std::move(stretched);
  file.tests.resize(1);
  return file;
}

void BM_ValidateAgentTest500(benchmark::State& state) {
  // Built before the loop, so reading and stretching the example stay out of the timing.
  auto file = largeAgentTest(500);
  for (auto _ : state) {
    auto result = TestValidator::validate(file);
    benchmark::DoNotOptimize(result);
  }
  // One item is one step, so the 500 here has to match the count passed above.
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_ValidateAgentTest500)->Unit(benchmark::kMicrosecond);

void BM_DecodeAndValidateAgentTest500(benchmark::State& state) {
  // Encoded once up front; each iteration then pays for parsing the text and validating the
  // outcome, but not for encoding.
  std::string text = largeAgentTest(500).encoded();
  state.counters["bytes"] = static_cast<double>(text.size());
  for (auto _ : state) {
    auto result = TestValidator::validate(AgentTestSchema::decode(text));
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DecodeAndValidateAgentTest500)->Unit(benchmark::kMicrosecond);

AgentRunResult envelopeWithSteps(std::int64_t count) {
  AgentRunResult::TestResult test{.testId = "6F1C2B9A-0D4E-4C3B-9A8F-7E6D5C4B3A21",
                                  .testName = "Checkout with saved card",
                                  .status = "failed",
                                  .durationSeconds = 312.5};
  // `i` counts from 0 but the stored index from 1: for 200, the steps run from 1 to 200 and only
  // step 200 fails and carries a reason.
  for (std::int64_t i = 0; i < count; ++i)
    test.steps.push_back({.index = i + 1,
                          .title = "TAP",
                          .description = "Tap 'Continue to payment' on https://shop.example/checkout",
                          .status = i + 1 == count ? "failed" : "passed",
                          .failureReason = i + 1 == count ? std::optional<std::string>("Target not found") : std::nullopt,
                          .durationSeconds = 1.25});
  // `count` is also the 1-based index of the last step, the one marked failed above.
  test.trace = AgentRunResult::TraceInfo{.artifactsDir = "/home/dev/.local/share/Quarnel/Captures/run-1",
                                         .failedStepIndex = count, .lastStepIndex = count};
  return AgentRunResult(AgentRunResult::Fields{
      .requestId = "0B7A3F52-8C1D-4E6B-A9F0-3D2C1B0A9E8F",
      .source = "run_test",
      .status = AgentRunResult::Status::failed,
      .updatedAt = base::dateFromUnixSeconds(1780000000),
      .projectName = "Corner Shop",
      .platform = "iOS",
      .tests = std::vector{test},
      .summary = AgentRunResult::Summary{.testsRun = 1, .testsPassed = 0, .durationSeconds = 312.5}});
}

void BM_ResultEnvelopeRoundTrip200(benchmark::State& state) {
  auto envelope = envelopeWithSteps(200);
  // This extra encode only measures the size and runs outside the timed loop.
  state.counters["bytes"] = static_cast<double>(envelope.encode().size());
  for (auto _ : state) {
    auto back = AgentRunResult::decode(envelope.encode());
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_ResultEnvelopeRoundTrip200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarnel::core
