// The global cost figures over 10,000 run records: 400 tests of 25 runs each in four projects,
// every tenth run a nested one rolled up into its caller: the dashboard's refresh. Once over
// the records in memory (the figures and the roll-up matching alone); once reading and
// decoding every cost file of every project, as each refresh did before the service kept what
// it read; and through the service, with nothing changed and with one run appended between
// refreshes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/costs/cost_analytics.hpp"
#include "app/costs/cost_estimation_service.hpp"
#include "app/costs/cost_storage.hpp"
#include "base/files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarnel;
using namespace std::chrono_literals;

constexpr int kProjects = 4, kTestsPerProject = 100, kRunsPerTest = 25;
const base::Date kNow = base::dateFromUnixSeconds(1'780'000'000);

inference::AITokenUsage usage(double credits, base::Date at) {
  inference::AITokenUsage out;
  out.id = base::Uuid::random();
  out.timestamp = at;
  out.model = "backend-credits";
  out.promptType = "itemIdentification";
  out.actualCreditsUsed = credits;
  return out;
}

// Newest first, one hour apart; run 0 of every tenth test is nested and its caller, the next
// test's newest run, rolled it up.
std::vector<costs::CostEstimationStorage::ProjectCostData> makeProjects() {
  std::vector<costs::CostEstimationStorage::ProjectCostData> projects;
  int testNumber = 0;
  for (int p = 0; p < kProjects; ++p) {
    costs::CostEstimationStorage::ProjectCostData project{"Project " + std::to_string(p), {}};
    for (int t = 0; t < kTestsPerProject; ++t, ++testNumber) {
      const auto testId = base::Uuid::random();
      for (int r = 0; r < kRunsPerTest; ++r) {
        const base::Date finished = kNow - std::chrono::hours(r) - std::chrono::seconds(testNumber);
        costs::TestRunCostRecord run{base::Uuid::random(), testId, "Test " + std::to_string(testNumber), finished, {}, false};
        for (int step = 0; step < 6; ++step)
          run.interactionCosts.push_back({base::Uuid::random(), step % 2 ? "Tap" : "Input", "Tap (the button)",
                                          {usage(0.125 * (step + 1), finished), usage(0.05, finished)}, {}, {}});
        if (r == 0 && testNumber % 10 == 0) run.isNested = true;
        if (r == 0 && testNumber % 10 == 1)
          run.interactionCosts.push_back({base::Uuid::random(), "RunTest", "RunTest",
                                          {costs::nestedRunRollupUsage(2.925, finished + 1s)}, {}, {}});
        project.testRuns.push_back(std::move(run));
      }
    }
    projects.push_back(std::move(project));
  }
  return projects;
}

void BM_GlobalAnalyticsInMemory(benchmark::State& state) {
  const auto projects = makeProjects();
  for (auto _ : state) {
    auto figures = costs::globalAnalytics(projects, [] { return kNow; });
    benchmark::DoNotOptimize(figures);
  }
  state.SetItemsProcessed(state.iterations() * kProjects * kTestsPerProject * kRunsPerTest);
}
BENCHMARK(BM_GlobalAnalyticsInMemory)->Unit(benchmark::kMillisecond);

// The projects written as cost files under a fresh "Projects" folder.
fs::path writeProjects() {
  std::string pattern = (fs::temp_directory_path() / "quarnel-costs-bench-XXXXXX").string();
  const fs::path root = fs::path(::mkdtemp(pattern.data())) / "Projects";
  for (const auto& project : makeProjects()) {
    const fs::path folder = root / project.projectName;
    fs::create_directories(folder);
    base::writeFileAtomically(folder / "metadata.json", "{}");
    // The runs of one test are consecutive; each list goes into its own file.
    std::vector<costs::TestRunCostRecord> list;
    auto flush = [&] {
      fs::create_directories(costs::CostEstimationStorage::testFolder(list.front().testId, folder));
      base::writeFileAtomically(costs::CostEstimationStorage::runsFile(list.front().testId, folder),
                                costs::encodeRunsFile(list));
      list.clear();
    };
    for (const auto& run : project.testRuns) {
      if (!list.empty() && list.front().testId != run.testId) flush();
      list.push_back(run);
    }
    flush();
  }
  return root;
}

void removeProjects(const fs::path& root) {
  std::error_code ignored;
  fs::remove_all(root.parent_path(), ignored);
}

void BM_GlobalAnalyticsDecodingEveryFile(benchmark::State& state) {
  const fs::path root = writeProjects();
  for (auto _ : state) {
    auto figures =
        costs::globalAnalytics(costs::CostEstimationStorage::loadAllProjectCosts(root), [] { return kNow; });
    benchmark::DoNotOptimize(figures);
    if (figures.testExecutionByProject.size() != kProjects) state.SkipWithError("projects missing");
  }
  state.SetItemsProcessed(state.iterations() * kProjects * kTestsPerProject * kRunsPerTest);
  removeProjects(root);
}
BENCHMARK(BM_GlobalAnalyticsDecodingEveryFile)->Unit(benchmark::kMillisecond);

// Refreshes after the first: the service finds every file as it was.
void BM_GlobalAnalyticsFromFiles(benchmark::State& state) {
  const fs::path root = writeProjects();
  costs::CostEstimationService service(std::make_shared<base::ManualClock>(kNow), [root] { return root; });
  benchmark::DoNotOptimize(service.globalAnalytics());
  for (auto _ : state) {
    auto figures = service.globalAnalytics();
    benchmark::DoNotOptimize(figures);
    if (figures.testExecutionByProject.size() != kProjects) state.SkipWithError("projects missing");
  }
  state.SetItemsProcessed(state.iterations() * kProjects * kTestsPerProject * kRunsPerTest);
  removeProjects(root);
}
BENCHMARK(BM_GlobalAnalyticsFromFiles)->Unit(benchmark::kMillisecond);

// A run finishes between two refreshes: one test's list and one project change.
void BM_GlobalAnalyticsAfterARunWasStored(benchmark::State& state) {
  const fs::path root = writeProjects();
  costs::CostEstimationService service(std::make_shared<base::ManualClock>(kNow), [root] { return root; });
  benchmark::DoNotOptimize(service.globalAnalytics());
  const fs::path project = root / "Project 0";
  const auto someTest = costs::CostEstimationStorage::loadRuns(project).front();
  for (auto _ : state) {
    state.PauseTiming();
    auto run = someTest;
    run.id = base::Uuid::random();
    costs::CostEstimationStorage::appendRun(run, project);
    state.ResumeTiming();
    auto figures = service.globalAnalytics();
    benchmark::DoNotOptimize(figures);
    if (figures.testExecutionByProject.size() != kProjects) state.SkipWithError("projects missing");
  }
  state.SetItemsProcessed(state.iterations() * kProjects * kTestsPerProject * kRunsPerTest);
  removeProjects(root);
}
BENCHMARK(BM_GlobalAnalyticsAfterARunWasStored)->Unit(benchmark::kMillisecond);

}  // namespace
