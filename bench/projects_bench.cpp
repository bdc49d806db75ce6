// Opening a project of 200 tests of 20 steps each: the test folders read in parallel by the
// project window's load, against one reader going through the folders in turn.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/projects/project.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/test_folder.hpp"
#include "app/projects/testing/window_service_peers.hpp"
#include "base/executor.hpp"

namespace {
namespace fs = std::filesystem;
using namespace quarnel;

constexpr int kTests = 200;
constexpr int kSteps = 20;

model::ToolboxItemPtr tapStep(const std::string& prompt, model::ToolboxItems children = {}) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt(prompt);
  return model::ToolboxItem::make("TAP", tap, std::move(children));
}

// Builds the project on disk once, inside a fresh temporary folder. XDG_DATA_HOME is pointed there
// before currentProjectsRoot() is first asked, so the benchmark stays out of the user's own
// projects.
struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/quarnel-projects-bench-XXXXXX";
    root = fs::path(::mkdtemp(pattern));
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    projectsRoot = projects::currentProjectsRoot();
    // The manager receives the function currentProjectsRoot itself, not the path it returned a
    // line earlier.
    files = std::make_unique<projects::ProjectFileManager>(projects::currentProjectsRoot, nullptr);
    fs::path folder = projectsRoot / "Bench";
    projects::Project project{base::Uuid::random(), "Bench", folder, {}};
    files->saveData(project.encoded(), folder / "metadata.json");
    for (int t = 0; t < kTests; ++t) {
      model::ToolboxItems steps;
      for (int s = 0; s < kSteps; ++s) {
        // Every fourth step carries two nested steps, as conditional blocks do.
        model::ToolboxItems children;
        // True for s = 0, 4, 8, 12 and 16, so a test holds 20 root steps plus 10 nested ones, and
        // the whole project 6000.
        if (s % 4 == 0) children = {tapStep("child a"), tapStep("child b")};
        steps.push_back(tapStep("Tap step " + std::to_string(s), std::move(children)));
      }
      auto test = model::Test::make(base::Uuid::random(), "Test " + std::to_string(t), std::move(steps), t);
      projects::writeTestFolder(*test, folder, *files);
    }
  }
  ~Fixture() { fs::remove_all(root); }

  fs::path root, projectsRoot;
  std::unique_ptr<projects::ProjectFileManager> files;
};

// The first caller pays for writing the tests, outside its timed loop. Both benchmarks then read
// the same folder, which is removed when the static is destroyed at normal program exit.
Fixture& fixture() {
  static Fixture shared;
  return shared;
}

void BM_OpenProjectParallel(benchmark::State& state) {
  auto& f = fixture();
  base::IoContextExecutor main;
  projects::ProjectManagerServices services;
  services.mainExecutor = &main;
  services.files = f.files.get();
  services.observeDidBecomeActive = [](std::function<void()>) { return base::Subscription(); };  // no activations in a benchmark
  projects::internal::ModelPeers modelPeers(main);
  modelPeers.fill(services);
  services.activeProcessorCount = [] { return std::thread::hardware_concurrency(); };
  auto model = projects::ProjectManagerViewModel::create(services);
  model->refreshAvailableProjects();
  auto editor = std::make_shared<projects::ProjectEditor>();
  for (auto _ : state) {
    // The callback stops the executor so that main.run() can return. One iteration therefore lasts
    // from the loadProject call until the load reports back.
    model->loadProject("Bench", editor, true, [&main] { main.stop(); });
    main.run();
    if (editor->tests.size() != kTests) state.SkipWithError("not every test was read");
  }
  state.counters["tests"] = static_cast<double>(editor->tests.size());
  // Held between 1 and 8: a machine with 16 threads reports 8, and a hardware_concurrency() of 0,
  // meaning unknown, reports 1.
  state.counters["readers"] = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}
// Wall-clock time is needed here, because work done on reader threads would not show in the CPU
// time of the benchmark's own thread.
BENCHMARK(BM_OpenProjectParallel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadTestFoldersOneByOne(benchmark::State& state) {
  auto& f = fixture();
  fs::path folder = f.projectsRoot / "Bench";
  for (auto _ : state) {
    int read = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      // metadata.json lies in the same folder as the tests, so entries are picked by their prefix.
      if (!entry.path().filename().string().starts_with("test_")) continue;
      // Adds 1 for a folder that yielded a test and 0 for a null one, so a failed read shows up in
      // the count check below.
      read += projects::loadTestFolder(entry.path()).test != nullptr;
    }
    if (read != kTests) state.SkipWithError("not every test was read");
  }
}
BENCHMARK(BM_ReadTestFoldersOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
