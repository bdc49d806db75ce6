// Cloud sync's file-heavy steps on realistic projects: the periodic pass's change test over 50
// projects of 200 tests with 25 runs each (every item below "History" and "Costs" visited, as
// when nothing changed), one backup archive of 4,000 files through the real zip (snapshot
// included), the snapshot alone (the part that runs on the main loop), and the merge of
// 10,000 run records into the uploaded history document.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/environment/http_transport.hpp"
#include "app/sync/cloud_sync_service.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/iso8601.hpp"
#include "base/uuid.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

// The fixtures' folders, removed when the program ends.
struct Scratch {
  std::vector<fs::path> folders;
  // The error_code overload of remove_all reports a failure instead of throwing; an exception
  // leaving a destructor would end the program, and a folder that is already gone is simply
  // skipped.
  ~Scratch() {
    std::error_code ignored;
    for (const auto& folder : folders) fs::remove_all(folder, ignored);
  }
};

// The list is a function-local static, made at the first call and destroyed at program exit, so a
// folder outlives the benchmark that asked for it. The random suffix keeps two runs at the same
// time out of each other's folders.
fs::path scratch(const std::string& name) {
  static Scratch made;
  fs::path folder = fs::temp_directory_path() / ("quarnel-sync-bench-" + name + "-" + base::Uuid::random().string());
  fs::create_directories(folder);
  made.folders.push_back(folder);
  return folder;
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  base::writeFileAtomically(file, text);
}

// Builds a JSON array of run records; a count of 0 gives "[]". Ids are random, so no two records
// share one. Each test has its own 100-second window of timestamps: test 3, run 24 gets
// 1,780,000,324. A count above 100 would run into the next test's window.
std::string runs(int count, int test) {
  std::string text = "[";
  for (int run = 0; run < count; ++run) {
    if (run) text += ",";
    text += R"({"id":")" + base::Uuid::random().string() + R"(","status":"passed","duration":12.5,"timestamp":")" +
            base::formatIso8601(base::dateFromUnixSeconds(1'780'000'000 + test * 100 + run)) + R"(","steps":[]})";
  }
  return text + "]";
}

// With only aggregates reported, the five single timings are not printed; the fastest and slowest
// are therefore added as statistics of their own, each computed over one value per repetition.
void addStatistics(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::ranges::min_element(v); });
  b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::ranges::max_element(v); });
}

void BM_PeriodicChangeTest(benchmark::State& state) {
  // The library calls this function again for each repetition and while it settles the iteration
  // count; the static builds the 20,000 files (50 projects × 200 tests × 2 folders) just once.
  static const fs::path root = [] {
    fs::path folder = scratch("periodic");
    for (int project = 0; project < 50; ++project) {
      fs::path dir = folder / "Projects" / ("Project" + std::to_string(project));
      for (int test = 0; test < 200; ++test) {
        std::string name = "test_" + std::to_string(test);
        write(dir / "History" / name / "runs.json", runs(25, test));
        write(dir / "Costs" / name / "runs.json", runs(25, test));
      }
    }
    return folder;
  }();
  // One loop serves as main executor and worker, and nothing here runs it: the change test is
  // called directly on the benchmark's thread.
  auto loop = std::make_shared<base::IoContextExecutor>();
  auto clock = std::make_shared<base::SystemClock>();
  auto transport = environment::makeCurlTransport();
  auto storage = std::make_shared<sync::CloudSyncStorage>([] { return root; });
  auto service = sync::CloudSyncService::create({
      .mainExecutor = loop,
      .worker = loop,
      .clock = clock,
      .apiClient = std::make_shared<sync::CloudSyncAPIClient>(sync::CloudSyncAPIClient::Dependencies{
          .transport = transport,
          .networkClient = std::make_shared<environment::QuarnelNetworkClient>(
              transport, std::weak_ptr<environment::QuarnelAuthManager>{}),
          .clock = clock,
          .idToken = [] { return std::nullopt; },
          .baseUrl = [] { return std::string("http://127.0.0.1:9"); }}),
      .archiver = std::make_shared<sync::ProjectArchiver>(),
      .storage = storage,
      .userRoot = [] { return root; },
  });
  // Synced "in the future": no project counts as changed, so every item is looked at.
  for (const auto& name : service->localProjectNames())
    storage->updateState(name, [](sync::LocalSyncState& s) { s.lastSyncAt = base::dateFromUnixSeconds(4'000'000'000); });
  for (auto _ : state) {
    int changed = 0;
    // Listing the projects is inside the timed loop, so its cost counts along with the 50 change
    // tests.
    for (const auto& name : service->localProjectNames())
      changed += service->hasChangesSinceLastSync(name, root / "Projects" / name);
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_PeriodicChangeTest)->Apply(addStatistics);

// Writes 200 × 20 step files plus metadata.json, 4,001 in all. The zip and snapshot benchmarks
// share this one tree, so neither may change it. Both call this before their loops, which keeps
// the writing out of the timings.
const fs::path& projectOf4000Files() {
  static const fs::path project = [] {
    fs::path folder = scratch("zip") / "Shop";
    write(folder / "metadata.json", R"({"name":"Shop"})");
    for (int test = 0; test < 200; ++test) {
      for (int file = 0; file < 20; ++file)
        write(folder / ("test_" + std::to_string(test)) / ("step_" + std::to_string(file) + ".json"), runs(2, file));
    }
    return folder;
  }();
  return project;
}

void BM_ZipOf4000Files(benchmark::State& state) {
  const fs::path& project = projectOf4000Files();
  sync::ProjectArchiver archiver;
  for (auto _ : state) {
    fs::path archive = archiver.createBackup(project);
    state.PauseTiming();
    // Removes the archive's whole parent folder, which relies on createBackup giving each archive
    // a folder of its own.
    fs::remove_all(archive.parent_path());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ZipOf4000Files)->Apply(addStatistics);

// The part of a backup that runs on the main loop, where saves run: the snapshot alone.
void BM_SnapshotOf4000Files(benchmark::State& state) {
  const fs::path& project = projectOf4000Files();
  sync::ProjectArchiver archiver;
  for (auto _ : state) {
    // A new name each iteration, so a snapshot never lands on an earlier one. The path is not
    // registered with scratch(), so the removal below is what cleans it up.
    fs::path snapshot = fs::temp_directory_path() / ("quarnel-sync-bench-snapshot-" + base::Uuid::random().string());
    archiver.takeSnapshot(project, snapshot);
    state.PauseTiming();
    fs::remove_all(snapshot);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SnapshotOf4000Files)->Apply(addStatistics);

void BM_MergeRunRecords(benchmark::State& state) {
  static const fs::path project = [] {
    fs::path folder = scratch("merge") / "Shop";
    // 400 tests × 25 runs make the 10,000 records, all with different ids.
    for (int test = 0; test < 400; ++test) write(folder / "History" / ("test_" + std::to_string(test)) / "runs.json", runs(25, test));
    return folder;
  }();
  // The merge is handed the project folder, not loaded records, so reading the 400 files is part
  // of the time.
  for (auto _ : state) benchmark::DoNotOptimize(sync::ProjectArchiver::mergedRunsData(project, "History"));
}
BENCHMARK(BM_MergeRunRecords)->Apply(addStatistics);

}  // namespace
