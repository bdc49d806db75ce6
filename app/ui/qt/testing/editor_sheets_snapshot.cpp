// Opens one of the editor's sheets over the project window on a copy of the example project
// and saves it as PNG, optionally clicking a control first and checking what the click wrote:
//   quarnel_editor_sheets_snapshot <scene> <out.png> [--type objectName text] [--click objectName]...
//                                  [--expect-file text]
// Scenes: "tap-editor", "drag-editor", "unsupported", "run-blocker", "edit-test",
// "save-as-template", "enhancer" (the popover's suggestion from the loopback inference
// stand-in), "enhancer-pending" (grabbed while the request is out) and "enhancer-failed"; "interaction-table" prints every interaction type's card
// description and editor, without a window. After the first grab the actions run in order with real
// mouse and key events through the window (--type clicks a field, selects its text and types;
// --click presses a control), the window is grabbed again (to <out>-after.png), and
// --expect-file names a text that the saved test file must then hold; --expect-closed asks that
// no sheet shows any more.
#include <dlfcn.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <atomic>
#include <chrono>

#include "app/inference/inference_client.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/test_folder.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/editor/step_description.hpp"
#include "app/ui/step_editors/step_editor.hpp"
#include "app/ui/qt/editor/editor_sheets_model.hpp"
#include "app/ui/qt/main_executor.hpp"
#include "app/ui/qt/testing/fixture_shell.hpp"
#include "app/ui/qt/testing/qml_faults.hpp"
#include "app/shell/symbols.hpp"
#include "base/clock.hpp"

Q_IMPORT_QML_PLUGIN(QuarnelPlugin)

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

