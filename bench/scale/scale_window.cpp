// The scale benchmark's window driver: the editor's real view models over a workspace written
// by quarnel_scale_driver, and the window's own QML (the editor screen with the editor's
// overlays over it, as the project screen shows them) on the offscreen platform, or on
// $DISPLAY when one is set. It measures one operation once and prints its JSON line.
//
//   quarnel_scale_window <work folder> <series> <operation> <n>
//
// project: load (the project window's load of the project into the editor), first_frame (the
// window on screen without a project: from the load's start to the first frame of the editor
// with the project open), save_one (the
// editor's save of one edited test); history: panel_first_frame (the run history of a test
// opened over the editor, until its first frame), project_analytics, suite_analytics (the
// same for the project's and a suite's analytics).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "app/costs/cost_estimation_service.hpp"
#include "app/environment/environment.hpp"
#include "app/history/history_storage.hpp"
#include "app/history/test_filter_service.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/distributed_notification_center.hpp"
#include "app/model/schema_compatibility.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/test_folder.hpp"
#include "app/shell/symbols.hpp"
#include "app/suites/suite_data.hpp"
#include "app/suites/suite_service.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/editor/editor_screen.hpp"
#include "app/ui/qt/editor/editor_screen_model.hpp"
#include "app/ui/qt/editor/test_report_model.hpp"
#include "app/ui/qt/history/history_panels.hpp"
#include "app/ui/qt/main_executor.hpp"
#include "app/ui/qt/window_models.hpp"
#include "base/clock.hpp"
#include "base/serial_queue.hpp"
#include "base/user_defaults.hpp"
#include "bench/scale/scale_data.hpp"
#include "bench/scale/scale_measure.hpp"

Q_IMPORT_QML_PLUGIN(QuarnelPlugin)

namespace {

namespace fs = std::filesystem;
using namespace quarnel;
using namespace quarnel::bench::scale;

// No device: the benchmark starts no run.
class NoRunEngine final : public ui::editor::EditorRunEngine {
 public:
  void run(const model::TestPtr&, const std::vector<model::TestPtr>&, std::function<void()> done) override { done(); }
  void cancel() override {}
  bool isDeviceConnected() const override { return false; }
  std::string platformDisplayName() const override { return "Android"; }
};

// No AI authoring session runs beside the benchmark's editor.
class NoAuthoringSessions final : public projects::AuthoringSessions {
 public:
  int activeSessionCount() const override { return 0; }
  void stopRunningSession() override {}
};

// The editor as the program's root makes it for the project window, over the work folder.
struct EditorWorld {
  ui::qt::QtMainExecutor main;
  NoRunEngine engine;
  projects::ProjectFileManager files{projects::currentProjectsRoot, nullptr};
  base::SerialQueue background{"scale-editor"};
  base::UserDefaults defaults{fs::path(std::getenv("HOME")) / "defaults.json"};
  templates::UserDefinedInteractionManager library{[] { return environment::userDataRoot(); }};
  history::TestFilterService filter;
  model::SchemaCompatibilityCenter schemaCompatibility{main};
  NoAuthoringSessions authoringSessions;
  suites::SuiteStorage suiteStorage{{}, {}};
  // Never started: the window is the only instance.
  instances::DistributedNotificationCenter busCenter{fs::temp_directory_path() / "quarnel-scale-bus", "scale"};
  instances::CrossProcessBus bus{busCenter, instances::InstanceIdentity::make(::getpid())};
  suites::SuiteService suites{{.mainExecutor = &main, .storage = &suiteStorage, .bus = &bus,
                               .track = [](environment::AnalyticsEvent, const environment::AnalyticsProperties&) {},
                               .now = [] { return base::SystemClock().now(); }}};
  std::shared_ptr<ui::editor::DragDropViewModel> editor = ui::editor::DragDropViewModel::create(
      {.mainExecutor = &main, .files = &files, .engine = &engine, .suites = &suites, .filter = &filter,
       .userDefinedManager = &library});
  std::shared_ptr<projects::ProjectManagerViewModel> projectManager = makeProjectManager();
  // No AI authoring session writes a test here.
  base::Observable<std::optional<base::Uuid>> authoringTestId;
  ui::editor::EditorScreen screen{{.mainExecutor = &main,
                                   .background = &background,
                                   .viewModel = editor,
                                   .defaults = &defaults,
                                   .testRunHolderCount = [] { return std::size_t{0}; },
                                   .saveTemplate = [this](const model::UserDefinedTemplate& saved) { library.saveTemplate(saved); },
                                   .now = [] { return base::SystemClock().now(); },
                                   .authoringTestId = &authoringTestId,
                                   .agentImportsFolder = {}}};
  history::HistoryStorage historyStorage;
  costs::CostEstimationService costs{std::make_shared<base::SystemClock>(), projects::currentProjectsRoot};
  ui::qt::TestReportModel testReport{*editor, [this](const model::Test& test) {
                                       return editor->currentProject && historyStorage.hasRuns(test.id(), editor->currentProject->path);
                                     }};
  ui::qt::EditorScreenModel screenModel{screen, main};
  std::unique_ptr<ui::qt::EditorOverlaysModel> overlays = makeOverlays();
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QQuickWindow* window = nullptr;

