// The editor's view model and drag session on a project of 200 tests of 20 steps: one pointer
// move of a step drag over 200 reported columns (goal below 1 ms), the shown tests under a
// search text, the unbound-parameter scan of every test, the cycle check that 200 run-test
// cards ask for on a redraw, and saving every test.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/history/test_filter_service.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/editor/drag_session.hpp"
#include "base/executor.hpp"

namespace {
namespace fs = std::filesystem;
using namespace quarnel;
using ui::editor::CanvasRect;
using ui::editor::DragDropFrameKind;

constexpr int kTests = 200;
constexpr int kSteps = 20;
constexpr double kColumnWidth = 300;
constexpr double kRowHeight = 60;

// Nothing posted here needs to run while measuring.
class IdleExecutor final : public base::Executor {
 public:
  void post(Task) override {}
  void postAfter(Duration, Task) override {}
};

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/quarnel-editor-bench-XXXXXX";
    root = fs::path(::mkdtemp(pattern));
    files = std::make_unique<projects::ProjectFileManager>([this] { return root; }, nullptr);
    model = ui::editor::DragDropViewModel::create({.mainExecutor = &main, .files = files.get(), .filter = &filter});
    fs::create_directories(root / "Bench");
    model->currentProject = projects::Project{base::Uuid::random(), "Bench", root / "Bench", {}};
    for (int t = 0; t < kTests; ++t) {
      model::ToolboxItems steps;
      for (int s = 0; s < kSteps - 1; ++s) {
        auto tap = std::make_shared<model::TapInteraction>();
        tap->setPrompt("Tap $field" + std::to_string(s % 4) + " in row " + std::to_string(s));
        auto step = model::ToolboxItem::make("TAP", tap);
        step->setPartOfTest(true);
        steps.push_back(step);
      }
      auto test = model::Test::make(base::Uuid::random(), "Login flow " + std::to_string(t), std::move(steps), t);
      test->setParameterValues({{"field0", "a"}, {"field1", "b"}});
      model->tests.push_back(test);
    }
    // Each test's last step runs the next test: 200 run-test cards along one chain that closes.
    for (int t = 0; t < kTests; ++t) {
      auto run = std::make_shared<model::RunTestInteraction>();
      run->setReferencedTestId(model->tests[(t + 1) % kTests]->id());
      auto steps = model->tests[t]->toolboxItems();
      steps.push_back(model::ToolboxItem::make("RUN TEST", run));
      model->tests[t]->setToolboxItems(std::move(steps));
    }
    filter.setTests(model->tests);
  }
  ~Fixture() {
    model.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path root;
  IdleExecutor main;
  history::TestFilterService filter;
  std::unique_ptr<projects::ProjectFileManager> files;
  std::shared_ptr<ui::editor::DragDropViewModel> model;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// One pointer move of a step dragged within the first column, with every column and row of
// the project reported; every third move hit-tests and moves the step live between two slots.
void BM_DragPointerMove(benchmark::State& state) {
  auto& f = fixture();
  auto session = ui::editor::DragSessionManager::create(f.main);
  const auto& source = f.model->tests[0];
  session->beginDrag(source->toolboxItems()[0], source->id(), f.model, std::nullopt, nullptr, {150, 130}, 30, 140,
                     kRowHeight, 280);
  for (int t = 0; t < kTests; ++t) {
    const auto& test = f.model->tests[t];
    const double left = t * (kColumnWidth + 20);
    session->registerFrame(test->id(), DragDropFrameKind::stack(), {left, 60, kColumnWidth, 1400});
    session->registerFrame(test->id(), DragDropFrameKind::itemsScrollViewport(), {left, 80, kColumnWidth, 1300});
    for (int r = 0; r < kSteps; ++r)
      session->registerFrame(test->id(), DragDropFrameKind::rowRoot(r), {left + 10, 100 + kRowHeight * r, 280, kRowHeight});
  }
  std::int64_t moves = 0;
  for (auto _ : state) {
    // Alternates between slots 3 and 6 every three moves, so each hit test changes the target.
    const double y = (moves / 3) % 2 == 0 ? 130 + 3 * kRowHeight : 130 + 6 * kRowHeight;
    session->updateGhostPosition(150, y);
    ++moves;
  }
  session->cancelDrag();
  state.SetItemsProcessed(moves);
}
BENCHMARK(BM_DragPointerMove)->Unit(benchmark::kMicrosecond);

void BM_FilteredTests(benchmark::State& state) {
  auto& f = fixture();
  f.filter.setSearchText("flow 1");
  for (auto _ : state) benchmark::DoNotOptimize(f.model->filteredTests());
  f.filter.setSearchText("");
}
BENCHMARK(BM_FilteredTests)->Unit(benchmark::kMicrosecond);

void BM_UnboundScanAllTests(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    for (const auto& test : f.model->tests) benchmark::DoNotOptimize(f.model->findUnboundParameters(*test));
}
BENCHMARK(BM_UnboundScanAllTests)->Unit(benchmark::kMillisecond);

// What a redraw of 200 run-test cards asks: each card its own cycle check.
void BM_CycleCheck200Cards(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    for (int t = 0; t < kTests; ++t)
      benchmark::DoNotOptimize(
          f.model->checkReferenceCycle(f.model->tests[t]->id(), f.model->tests[(t + 1) % kTests]->id()));
}
BENCHMARK(BM_CycleCheck200Cards)->Unit(benchmark::kMillisecond);

void BM_SaveAllTests(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) f.model->saveTests(f.model->tests, *f.model->currentProject);
}
BENCHMARK(BM_SaveAllTests)->Unit(benchmark::kMillisecond);

}  // namespace
