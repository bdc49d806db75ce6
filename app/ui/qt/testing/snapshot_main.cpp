// Saves one scene of the main window with a fixture state as PNG, and checks sampled pixels:
//   quarnel_snapshot <scene> <out.png> [--sample x,y,rrggbb,tolerance]...
// It waits for the models to settle and for two rendered frames, then grabs the window. A
// sample fails when any channel is further than the tolerance from the colour given; every
// sample prints what it found.
#include <dlfcn.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "app/ui/qt/capture/capture_playback_panel.hpp"
#include "app/ui/qt/suites/suite_panels.hpp"
#include "app/ui/qt/testing/editor_fixture.hpp"
#include "app/ui/qt/testing/authoring_fixture.hpp"
#include "app/ui/qt/testing/fixture_shell.hpp"
#include "app/ui/qt/testing/scheduler_fixture.hpp"
#include "app/ui/qt/testing/qml_faults.hpp"
#include "app/shell/symbols.hpp"

Q_IMPORT_QML_PLUGIN(QuarnelPlugin)

namespace {

// The first visible item of that name in the visual tree below `item`.
// A pointer event as the window system would deliver it, at a point of the window.
void sendMouse(QQuickWindow* window, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, window->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QGuiApplication::sendEvent(window, &event);
}

QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (!item) return nullptr;
  if (item->objectName() == name && item->isVisible()) return item;
  for (auto* child : item->childItems())
    if (auto* found = findItem(child, name)) return found;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: quarnel_snapshot <scene> <out.png> [--sample x,y,rrggbb,tolerance]...\n";
    return 2;
  }
  struct Sample {
    int x, y, tolerance;
    QColor colour;
  };
  std::vector<Sample> samples;
  // Each sample is a pair of arguments: "--sample" and its "x,y,colour,tolerance".
  for (int i = 3; i < argc; i += 2) {
    QStringList parts = QString::fromLocal8Bit(i + 1 < argc ? argv[i + 1] : "").split(',');
    if (std::string(argv[i]) != "--sample" || parts.size() != 4) {
      std::cerr << "bad argument: " << argv[i] << "\n";
      return 2;
    }
    samples.push_back({parts[0].toInt(), parts[1].toInt(), parts[3].toInt(), QColor("#" + parts[2])});
  }
  // The scheduler's scenes draw over the window of an open project.
  const bool schedulerScene = std::string(argv[1]).rfind("scheduler", 0) == 0;
  auto state = quarnel::ui::qt::testing::fixtureScene(schedulerScene ? "project-open" : argv[1]);
  if (!state) {
    std::cerr << "unknown scene: " << argv[1] << "\n";
    return 2;
  }
  // Mesa unloads its driver before the leak check runs, which leaves the driver's process-
  // lifetime allocations unattributable; pinning it keeps them nameable for the suppressions.
  for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libGLX_mesa.so.0"}) {
    dlopen(driver, RTLD_LAZY | RTLD_NODELETE);
  }
  QGuiApplication app(argc, argv);
  QTemporaryDir folder;
  QFontDatabase::addApplicationFont(QString::fromUtf8(quarnel::shell::kSymbolFontFile.data()));
  quarnel::ui::qt::testing::FixtureShell fixture(*state, folder.path().toStdString(), /*animations=*/false);
  if (std::string(argv[1]) == "folder-panel") fixture.presentFolderPanel(true);
  const bool videoScene = std::string(argv[1]).rfind("playback-video", 0) == 0;
  if (const std::string scene = argv[1]; scene == "history" || scene == "playback" || scene == "healing" || videoScene) {
    auto& overlays = fixture.editorOverlays();
    overlays.openRunHistory(overlays.firstTestId());
    if (scene == "playback" || videoScene) {
      // The newest run, the failed one, with its recording.
      auto* history = static_cast<quarnel::ui::qt::RunHistoryModel*>(overlays.runHistory());
      history->selectRun(history->runRows()->runIdAt(0));
      history->viewRecording();
      // The gallery on the last frame, the failure's, with its touch.
      auto* playback = static_cast<quarnel::ui::qt::CapturePlaybackPanel*>(overlays.playback());
      playback->selectTab("frames");
      playback->selectFrame(2);
      // "playback-video-<frame>": the video tab, its player then moved to that frame's time.
      if (videoScene) playback->selectTab("video");
    }
  } else if (scene == "test-analytics" || scene == "test-costs") {
    fixture.editorOverlays().openTestAnalytics(fixture.editorOverlays().firstTestId());
  } else if (scene == "suite-costs" || scene == "suite-analytics") {
    fixture.editorOverlays().openSuiteAnalytics(fixture.suiteId(QStringLiteral("Smoke")));
  } else if (scene == "project-analytics") {
    fixture.editorOverlays().openProjectAnalytics();
  } else if (scene == "suite-edit" || scene == "suite-edit-dashboard") {
    // "Smoke" (teal) being edited into azure, its parent picker closed; "suite-edit-dashboard":
    // the cost dashboard opened from the toolbar over it.
    auto* sheets = static_cast<quarnel::ui::qt::SuiteSheetsModel*>(fixture.editorOverlays().suiteSheets());
    sheets->showEdit(fixture.suiteId(QStringLiteral("Smoke")));
    sheets->chooseSwatch(5);
    if (scene == "suite-edit-dashboard") fixture.projectScreen().openCostDashboard();
  } else if (scene == "cost-dashboard" || scene == "cost-dashboard-empty") {
    fixture.projectScreen().openCostDashboard();
  } else if (scene == "project-settings" || scene == "project-deletion") {
    fixture.projectScreen().activate(QStringLiteral("projectSettings"));
    if (scene == "project-settings") fixture.setPickedFolder(QStringLiteral("ShopAndroid"));
  } else if (scene == "account-backups") {
    // The backup list over the account panel, which stays open beneath it.
    fixture.projectScreen().activate(QStringLiteral("settings"));
    fixture.projectScreen().manageBackups();
  } else if (scene == "due-run") {
    fixture.raiseDueRun(QStringLiteral("android"));
  } else if (scene == "agent-badge") {
    fixture.setAgentController(QStringLiteral("CLAUDE CODE"));
  } else if (scene == "agent-panels" || scene == "agent-panels-due-run") {
    // The badge in the toolbar, under the import's overlay mid-build; "agent-panels-due-run":
    // a scheduled run falls due meanwhile, its card over the overlay.
    fixture.setAgentController(QStringLiteral("CLAUDE CODE"));
    for (const char* step : {"detect", "parse", "import", "build"}) fixture.advanceImport(QString::fromLatin1(step));
    if (scene == "agent-panels-due-run") fixture.raiseDueRun(QStringLiteral("android"));
  }
  std::unique_ptr<quarnel::ui::qt::testing::SchedulerFixture> scheduler;
  if (schedulerScene) {
    scheduler = std::make_unique<quarnel::ui::qt::testing::SchedulerFixture>(fixture.presentation(),
                                                                             folder.path().toStdString() + "/scheduler");
    if (std::string(argv[1]) == "scheduler-progress" || std::string(argv[1]) == "scheduler-progress-due-run") {
      scheduler->showBuildInProgress();
      // Another scheduled run falls due meanwhile: its card over the progress.
      if (std::string(argv[1]) == "scheduler-progress-due-run") fixture.raiseDueRun(QStringLiteral("android"));
    } else {
      scheduler->seedEvents();
      fixture.projectScreen().activate(QStringLiteral("testScheduler"));
    }
  }
  if (std::string(argv[1]) == "update-sheet") {
    fixture.updates().refresh();
    fixture.model().presentUpdateSheet();
  }

  // The editor's scenes ("editor", "editor-empty", …, "editor-drag": mid-drag of a tile into
  // the second test, its file read back after the drop, and "editor-template": a template's
  // edit column open beside the toolbox).
  std::string scene = argv[1];
  bool dragScene = scene == "editor-drag";
  bool templateScene = scene == "editor-template";
  // "editor-test-drag": the first test's header dragged by its handle with pointer events over
  // the second test's header, pictured mid-drag; let go, the files on disk hold the new order.
  // "editor-healing": a test without steps being healed beside the others.
  bool headerDragScene = scene == "editor-test-drag";
  bool healingScene = scene == "editor-healing";
  std::unique_ptr<quarnel::ui::qt::testing::EditorFixture> editor;
  if (scene.rfind("editor", 0) == 0) {
    editor = std::make_unique<quarnel::ui::qt::testing::EditorFixture>(
        quarnel::ui::qt::testing::EditorFixtureState{.scene = dragScene || templateScene || headerDragScene || healingScene ? "editor" : scene},
        folder.path().toStdString() + "/editor");
  }
  if (templateScene) {
    editor->addTemplateInstance(QStringLiteral("Checkout"));
    editor->editTemplate();
  }
  if (healingScene) editor->healEmptyTest(QStringLiteral("Healed"));

  // Made before the engine, so that the scene's bindings never outlive it.
  quarnel::ui::qt::testing::AuthoringFixture authoring;
  QQmlApplicationEngine engine;
  // A scene that draws but reported a fault of its QML fails.
  quarnel::ui::qt::testing::QmlFaults faults;
  faults.watch(engine);
  auto models = fixture.windowModels();
  if (editor) {
    models.editorScreen = &editor->model();
    // The editor's scenes open their panels over the editor's own project.
    models.editorOverlays = &editor->overlays();
  }
  if (scheduler) {
    models.schedulers = &scheduler->host();
    models.schedulerProgress = &scheduler->progress();
  }
  models.authoring = &authoring.model();
  models.publish(engine);
  engine.rootContext()->setContextProperty(QStringLiteral("authoringSession"), &authoring.panelSession());
  engine.rootContext()->setContextProperty(QStringLiteral("authoringFixture"), &authoring);
  // A scene of its own (the shared components) comes as a QML file; the others are the window.
  QByteArray sceneFile = qgetenv("QUARNEL_SNAPSHOT_QML");
  engine.load(sceneFile.isEmpty() ? QUrl(QStringLiteral("qrc:/Quarnel/qml/MainWindow.qml"))
                                  : QUrl::fromLocalFile(QString::fromLocal8Bit(sceneFile)));
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());

  QString out = QString::fromLocal8Bit(argv[2]);
  int frames = 0;
  int status = 1;
  // The first refresh and the coordinators' start run as posted tasks; frames after them show
  // the settled state.
  // The drag scene presses the "TAP" tile and moves it over the second test's first step;
  // the picture is taken with the ghost and the gap the drop would open.
  int dragDelay = 0;
  // The cost section is the analytics' last block: the scene scrolls their body to its end.
  // The healing scene scrolls the failed run's detail to its incidents.
  if (scene == "test-costs" || scene == "suite-costs" || scene == "healing") {
    dragDelay = 300;
    QTimer::singleShot(300, window, [&] {
      QQuickItem* item =
          findItem(window->contentItem(), scene == "healing" ? QStringLiteral("healingRow") : QStringLiteral("costSection"));
      while (item && !item->property("contentY").isValid()) item = item->parentItem();
      if (!item) {
        std::cerr << "the scene's last block is missing\n";
        QGuiApplication::exit(1);
        return;
      }
      double end = item->property("contentHeight").toDouble() - item->height();
      item->setProperty("contentY", std::max(0.0, end));
    });
  }
  // The settings sheet with its Android folder chosen and an AVD picked; or its deletion sheet
  // with the phrase typed. The sheet's panel exists once the window has drawn it.
  if (scene == "project-settings" || scene == "project-deletion") {
    dragDelay = 400;
    QTimer::singleShot(200, window, [&] {
      auto* panel = fixture.projectSettings().current();
      if (!panel) {
        std::cerr << "the settings sheet is missing\n";
        QGuiApplication::exit(1);
        return;
      }
      if (scene == "project-settings") {
        panel->browse(QStringLiteral("android"));
        panel->choosePickerEntry(QStringLiteral("android"), QStringLiteral("Pixel_7_API_34"));
      } else {
        panel->deleteProject();
        panel->setConfirmationText(QStringLiteral("delete Shop"));
      }
    });
  }
  // The event editor opened on the pinned event whose device is gone.
  if (scene == "scheduler-editor") {
    dragDelay = 400;
    QTimer::singleShot(200, window, [&] {
      auto* panel = scheduler->host().current();
      if (!panel || panel->rows().isEmpty()) {
        std::cerr << "the scheduler is missing\n";
        QGuiApplication::exit(1);
        return;
      }
      panel->edit(panel->rows().front().value<quarnel::ui::qt::ScheduleEventRowView>().id);
    });
  }
  if (dragScene) {
    dragDelay = 600;
    QTimer::singleShot(300, window, [&] {
      auto* tile = findItem(window->contentItem(), QStringLiteral("tile_TAP"));
      auto* target = findItem(window->contentItem(), QStringLiteral("column_Checkout"));
      if (!tile || !target) {
        std::cerr << "the drag scene's tile or column is missing\n";
        QGuiApplication::exit(1);
        return;
      }
      auto start = tile->mapToScene(QPointF(40, 20));
      auto end = target->mapToScene(QPointF(150, 120));
      auto& model = *editor->model().drag();
      model.beginTileDrag(1, start.x(), start.y(), 40, 20, tile->width(), tile->height());
      for (int step = 1; step <= 12; ++step) {
        double t = step / 12.0;
        model.moveDrag(start.x() + (end.x() - start.x()) * t, start.y() + (end.y() - start.y()) * t);
      }
    });
  }
  QPointF headerDropPoint;
  bool released = false;
  if (headerDragScene) {
    dragDelay = 600;
    QTimer::singleShot(300, window, [&] {
      auto* login = findItem(window->contentItem(), QStringLiteral("column_Log in"));
      auto* checkout = findItem(window->contentItem(), QStringLiteral("column_Checkout"));
      auto* handle = login ? findItem(login, QStringLiteral("dragHandle")) : nullptr;
      auto* header = checkout ? findItem(checkout, QStringLiteral("header")) : nullptr;
      if (!handle || !header) {
        std::cerr << "the header drag scene's handle or header is missing\n";
        QGuiApplication::exit(1);
        return;
      }
      auto start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
      headerDropPoint = header->mapToScene(QPointF(header->width() / 2, header->height() / 2));
      sendMouse(window, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
      for (int step = 1; step <= 16; ++step) {
        double t = step / 16.0;
        sendMouse(window, QEvent::MouseMove, start + (headerDropPoint - start) * t, Qt::NoButton, Qt::LeftButton);
      }
    });
  }
  auto shows = [](const QImage& image, const Sample& sample) {
    QColor found = image.pixelColor(sample.x, sample.y);
    return std::abs(found.red() - sample.colour.red()) <= sample.tolerance &&
           std::abs(found.green() - sample.colour.green()) <= sample.tolerance &&
           std::abs(found.blue() - sample.colour.blue()) <= sample.tolerance;
  };
  auto samplesShow = [&](const QImage& image) {
    return std::all_of(samples.begin(), samples.end(), [&](const Sample& sample) { return shows(image, sample); });
  };
  // A scene may still be moving when the picture is due (a drag's gap opening, the strip
  // gliding, on a machine whose cores are busy): it is taken once every sample shows, or as it
  // stands when the settling time is up, and judged then.
  QElapsedTimer settling;
  bool grabbing = false;
  constexpr qint64 kSettlingMilliseconds = 8000;
  std::function<void()> armGrab = [&] {
    settling.start();
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
      if (++frames < 2) {
        window->update();
        return;
      }
      if (released || grabbing) return;
      // The software renderer swaps a frame inside grabWindow: without the guard each grab
      // would start another from within itself until the stack ran out.
      grabbing = true;
      QImage image = window->grabWindow();
      grabbing = false;
      if (!samplesShow(image) && settling.elapsed() < kSettlingMilliseconds) {
        QTimer::singleShot(50, window, [window] { window->update(); });
        return;
      }
      status = image.save(out) ? 0 : 1;
      if (status != 0) std::cerr << "cannot write " << out.toStdString() << "\n";
      for (const auto& sample : samples) {
        QColor found = image.pixelColor(sample.x, sample.y);
        bool near = shows(image, sample);
        std::cout << (near ? "ok   " : "FAIL ") << sample.x << "," << sample.y << " expected "
                  << sample.colour.name().toStdString() << " found " << found.name().toStdString() << "\n";
        if (!near) status = 1;
      }
      if (dragScene) {
        // Let go: the step goes into the test and its folder on disk holds it.
        editor->model().drag()->endDrag();
        std::cout << "saved:";
        for (const auto& title : editor->savedStepTitles(QStringLiteral("Checkout"))) std::cout << " " << title.toStdString();
        std::cout << "\n";
      }
      if (headerDragScene) {
        // The picture is the one mid-drag: frames swapped after the release draw nothing more.
        if (released) return;
        released = true;
        if (!findItem(window->contentItem(), QStringLiteral("testDragPreview")) ||
            !findItem(window->contentItem(), QStringLiteral("reorderOutline"))) {
          std::cerr << "the drag preview or the headers' outline is not shown mid-drag\n";
          status = 1;
        }
        // Let go over the header: the tests are reordered on a later turn and all saved.
        sendMouse(window, QEvent::MouseButtonRelease, headerDropPoint, Qt::LeftButton, Qt::NoButton);
        QTimer::singleShot(200, window, [&] {
          auto order = editor->savedTestOrder();
          std::cout << "saved order: " << order.join(QStringLiteral(", ")).toStdString() << "\n";
          if (order != QStringList{QStringLiteral("Checkout"), QStringLiteral("Log in")}) status = 1;
          QGuiApplication::exit(status);
        });
        return;
      }
      QGuiApplication::exit(status);
    });
    window->update();
  };
  if (videoScene) {
    // "playback-video-<frame>": once the recording has loaded, the frame is chosen and the
    // player sought to its time (choosing a frame leaves the player alone), and the picture is
    // taken when the player stands there.
    const int frame = std::stoi(scene.substr(scene.rfind('-') + 1));
    auto* poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [&fixture, &armGrab, window, poll, frame, chosen = false]() mutable {
      auto* playback = static_cast<quarnel::ui::qt::CapturePlaybackPanel*>(fixture.editorOverlays().playback());
      auto* player = findItem(window->contentItem(), QStringLiteral("capturePlayer"));
      if (!playback || !player || playback->videoState() != QStringLiteral("ready")) return;
      if (!chosen) {
        chosen = true;
        playback->selectFrame(frame);
        QMetaObject::invokeMethod(player, "seek", Q_ARG(QVariant, playback->selectedFrameVideoSeconds()));
        return;
      }
      if (std::abs(player->property("positionSeconds").toDouble() - playback->selectedFrameVideoSeconds()) > 0.1) return;
      poll->stop();
      armGrab();
    });
    poll->start(100);
  } else {
    QTimer::singleShot(300 + dragDelay, window, armGrab);
  }
  QTimer::singleShot(videoScene ? 60000 : 20000, &app, [&fixture, window, videoScene] {
    if (videoScene) {
      auto* playback = static_cast<quarnel::ui::qt::CapturePlaybackPanel*>(fixture.editorOverlays().playback());
      auto* player = findItem(window->contentItem(), QStringLiteral("capturePlayer"));
      std::cerr << "the video scene did not settle: state "
                << (playback ? playback->videoState().toStdString() : std::string("no panel")) << ", position "
                << (player ? player->property("positionSeconds").toDouble() : -1.0) << " of "
                << (playback ? playback->selectedFrameVideoSeconds() : -1.0) << "\n";
    }
    std::cerr << "no frame in time\n";
    QGuiApplication::exit(1);
  });
  QGuiApplication::exec();
  return faults.report() ? 1 : status;
}