  std::shared_ptr<projects::ProjectManagerViewModel> makeProjectManager() {
    projects::ProjectManagerServices services;
    services.mainExecutor = &main;
    services.files = &files;
    services.suites = &suites;
    services.schemaCompatibility = &schemaCompatibility;
    services.authoring = &authoringSessions;
    services.activeProcessorCount = [] { return std::thread::hardware_concurrency(); };
    // The benchmark's window is shown once and never activated again.
    services.observeDidBecomeActive = [](std::function<void()>) { return base::Subscription{}; };
    return projects::ProjectManagerViewModel::create(services);
  }

  std::unique_ptr<ui::qt::EditorOverlaysModel> makeOverlays() {
    ui::qt::EditorOverlaySeams seams;
    seams.storage = &historyStorage;
    seams.projectFolder = [this]() -> std::optional<fs::path> {
      if (!editor->currentProject) return std::nullopt;
      return editor->currentProject->path;
    };
    seams.tests = [this] { return editor->tests; };
    seams.now = [] { return base::SystemClock().now(); };
    seams.costFigures = &costs;
    seams.suites = &suites;
    seams.saveTestWithId = [this](const base::Uuid& id) { editor->saveTestWithId(id); };
    seams.deleteTest = [this](const model::TestPtr& test) { editor->deleteTest(test); };
    seams.listedTests = [this] { return editor->filteredTests(); };
    return std::make_unique<ui::qt::EditorOverlaysModel>(std::move(seams));
  }

  // The project window's load of the series' project into the editor, on the main loop.
  bool loadProject() {
    projectManager->refreshAvailableProjects();
    QEventLoop loop;
    bool done = false;
    projectManager->loadProject(kProjectName, editor, true, [&] {
      done = true;
      loop.quit();
    });
    if (!done) loop.exec();
    if (!editor->currentProject) return false;
    // The root points the suites at the project the window opened (its project-changed hook).
    suites.setProject(editor->currentProject->path);
    return true;
  }

  // Loads the window's scene without a project and waits for its first frame: the window is
  // on screen before a project opens.
  bool showWindow() {
    engine_ = std::make_unique<QQmlApplicationEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/"));
    ui::qt::WindowModels{.editorOverlays = overlays.get(), .editorScreen = &screenModel, .testReport = &testReport}.publish(*engine_);
    engine_->load(QUrl::fromLocalFile(QStringLiteral(QUARNEL_SOURCE_DIR "/bench/scale/scale_window.qml")));
    if (engine_->rootObjects().isEmpty()) return false;
    window = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
    return window && nextFrame();
  }

  // The project screen makes the editor and its overlays for the open project.
  bool openEditor() {
    window->setProperty("projectOpen", true);
    return nextFrame();
  }

