// The editor screen in the real window over a project of 200 tests × 20 steps:
// - BM_FirstFrameWithColumns: from loading the screen to its first rendered frame with every
//   column and row built (offscreen platform unless $DISPLAY is set).
// - BM_OneStepStateChange: one step's run state changes; the time until its row is up to date
//   on the main loop, and (counter "rows_signalled") how many rows of all columns signalled a
//   change: the goal is that row alone.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdlib>
#include <memory>

#include "app/ui/qt/testing/editor_fixture.hpp"
#include "app/ui/qt/testing/fixture_shell.hpp"
#include "app/ui/shell/symbols.hpp"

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
  double load() {
    shell = std::make_unique<FixtureShell>(*quarnel::ui::qt::testing::fixtureScene("editor"),
                                           folder.path().toStdString(), false);
    editor = std::make_unique<EditorFixture>(EditorFixtureState{.scene = "editor", .tests = kTests, .steps = kSteps},
                                             folder.path().toStdString() + "/editor");
    engine = std::make_unique<QQmlApplicationEngine>();
    // The module is linked in; its qmldir lies in the resources, not beside this program.
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->rootContext()->setContextProperty(QStringLiteral("shell"), &shell->model());
    engine->rootContext()->setContextProperty(QStringLiteral("editorScreen"), &editor->model());
    QElapsedTimer clock;
    clock.start();
    engine->load(QUrl::fromLocalFile(QStringLiteral(QUARNEL_SOURCE_DIR "/app/ui/qt/tests/scene_editor.qml")));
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

void BM_OneStepStateChange(benchmark::State& state) {
  Scene scene;
  if (scene.load() < 0) return state.SkipWithError("the scene did not load");
  auto& columns = scene.editor->model().columnsModel();
  auto& tests = scene.editor->viewModel().tests;
  auto step = tests[tests.size() / 2]->toolboxItems()[kSteps / 2];
  int signalled = 0;
  bool failed = false;
  for (auto _ : state) {
    for (auto* rows : columns.stepModels()) rows->resetRowsSignalled();
    step->setRunningStatus(failed ? quarnel::model::RunningStatus::success : quarnel::model::RunningStatus::failed);
    failed = !failed;
    QCoreApplication::processEvents();  // the row's update is posted to the main loop
    signalled = 0;
    for (auto* rows : columns.stepModels()) signalled += rows->rowsSignalled();
  }
  state.counters["rows_signalled"] = signalled;
}
BENCHMARK(BM_OneStepStateChange)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  QFontDatabase::addApplicationFont(QString::fromUtf8(quarnel::ui::shell::kSymbolFontFile.data()));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
