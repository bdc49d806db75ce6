// The scroll engine's own work between device and AI round trips: merging the extracted items
// of five captures of a 200-item list into the inventory (each capture overlapping the previous
// one, so every merge walks the whole inventory with text comparisons), and turning a scroll
// brain's answer into a budgeted decision and an observation into its request parameters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/automation/collection_inventory.hpp"
#include "app/automation/scroll_brain.hpp"
#include "app/inference/prompt_records.hpp"

namespace {

using namespace quarnel::automation::scroll;

// Capture c shows items 40c - 10 ... 40c + 39 of the list (50 rows, 10 seen before).
std::vector<std::vector<ExtractedCollectionItem>> captures() {
  std::vector<std::vector<ExtractedCollectionItem>> out;
  for (int c = 0; c < 5; ++c) {
    std::vector<ExtractedCollectionItem> items;
    for (int i = std::max(0, 40 * c - 10); i < 40 * c + 40; ++i) {
      ExtractedCollectionItem item;
      // Names that differ by more than a digit: near-equal texts on other captures are
      // (rightly) taken for the same row.
      char name[32];
      std::snprintf(name, sizeof name, "%08x%08x", static_cast<unsigned>(i) * 2654435761u,
                    static_cast<unsigned>(i + 7) * 40503u * 2246822519u);
      item.primaryText = name;
      item.secondaryText = "+1 555 01" + std::to_string(i);
      const double row = (i - 40 * c + 10) / 50.0;
      item.boundingBox = {0.05, 0.1 + row * 0.8, 0.9, 0.015};
      items.push_back(std::move(item));
    }
    out.push_back(std::move(items));
  }
  return out;
}

void BM_InventoryMerge200ItemsFiveCaptures(benchmark::State& state) {
  const auto input = captures();
  std::size_t kept = 0;
  for (auto _ : state) {
    CollectionInventory inventory;
    for (std::size_t c = 0; c < input.size(); ++c) inventory.addExtractedItems(input[c], static_cast<std::int64_t>(c + 1));
    kept = inventory.items().size();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["items"] = static_cast<double>(kept);  // what the duplicate test kept of the 200
}
BENCHMARK(BM_InventoryMerge200ItemsFiveCaptures)->Unit(benchmark::kMillisecond);

void BM_BrainAnswerToDecision(benchmark::State& state) {
  const auto answer = quarnel::inference::DirectionGuidanceResponse::fromJson(nlohmann::json::parse(
      R"({"direction":" Down ","scrollPlan":["ultra-fast","fast","fast","normal","normal","normal","normal","slow","slow"],)"
      R"("rowsToTarget":42,"reasoning":"Privacy is further down","currentStateDescription":"General section"})"));
  for (auto _ : state) benchmark::DoNotOptimize(AIAdaptiveScrollBrain::decisionFrom(answer));
}
BENCHMARK(BM_BrainAnswerToDecision);

void BM_BrainObservationToParameters(benchmark::State& state) {
  ScrollBrainObservation observation;
  observation.listDescription = "settings list";
  observation.until = "Privacy is visible";
  for (int i = 0; i < 60; ++i) observation.visibleOcrSnippets.push_back({"Row " + std::to_string(i), {0.1, i / 60.0, 0.5, 0.01}});
  observation.previousPlan = std::vector<std::string>{"fast", "normal"};
  observation.listBounds = quarnel::base::NormalizedRect{0, 0.1, 1, 0.8};
  observation.exploredEdges = {"down"};
  for (auto _ : state) benchmark::DoNotOptimize(AIAdaptiveScrollBrain::parameters(observation, "key").dump());
}
BENCHMARK(BM_BrainObservationToParameters);

}  // namespace