  bool nextFrame() {
    QEventLoop loop;
    bool swapped = false;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
      swapped = true;
      loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    window->requestUpdate();
    loop.exec();
    QObject::disconnect(connection);
    return swapped;
  }
};

std::map<fs::path, fs::file_time_type> testFolderTimes(const fs::path& project) {
  std::map<fs::path, fs::file_time_type> times;
  for (const auto& entry : fs::directory_iterator(project)) {
    if (!entry.is_directory() || !entry.path().filename().string().starts_with("test_")) continue;
    std::error_code error;
    times[entry.path()] = fs::last_write_time(entry.path() / "metadata.json", error);
  }
  return times;
}

int measureProject(EditorWorld& world, const std::string& op, long n) {
  const auto data = bytesOnDisk(projectFolder());
  if (op == "first_frame" && !world.showWindow()) return std::cerr << "the window drew no frame\n", 1;
  Measurement measured;
  if (op == "load" || op == "first_frame") {
    if (!world.loadProject()) return std::cerr << "the project did not load\n", 1;
    if (op == "first_frame" && !world.openEditor()) return std::cerr << "the editor drew no frame\n", 1;
    measured.stop();
    if (static_cast<long>(world.editor->tests.size()) != n) return std::cerr << "tests missing\n", 1;
    report("project", op, n, measured, data);
    return 0;
  }
  if (op != "save_one") return std::cerr << "unknown project operation " << op << "\n", 2;
  if (!world.loadProject()) return std::cerr << "the project did not load\n", 1;
  const auto before = testFolderTimes(projectFolder());
  // The tester changes one step's prompt of a test in the middle of the project.
  auto test = world.editor->tests[static_cast<std::size_t>(n / 2)];
  test->toolboxItems()[1]->interaction()->setPrompt("$email edited");
  // Past the file system's time stamp granularity, so a rewritten folder shows.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  measured.restart();
  world.editor->saveTestWithId(test->id());
  world.editor->waitForPendingSaves();
  measured.stop();
  int rewritten = 0;
  for (const auto& [folder, time] : testFolderTimes(projectFolder())) rewritten += before.at(folder) != time;
  if (rewritten != 1) return std::cerr << "saving one test rewrote " << rewritten << " test folders\n", 1;
  report("project", op, n, measured, data);
  return 0;
}

int measureHistory(EditorWorld& world, const std::string& op, long n) {
  const auto data = bytesOnDisk(projectFolder());
  if (!world.showWindow() || !world.loadProject() || !world.openEditor()) return std::cerr << "the editor did not show the project\n", 1;
  auto& overlays = *world.overlays;
  Measurement measured;
  if (op == "panel_first_frame") {
    overlays.openRunHistory(overlays.firstTestId());
    if (!overlays.runHistory() || !world.nextFrame()) return std::cerr << "the run history did not show\n", 1;
  } else if (op == "project_analytics") {
    overlays.openProjectAnalytics();
    if (!overlays.projectAnalytics() || !world.nextFrame()) return std::cerr << "the project analytics did not show\n", 1;
  } else if (op == "suite_analytics") {
    const auto suite = world.suites.suitesList.value().front().id;
    overlays.openSuiteAnalytics(QString::fromStdString(suite.string()));
    if (!overlays.suiteAnalytics() || !world.nextFrame()) return std::cerr << "the suite analytics did not show\n", 1;
  } else {
    return std::cerr << "unknown history operation " << op << "\n", 2;
  }
  measured.stop();
  report("history", op, n, measured, data);
  return 0;
}

// Offscreen has no OpenGL: the software renderer, chosen up front as the program does.
void chooseRenderer() {
  if (!std::getenv("DISPLAY")) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: quarnel_scale_window <work folder> <series> <operation> <n>\n";
    return 2;
  }
  useWorkFolder(argv[1]);
  chooseRenderer();
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  QFontDatabase::addApplicationFont(QString::fromUtf8(quarnel::shell::kSymbolFontFile.data()));
  const std::string series = argv[2], op = argv[3];
  const long n = std::stol(argv[4]);
  try {
    EditorWorld world;
    int status = series == "project"   ? measureProject(world, op, n)
                 : series == "history" ? measureHistory(world, op, n)
                                       : (std::cerr << "unknown series " << series << "\n", 2);
    world.editor->waitForPendingSaves();
    return status;
  } catch (const std::exception& error) {
    std::cerr << series << "/" << op << " failed: " << error.what() << "\n";
    return 1;
  }
}