std::string readAll(const fs::path& folder) {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

QQuickItem* findItem(QObject* root, const QString& name) {
  if (auto* item = qobject_cast<QQuickItem*>(root); item && item->objectName() == name && item->isVisible()) return item;
  for (auto* child : root->children())
    if (auto* found = findItem(child, name)) return found;
  if (auto* item = qobject_cast<QQuickItem*>(root))
    for (auto* child : item->childItems())
      if (auto* found = findItem(child, name)) return found;
  return nullptr;
}

// At the item's centre; the backdrop, whose centre the panel covers, near its corner.
void click(QQuickWindow* window, QQuickItem* item) {
  const bool backdrop = item->objectName() == QStringLiteral("modalBackdrop");
  const QPointF centre = item->mapToScene(backdrop ? QPointF(40, 200) : QPointF(item->width() / 2, item->height() / 2));
  QMouseEvent press(QEvent::MouseButtonPress, centre, window->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QGuiApplication::sendEvent(window, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, centre, window->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QGuiApplication::sendEvent(window, &release);
}

void key(QQuickWindow* window, int code, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
  QGuiApplication::sendEvent(window, &press);
  QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
  QGuiApplication::sendEvent(window, &release);
}

// Replaces the focused field's text, one key at a time.
void type(QQuickWindow* window, const QString& text) {
  key(window, Qt::Key_A, Qt::ControlModifier);
  key(window, Qt::Key_Backspace, Qt::NoModifier);
  for (const QChar character : text) key(window, 0, Qt::NoModifier, QString(character));
}

// Every interaction type: the card's description of a fresh step in a test, of one with a
// prompt, and the editor the sheet opens for it.
int printInteractionTable() {
  struct Row {
    std::string_view type;
    model::InteractionPtr interaction;
  };
  std::vector<Row> rows;
  for (auto kind : {model::InteractionKind::builtIn, model::InteractionKind::delay, model::InteractionKind::input,
                    model::InteractionKind::drag, model::InteractionKind::logicalCondition,
                    model::InteractionKind::runTest, model::InteractionKind::scroll, model::InteractionKind::tap,
                    model::InteractionKind::visualAssert, model::InteractionKind::waitToLoad}) {
    auto interaction = model::makeTileInteraction(kind);
    rows.push_back({model::tileTitle(kind), interaction});
  }
  model::UserDefinedTemplate source;
  source.name = "Sign in";
  rows.push_back({"USER DEFINED", std::make_shared<model::UserDefinedInteraction>(source)});
  rows.push_back({"REUSE STEPS", std::make_shared<model::ReuseStepsInteraction>()});
  rows.push_back({"EXPLORATION REASONING", std::make_shared<model::ExplorationReasoningInteraction>()});
  rows.push_back({"HEALING ANNOTATION", std::make_shared<model::HealingAnnotationInteraction>()});
  std::cout << "type | description (fresh step in a test) | description (prompt \"Checkout\") | editor\n";
  for (const auto& row : rows) {
    auto step = model::ToolboxItem::make(std::string(row.type), row.interaction);
    step->setPartOfTest(true);
    const auto fresh = ui::editor::stepDescriptionMarkdown(*step);
    row.interaction->setPrompt("Checkout");
    const auto prompted = ui::editor::stepDescriptionMarkdown(*step);
    auto editor = ui::step_editors::editorFor(*row.interaction);
    std::cout << row.type << " | " << fresh << " | " << prompted << " | "
              << (editor ? std::string(ui::step_editors::editorName(*editor))
                         : std::string(ui::step_editors::kUnsupportedInteractionText))
              << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "interaction-table") return printInteractionTable();
  if (argc < 3) {
    std::cerr << "usage: quarnel_editor_sheets_snapshot <scene> <out.png> [--click name] [--expect-file text]\n";
    return 2;
  }
  const std::string scene = argv[1];
  const QString out = QString::fromLocal8Bit(argv[2]);
  struct Action {
    QString target;
    std::optional<QString> typed;
  };
  std::vector<Action> actions;
  std::string expectFile;
  bool expectClosed = false;
  for (int i = 3; i < argc;) {
    const std::string flag = argv[i];
    if (flag == "--type" && i + 2 < argc) {
      actions.push_back({QString::fromLocal8Bit(argv[i + 1]), QString::fromUtf8(argv[i + 2])});
      i += 3;
    } else if (flag == "--click" && i + 1 < argc) {
      actions.push_back({QString::fromLocal8Bit(argv[i + 1]), std::nullopt});
      i += 2;
    } else if (flag == "--expect-closed") {
      expectClosed = true;
      i += 1;
    } else if (flag == "--expect-file" && i + 1 < argc) {
      expectFile = argv[i + 1];
      i += 2;
    } else {
      std::cerr << "bad argument: " << flag << "\n";
      return 2;
    }
  }
  const char* source = std::getenv("QUARNEL_SOURCE_DIR");
  if (!source) {
    std::cerr << "QUARNEL_SOURCE_DIR is not set\n";
    return 2;
  }
  for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libGLX_mesa.so.0"})
    dlopen(driver, RTLD_LAZY | RTLD_NODELETE);

  QGuiApplication app(argc, argv);
  QTemporaryDir folder;
  QFontDatabase::addApplicationFont(QString::fromUtf8(shell::kSymbolFontFile.data()));

  // A copy of the example project, loaded as the editor loads a project.
  const fs::path root = folder.path().toStdString();
  const fs::path projectFolder = root / "Projects" / "Corner Shop";
  fs::create_directories(projectFolder.parent_path());
  fs::copy(fs::path(source) / "examples" / "corner-shop" / "project", projectFolder, fs::copy_options::recursive);
  std::vector<model::TestPtr> tests;
  for (const auto& entry : fs::directory_iterator(projectFolder))
    if (entry.is_directory()) tests.push_back(projects::loadTestFolder(entry.path()).test);
  // Steps in a test are part of it, as the project's loading marks them.
  for (const auto& each : tests)
    for (const auto& step : each->toolboxItems()) step->setPartOfTest(true);
  if (tests.empty()) {
    std::cerr << "the example project has no tests\n";
    return 1;
  }
  auto test = tests.front();

  ui::qt::QtMainExecutor main;
  base::SystemClock clock;
  projects::ProjectFileManager files([root] { return root / "Projects"; }, nullptr);
  templates::UserDefinedInteractionManager library([root] { return root / "user"; });
  auto viewModel = ui::editor::DragDropViewModel::create(
      {.mainExecutor = &main, .files = &files, .userDefinedManager = &library});
  viewModel->currentProject = projects::Project{base::Uuid::random(), "Corner Shop", projectFolder, tests};
  viewModel->tests = tests;

  auto state = ui::qt::testing::fixtureScene("project-open");
  ui::qt::testing::FixtureShell fixture(*state, root / "settings", /*animations=*/false);
  // Made after the fixture shell, which points the configuration at its own account backend.
  // The loopback inference stand-in, signed in, answers the enhancer's one request.
  inference::test::InferenceFixture inferenceWorld;
  // The pending scene's answer waits until its first frame was grabbed.
  std::atomic<bool> answerReleased{false};
  if (scene == "enhancer-failed") {
    inferenceWorld.stand.script("enhanceInteraction", {testing::InferenceBackend::reply(500, "down")});
  } else if (scene == "enhancer-pending") {
    inferenceWorld.stand.respond("enhanceInteraction", [&answerReleased](const auto&) {
      while (!answerReleased.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return testing::InferenceBackend::answer(R"({"improvedPrompt":"Tap the Email field","reasoning":"Clearer."})");
    });
  } else {
    inferenceWorld.stand.script(
        "enhanceInteraction",
        {testing::InferenceBackend::answer(
            R"({"improvedPrompt":"Tap the \"Email\" text field at the top of the sign-in form",)"
            R"("reasoning":"Names the control and where it sits, so the step finds the field on a crowded screen."})")});
  }

  ui::qt::EditorSheetsModel sheets({
      .viewModel = viewModel.get(),
      .mainExecutor = &main,
      .clock = &clock,
      .enhanceService = std::make_shared<ui::prompt_enhancer::InteractionEnhanceService>(*inferenceWorld.client),
      .platform = [] { return inference::InferencePlatform::iOS; },
  });

  QQmlApplicationEngine engine;
  // A scene that draws but reported a fault of its QML fails.
  quarnel::ui::qt::testing::QmlFaults faults;
  faults.watch(engine);
  auto models = fixture.windowModels();
  models.editorSheets = &sheets;
  models.publish(engine);
  engine.load(QUrl(QStringLiteral("qrc:/Quarnel/qml/MainWindow.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());

  const QString testId = QString::fromStdString(test->id().string());
  auto stepOfKind = [&](model::InteractionKind kind) -> model::ToolboxItemPtr {
    for (const auto& step : test->toolboxItems())
      if (step->interaction() && step->interaction()->kind() == kind) return step;
    return nullptr;
  };
  auto idOf = [](const model::ToolboxItemPtr& step) { return QString::fromStdString(step->id().string()); };
  bool opened = false;
  if (scene == "tap-editor") {
    auto tap = stepOfKind(model::InteractionKind::tap);
    opened = tap && sheets.openStep(testId, idOf(tap));
  } else if (scene == "drag-editor" || scene == "unsupported") {
    // Steps of those kinds added to the example's test, as the toolbox would.
    model::InteractionPtr interaction;
    if (scene == "drag-editor") {
      auto drag = std::make_shared<model::DragInteraction>();
      drag->setMode(core::DragMode::hardcoded);
      drag->setFrom(model::NormalizedPoint{0.333, 0.8});
      interaction = drag;
    } else {
      interaction = std::make_shared<model::ReuseStepsInteraction>();
    }
    auto step = model::ToolboxItem::make("STEP", interaction);
    step->setPartOfTest(true);
    auto steps = test->toolboxItems();
    steps.push_back(step);
    test->setToolboxItems(steps);
    opened = sheets.openStep(testId, idOf(step));
  } else if (scene == "run-blocker") {
    auto input = stepOfKind(model::InteractionKind::input);
    if (input) input->interaction()->setPrompt("$username");
    opened = sheets.checkRunBlockers(testId);
  } else if (scene == "edit-test") {
    auto input = stepOfKind(model::InteractionKind::input);
    if (input) input->interaction()->setPrompt("$username");
    opened = sheets.openEditTest(testId);
  } else if (scene == "save-as-template") {
    opened = sheets.openSaveAsTemplate(testId);
  } else if (scene == "enhancer" || scene == "enhancer-failed" || scene == "enhancer-pending") {
    auto tap = stepOfKind(model::InteractionKind::tap);
    opened = tap && sheets.openEnhancer(testId, idOf(tap), 600, 160);
  }
  if (!opened) {
    std::cerr << "cannot open the scene " << scene << "\n";
    return 2;
  }

  int status = 1;
  auto grabTo = [&](const QString& file) {
    QImage image = window->grabWindow();
    if (!image.save(file)) {
      std::cerr << "cannot write " << file.toStdString() << "\n";
      return false;
    }
    return true;
  };
  // The enhancer's answer comes back from a worker; the grab waits for it.
  auto settled = [&] {
    auto popover = sheets.enhancer();
    return !popover.shown || scene == "enhancer-pending" || popover.state != "loading";
  };
  // The surrounding steps the enhancer's one request carried, as the backend received them.
  auto printEnhanceRequest = [&] {
    for (const auto& request : inferenceWorld.stand.functionRequests()) {
      if (request.body.find("enhanceInteraction") == std::string::npos) continue;
      const auto at = request.body.find("\"surroundingSteps\"");
      std::cout << "enhance request surroundingSteps: "
                << (at == std::string::npos ? std::string("(absent)") : request.body.substr(at, request.body.find(']', at) - at + 1))
                << "\n";
    }
  };
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, window, [&] {
    if (!settled()) return;
    poll.stop();
    QTimer::singleShot(400, window, [&] {
      if (!grabTo(out)) return QGuiApplication::exit(1);
      if (scene == "enhancer-pending") {
        std::cout << "popover state at the grab: " << sheets.enhancer().state.toStdString() << "\n";
        answerReleased = true;
      }
      if (scene.rfind("enhancer", 0) == 0 && scene != "enhancer-pending") printEnhanceRequest();
      if (actions.empty()) return QGuiApplication::exit(0);
      for (const auto& action : actions) {
        auto* target = findItem(window->contentItem(), action.target);
        if (!target) {
          std::cerr << "no visible item " << action.target.toStdString() << "\n";
          return QGuiApplication::exit(1);
        }
        // A field takes the focus as a click would, also one scrolled out of view.
        if (action.typed) target->forceActiveFocus(Qt::MouseFocusReason);
        else click(window, target);
        QGuiApplication::processEvents();
        if (action.typed) type(window, *action.typed);
        QGuiApplication::processEvents();
      }
      viewModel->waitForPendingSaves();
      QTimer::singleShot(400, window, [&] {
        QString after = out;
        after.replace(".png", "-after.png");
        status = grabTo(after) ? 0 : 1;
        if (!expectFile.empty()) {
          const auto written = readAll(projects::testFolderURL(projectFolder, test->id()));
          const bool holds = written.find(expectFile) != std::string::npos;
          std::cout << (holds ? "ok   " : "FAIL ") << "saved test file holds \"" << expectFile << "\"\n";
          if (!holds) status = 1;
        }
        if (expectClosed) {
          bool anyShown = false;
          for (const auto& overlay : sheets.overlays()) anyShown |= overlay.toMap().value("shown").toBool();
          std::cout << (anyShown ? "FAIL " : "ok   ") << "every sheet closed\n";
          if (anyShown) status = 1;
        }
        std::cout << "template library: " << library.templates().size() << " template(s)";
        for (const auto& each : library.templates()) std::cout << " \"" << each.name << "\"";
        std::cout << "\n";
        QGuiApplication::exit(status);
      });
    });
  });
  poll.start(50);
  QTimer::singleShot(30000, &app, [] {
    std::cerr << "no settled frame within 30 seconds\n";
    QGuiApplication::exit(1);
  });
  status = QGuiApplication::exec();
  return faults.report() ? 1 : status;
}
