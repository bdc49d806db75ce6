// The editor screen in the real window over a project of 200 tests × 20 steps:
// - BM_FirstFrameWithColumns: from loading the screen to its first rendered frame with every
//   column and row built (offscreen platform unless $DISPLAY is set).
// - BM_OneStepStateChange: one step's run state changes; the time until its row is up to date
//   on the main loop, how many rows of all columns signalled a change (counter
//   "rows_signalled") and how many step row delegates in the window saw a property of theirs
//   change ("delegates_updated"): the goal is that row alone.
// - BM_GlassFrame/glass: a frame of the editor under a modal while a step's run state changes
//   every frame (what lies beneath the glass changes, so its one blurred backdrop is drawn
//   again each frame), with the modal's glass (1) and without (0): the difference is the
//   glass's cost per frame; with a sheet on the glass over the modal's content as well (2),
//   whose glass shows what the modal draws beneath it (a second copy, of the modal over the
//   blurred editor, blurred in turn, each frame). Counter "idle_frames": the frames drawn over a second at rest
//   afterwards, the modal still up (none). Run on $DISPLAY (xvfb-run): the software renderer
//   offscreen draws no shader effects, and so no glass. Last measured on the sanitized dev
//   build under xvfb-run (Mesa's software GL), a load of 18-22: 51.8 ms a frame without the
//   glass, 71.7 ms with it (the editor drawn again at a quarter of its size and blurred twice,
//   each frame what lies beneath changes); idle_frames 0 either way. With the sheet, on the
//   same build at a load of 14: 34.6-42.4 ms without glass, 42.4-57.9 ms with the modal's, 67.4-
//   69.9 ms with the sheet's too (frames come at whole multiples of the display's interval here,
//   so each step is about one interval); idle_frames 0 in all three.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/ui/qt/testing/editor_fixture.hpp"
#include "app/ui/qt/testing/fixture_shell.hpp"
#include "app/shell/symbols.hpp"

Q_IMPORT_QML_PLUGIN(QuarnelPlugin)

namespace {

using quarnel::ui::qt::testing::EditorFixture;
using quarnel::ui::qt::testing::EditorFixtureState;
using quarnel::ui::qt::testing::FixtureShell;

constexpr int kTests = 200;
constexpr int kSteps = 20;

struct Scene {
  QTemporaryDir folder;
  std::unique_ptr<FixtureShell> shell;
  std::unique_ptr<EditorFixture> editor;
  std::unique_ptr<QQmlApplicationEngine> engine;
  QQuickWindow* window = nullptr;

