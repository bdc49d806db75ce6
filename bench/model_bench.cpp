// Loading and saving a test of 300 steps, every third one a condition with two child steps, as
// project management does for each test folder: the document's bytes through the versioned
// loader, and a loaded test back to its stored bytes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/versioned_document.hpp"

namespace {

using namespace quarnel::model;

// Builds a test in memory, encodes it once, and uses those bytes as the input of both benchmarks.
// Loading decodes them anew in each iteration; saving decodes them once and then encodes that same
// object repeatedly, so what it saves has come through the loader. The small builders each return
// one toolbox item, and threeHundredStepTest() arranges them and sets the test's parameter values.
ToolboxItemPtr tap(const std::string& prompt) {
  auto interaction = std::make_shared<TapInteraction>();
  interaction->setPrompt(prompt);
  interaction->setUntil("$item shows");
  return ToolboxItem::make("TAP", interaction, {}, Color{0.77, 0.48, 0.27, 1});
}

ToolboxItemPtr scroll(const std::string& prompt) {
  auto interaction = std::make_shared<ScrollInteraction>();
  interaction->setPrompt(prompt);
  interaction->setDirection(quarnel::core::ScrollDirection::down);
  return ToolboxItem::make("SCROLL", interaction);
}

// The second child carries the previousFailed condition, so the encoded test also holds a step
// condition that differs from its sibling's.
ToolboxItemPtr condition(int n) {
  auto interaction = std::make_shared<LogicalConditionInteraction>();
  interaction->setLhs("$answer");
  interaction->setRhs("yes");
  auto onFailure = tap("Dismiss dialog " + std::to_string(n));
  onFailure->setPreviousStepCondition(PreviousStepCondition::previousFailed);
  return ToolboxItem::make("IF", interaction, {tap("Confirm " + std::to_string(n)), onFailure});
}

// Steps 0, 1 and 2 are a condition, a tap and a scroll, and so on: 100 of each, and with the
// conditions' 200 children 500 items in all.
std::string threeHundredStepTest() {
  ToolboxItems steps;
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0) steps.push_back(condition(i));
    else if (i % 3 == 1) steps.push_back(tap("Tap item number " + std::to_string(i)));
    else steps.push_back(scroll("Scroll to section " + std::to_string(i)));
  }
  auto test = Test::make(quarnel::base::Uuid::random(), "Checkout with $item", std::move(steps), 0);
  test->setParameterValues({{"item", "Milk"}, {"answer", "yes"}});
  // Marks the 300 top-level steps, not the children, and does so before encoding.
  for (const auto& step : test->toolboxItems()) step->setPartOfTest(true);
  return test->encoded();
}

void BM_LoadTest300Steps(benchmark::State& state) {
  std::string bytes = threeHundredStepTest();
  for (auto _ : state) {
    auto test = MigrationLoader::shared().decodeVersionedDocument<Test>(bytes);
    benchmark::DoNotOptimize(test);
  }
  // Iterations times document size, from which the library derives bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadTest300Steps)->Unit(benchmark::kMillisecond);

void BM_SaveTest300Steps(benchmark::State& state) {
  std::string bytes = threeHundredStepTest();
  // Decoded outside the loop, so only encoding is timed.
  auto test = MigrationLoader::shared().decodeVersionedDocument<Test>(bytes);
  for (auto _ : state) {
    std::string saved = test->encoded();
    benchmark::DoNotOptimize(saved);
  }
  // Counts the length of the loaded document, the same basis as for loading, so the two rates
  // compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_SaveTest300Steps)->Unit(benchmark::kMillisecond);

}  // namespace
