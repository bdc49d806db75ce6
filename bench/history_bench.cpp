// The run history's heavy paths: the project analytics over 100 tests of 100 runs each, one
// save into a test file that already holds the 100 kept records, filtering 1,000 tests, and
// the run history panel in a project of 10,000 runs: its model's load under each filter, and
// the project-wide load of all 10,000 runs filtered by status, on its own and after a save.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/history/aggregate_analytics.hpp"
#include "app/history/history_storage.hpp"
#include "app/history/run_history_view_model.hpp"
#include "app/history/test_filter_service.hpp"
#include "app/model/pointer_interactions.hpp"
#include "base/files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

fs::path freshFolder() {
  std::string pattern = (fs::temp_directory_path() / "quarnel-history-bench-XXXXXX").string();
  return fs::path(::mkdtemp(pattern.data()));
}

history::TestRunRecord recordFor(const base::Uuid& testId, int i) {
  history::TestRunRecord record;
  record.testId = testId;
  record.testName = "Checkout flow";
  record.timestamp = base::dateFromUnixSeconds(1'770'000'000 + i * 60);
  record.duration = 12.5 + i % 7;
  record.status = i % 5 == 0 ? history::TestRunStatus::failed : history::TestRunStatus::passed;
  for (int step = 0; step < 8; ++step) {
    history::StepResult result;
    result.stepIndex = step;
    result.stepTitle = "Tap";
    result.stepDescription = "the button number " + std::to_string(step);
    result.status = history::StepStatus::passed;
    result.duration = 1.25;
    record.stepResults.push_back(result);
  }
  return record;
}

// A test file of `count` records, written directly (newest first).
void writeRuns(const fs::path& project, const base::Uuid& testId, int count) {
  std::vector<history::TestRunRecord> records;
  for (int i = count - 1; i >= 0; --i) records.push_back(recordFor(testId, i));
  auto file = history::HistoryStorage::runsFile(testId, project);
  fs::create_directories(file.parent_path());
  base::writeFileAtomically(file, history::encodeRunsFile(records));
}

void BM_ProjectAnalyticsOf100TestsWith100RunsEach(benchmark::State& state) {
  auto project = freshFolder();
  std::vector<model::TestPtr> tests;
  for (int i = 0; i < 100; ++i) {
    tests.push_back(model::Test::make(base::Uuid::random(), "Test " + std::to_string(i), {}, i));
    writeRuns(project, tests.back()->id(), 100);
  }
  history::AggregateAnalyticsViewModel model(tests, project);
  for (auto _ : state) {
    model.load();
    benchmark::DoNotOptimize(model.totalRuns.value());
  }
  state.counters["records"] = static_cast<double>(model.totalRuns.value());
  fs::remove_all(project);
}
BENCHMARK(BM_ProjectAnalyticsOf100TestsWith100RunsEach)->Unit(benchmark::kMillisecond);

// 100 tests of 100 runs each; every fifth run failed, every third on Android.
std::vector<base::Uuid> writeTenThousandRuns(const fs::path& project) {
  std::vector<base::Uuid> tests;
  for (int t = 0; t < 100; ++t) {
    tests.push_back(base::Uuid::random());
    std::vector<history::TestRunRecord> records;
    for (int i = 99; i >= 0; --i) {
      records.push_back(recordFor(tests.back(), t * 100 + i));
      if (i % 3 == 0) records.back().platform = core::TargetPlatform::android;
    }
    auto file = history::HistoryStorage::runsFile(tests.back(), project);
    fs::create_directories(file.parent_path());
    base::writeFileAtomically(file, history::encodeRunsFile(records));
  }
  return tests;
}

// One refresh of the panel per filter the tester can pick: all, failed, failed on Android.
void BM_RunHistoryPanelLoadIn10000Runs(benchmark::State& state) {
  auto project = freshFolder();
  const auto tests = writeTenThousandRuns(project);
  history::HistoryStorage storage;
  history::RunHistoryViewModel model(storage, tests[42], project);
  for (auto _ : state) {
    model.filterStatus.set(std::nullopt);
    model.filterPlatform.set(std::nullopt);
    model.loadRuns();
    if (model.runs.value().size() != history::RunHistoryViewModel::kLimit) state.SkipWithError("runs missing");
    model.filterStatus.set(history::TestRunStatus::failed);
    model.loadRuns();
    model.filterPlatform.set(core::TargetPlatform::android);
    model.loadRuns();
    benchmark::DoNotOptimize(model.runs.value());
  }
  state.SetItemsProcessed(state.iterations() * 3);
  fs::remove_all(project);
}
BENCHMARK(BM_RunHistoryPanelLoadIn10000Runs)->Unit(benchmark::kMillisecond);

// The project-wide load of all 10,000 runs filtered by status: every load reads and decodes
// the 100 files as they are, on its own and after one run saved into one of the 100 tests.
void allRunsFilteredByStatus(benchmark::State& state, bool saveFirst) {
  auto project = freshFolder();
  const auto tests = writeTenThousandRuns(project);
  history::HistoryStorage storage;
  auto options = history::HistoryQueryOptions::defaults();
  options.limit = 10'000;
  options.status = history::TestRunStatus::failed;
  int saved = 0;
  for (auto _ : state) {
    if (saveFirst) {
      state.PauseTiming();
      storage.saveRun(recordFor(tests[static_cast<std::size_t>(saved % 100)], 20'000 + saved * 5 + 1), project);
      ++saved;
      state.ResumeTiming();
    }
    auto runs = storage.loadRuns(options, project);
    // A save into a full test pushes its oldest run out, which may be a failed one.
    if (saveFirst ? runs.size() < 1'900 : runs.size() != 2'000) state.SkipWithError("runs missing");
    benchmark::DoNotOptimize(runs);
  }
  fs::remove_all(project);
}
void BM_AllRunsOfA10000RunProjectFilteredByStatus(benchmark::State& state) { allRunsFilteredByStatus(state, false); }
void BM_AllRunsOfA10000RunProjectFilteredByStatus_OneRunSaved(benchmark::State& state) {
  allRunsFilteredByStatus(state, true);
}
BENCHMARK(BM_AllRunsOfA10000RunProjectFilteredByStatus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllRunsOfA10000RunProjectFilteredByStatus_OneRunSaved)->Unit(benchmark::kMillisecond);

void BM_SaveRunIntoAFullHistory(benchmark::State& state) {
  auto project = freshFolder();
  auto testId = base::Uuid::random();
  writeRuns(project, testId, 100);
  history::HistoryStorage storage;
  int i = 100;
  for (auto _ : state) storage.saveRun(recordFor(testId, i++), project);
  fs::remove_all(project);
}
BENCHMARK(BM_SaveRunIntoAFullHistory)->Unit(benchmark::kMillisecond);

void BM_Filter1000Tests(benchmark::State& state) {
  std::vector<model::TestPtr> tests;
  for (int i = 0; i < 1000; ++i) {
    auto tap = std::make_shared<model::TapInteraction>();
    tap->setPrompt("the Continue button");
    auto step = model::ToolboxItem::make("Tap", tap);
    step->setRunningStatus(i % 3 == 0 ? model::RunningStatus::failed : model::RunningStatus::success);
    auto test = model::Test::make(base::Uuid::random(), "Checkout \u00e9tape " + std::to_string(i), {step}, i);
    test->setTestDescription("Buys the item and pays with a saved card");
    tests.push_back(test);
  }
  history::TestFilterCriteria criteria{"SAVED CARD", history::StatusFilter::failed};
  for (auto _ : state) benchmark::DoNotOptimize(history::TestFilterService::filter(tests, criteria));
}
BENCHMARK(BM_Filter1000Tests)->Unit(benchmark::kMillisecond);

}  // namespace