  // Loads the screen and returns the milliseconds to its first swapped frame.
  double load(const QString& file = QStringLiteral(QUARNEL_SOURCE_DIR "/app/ui/qt/tests/scene_editor.qml")) {
    shell = std::make_unique<FixtureShell>(*quarnel::ui::qt::testing::fixtureScene("editor"),
                                           folder.path().toStdString(), false);
    editor = std::make_unique<EditorFixture>(EditorFixtureState{.scene = "editor", .tests = kTests, .steps = kSteps},
                                             folder.path().toStdString() + "/editor");
    engine = std::make_unique<QQmlApplicationEngine>();
    // The module is linked in; its qmldir lies in the resources, not beside this program.
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->rootContext()->setContextProperty(QStringLiteral("shell"), &shell->model());
    engine->rootContext()->setContextProperty(QStringLiteral("editorScreen"), &editor->model());
    // The screen reads its models from the window's published models, as in the program.
    auto models = shell->windowModels();
    models.editorScreen = &editor->model();
    models.editorOverlays = &editor->overlays();
    models.testReport = &editor->testReport();
    models.publish(*engine);
    QElapsedTimer clock;
    clock.start();
    engine->load(QUrl::fromLocalFile(file));
    if (engine->rootObjects().isEmpty()) return -1;
    window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
  }
};

void BM_FirstFrameWithColumns(benchmark::State& state) {
  for (auto _ : state) {
    Scene scene;
    double ms = scene.load();
    if (ms < 0) return state.SkipWithError("the scene did not load");
    state.SetIterationTime(ms / 1000);
  }
  state.counters["tests"] = kTests;
  state.counters["steps_per_test"] = kSteps;
}
BENCHMARK(BM_FirstFrameWithColumns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Every step row delegate in the window, each with a spy on the notifications of what it shows.
struct DelegateWatch {
  std::vector<std::vector<std::unique_ptr<QSignalSpy>>> rows;

  explicit DelegateWatch(QQuickItem* root) { collect(root); }
  void collect(QQuickItem* item) {
    if (item->objectName().startsWith(QStringLiteral("step_"))) {
      std::vector<std::unique_ptr<QSignalSpy>> spies;
      for (const char* signal : {SIGNAL(statusChanged()), SIGNAL(failureChanged()), SIGNAL(titleChanged()),
                                 SIGNAL(descriptionChanged()), SIGNAL(tileColorChanged()), SIGNAL(branchChanged())})
        spies.push_back(std::make_unique<QSignalSpy>(item, signal));
      rows.push_back(std::move(spies));
    }
    for (auto* child : item->childItems()) collect(child);
  }
  // How many delegates were told of a change since the last call.
  int updated() {
    int count = 0;
    for (auto& spies : rows) {
      bool any = false;
      for (auto& spy : spies) {
        any = any || !spy->isEmpty();
        spy->clear();
      }
      count += any ? 1 : 0;
    }
    return count;
  }
};

void BM_OneStepStateChange(benchmark::State& state) {
  Scene scene;
  if (scene.load() < 0) return state.SkipWithError("the scene did not load");
  DelegateWatch delegates(scene.window->contentItem());
  int delegatesUpdated = 0;
  auto& columns = scene.editor->model().columnsModel();
  auto& tests = scene.editor->viewModel().tests;
  // A step of the first bench test, whose column is on screen: only built delegates can be
  // counted, and the window builds the columns it shows.
  auto step = tests[2]->toolboxItems()[kSteps / 2];
  int signalled = 0;
  bool failed = false;
  for (auto _ : state) {
    for (auto* rows : columns.stepModels()) rows->resetRowsSignalled();
    step->setRunningStatus(failed ? quarnel::model::RunningStatus::success : quarnel::model::RunningStatus::failed);
    failed = !failed;
    QCoreApplication::processEvents();  // the row's update is posted to the main loop
    state.PauseTiming();
    signalled = 0;
    for (auto* rows : columns.stepModels()) signalled += rows->rowsSignalled();
    delegatesUpdated = delegates.updated();
    state.ResumeTiming();
  }
  state.counters["rows_signalled"] = signalled;
  state.counters["delegates_updated"] = delegatesUpdated;
  state.counters["delegates"] = static_cast<double>(delegates.rows.size());
}
BENCHMARK(BM_OneStepStateChange)->Unit(benchmark::kMicrosecond);

// Waits for the window's next swapped frame (at most a second).
void nextFrame(QQuickWindow* window) {
  QEventLoop loop;
  QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
  QTimer::singleShot(1000, &loop, &QEventLoop::quit);
  loop.exec();
}

void BM_GlassFrame(benchmark::State& state) {
  Scene scene;
  if (scene.load(QStringLiteral(QUARNEL_SOURCE_DIR "/bench/glass_editor_scene.qml")) < 0)
    return state.SkipWithError("the scene did not load");
  scene.window->setProperty("glassShown", state.range(0) >= 1);
  scene.window->setProperty("sheetShown", state.range(0) == 2);
  for (int i = 0; i < 10; ++i) nextFrame(scene.window);  // the modal's entrance and the first blur
  auto step = scene.editor->viewModel().tests[2]->toolboxItems()[kSteps / 2];
  bool failed = false;
  for (auto _ : state) {
    step->setRunningStatus(failed ? quarnel::model::RunningStatus::success : quarnel::model::RunningStatus::failed);
    failed = !failed;
    nextFrame(scene.window);
  }
  // At rest, the modal up: the frames of a second.
  int idle = 0;
  for (int i = 0; i < 5; ++i) nextFrame(scene.window);
  auto counted = QObject::connect(scene.window, &QQuickWindow::frameSwapped, [&idle] { ++idle; });
  QEventLoop rest;
  QTimer::singleShot(1000, &rest, &QEventLoop::quit);
  rest.exec();
  QObject::disconnect(counted);
  state.counters["idle_frames"] = idle;
}
BENCHMARK(BM_GlassFrame)->Arg(0)->Arg(1)->Arg(2)->ArgName("glass")->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  QFontDatabase::addApplicationFont(QString::fromUtf8(quarnel::shell::kSymbolFontFile.data()));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
