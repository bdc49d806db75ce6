// Qt Quick Test over the fixture shell: each test file gets a fresh engine whose `shell` is a
// fixture in the scene QUARNEL_FIXTURE_SCENE names ("requirements" by default), exposed to
// the tests as `fixture` too.
#include <dlfcn.h>

#include <QFontDatabase>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <memory>
#include <string>

#include "app/ui/qt/testing/editor_fixture.hpp"
#include "app/ui/qt/testing/editor_sheets_fixture.hpp"
#include "app/ui/qt/testing/enhancer_fixture.hpp"
#include "app/ui/qt/testing/agent_integration_fixture.hpp"
#include "app/ui/qt/testing/authoring_fixture.hpp"
#include "app/ui/qt/testing/fixture_shell.hpp"
#include "app/ui/qt/testing/healing_fixture.hpp"
#include "app/ui/qt/testing/local_support_fixture.hpp"
#include "app/ui/qt/testing/preview_fixture.hpp"
#include "app/ui/qt/testing/qml_faults.hpp"
#include "app/ui/qt/testing/qt_thread_exit.hpp"
#include "app/ui/qt/testing/scheduler_fixture.hpp"
#include "app/ui/qt/window_models.hpp"
#include "app/shell/symbols.hpp"

Q_IMPORT_QML_PLUGIN(QuarnelPlugin)

class Setup : public QObject {
  Q_OBJECT
 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    faults.watch(*engine);
    QFontDatabase::addApplicationFont(QString::fromUtf8(quarnel::shell::kSymbolFontFile.data()));
    QByteArray scene = qgetenv("QUARNEL_FIXTURE_SCENE");
    // The preview's scene shows its pane alone over the window of an open project list.
    auto state = quarnel::ui::qt::testing::fixtureScene(
        scene.isEmpty()          ? "requirements"
        : scene == "preview"     ? "projects"
        : scene == "scheduler"   ? "project-open"
                                 : scene.toStdString());
    folder_ = std::make_unique<QTemporaryDir>();
    fixture_ = std::make_unique<quarnel::ui::qt::testing::FixtureShell>(*state, folder_->path().toStdString());
    auto models = fixture_->windowModels();
    engine->rootContext()->setContextProperty(QStringLiteral("fixture"), fixture_.get());
    // The editor's scenes bring the editor screen over a project made from the example.
    std::string name = scene.toStdString();
    if (name.rfind("editor", 0) == 0) {
      editor_ = std::make_unique<quarnel::ui::qt::testing::EditorFixture>(
          quarnel::ui::qt::testing::EditorFixtureState{.scene = name}, folder_->path().toStdString() + "/editor");
      models.editorScreen = &editor_->model();
      engine->rootContext()->setContextProperty(QStringLiteral("editorFixture"), editor_.get());
      // Its overlays are the editor's own: they open over its project, its suites and its tests.
      models.editorOverlays = &editor_->overlays();
      models.testReport = &editor_->testReport();
      // Self-healing as the rows show it, over the same editor.
      healing_ = std::make_unique<quarnel::ui::qt::testing::HealingFixture>(*editor_);
      models.healingStrip = &healing_->model();
      engine->rootContext()->setContextProperty(QStringLiteral("healingFixture"), healing_.get());
      // The step editor sheets' scene: the real sheets model behind the screen's double-click.
      // The enhancer's scene puts the loopback inference stand-in behind them.
      if (name == "editor-enhancer") {
        enhancer_ = std::make_unique<quarnel::ui::qt::testing::EnhancerFixture>();
        engine->rootContext()->setContextProperty(QStringLiteral("enhancerFixture"), enhancer_.get());
      }
      if (name == "editor-sheets" || name == "editor-enhancer") {
        sheets_ = std::make_unique<quarnel::ui::qt::testing::EditorSheetsFixture>(
            *editor_, enhancer_ ? enhancer_->service() : nullptr);
        models.editorSheets = &sheets_->model();
        engine->rootContext()->setContextProperty(QStringLiteral("sheetsFixture"), sheets_.get());
      }
    }
    // The device preview's scene brings the pane over the stand-in Android device.
    if (name == "preview") {
      preview_ = std::make_unique<quarnel::ui::qt::testing::PreviewFixture>();
      models.devicePreview = &preview_->model();
      engine->rootContext()->setContextProperty(QStringLiteral("previewFixture"), preview_.get());
    }
    // The scheduler's scene brings its screens over a real scheduler service.
    if (name == "scheduler") {
      scheduler_ = std::make_unique<quarnel::ui::qt::testing::SchedulerFixture>(fixture_->presentation(),
                                                                                folder_->path().toStdString() + "/scheduler");
      models.schedulers = &scheduler_->host();
      models.schedulerProgress = &scheduler_->progress();
      engine->rootContext()->setContextProperty(QStringLiteral("schedulerFixture"), scheduler_.get());
    }
    // The account panel's local-inference card, on a machine that passes the capability check
    // ("local-support") or one that does not ("local-support-ineligible").
    if (name.rfind("local-support", 0) == 0) {
      const bool eligible = name == "local-support";
      localSupport_ = std::make_unique<quarnel::ui::qt::testing::LocalSupportFixture>(
          folder_->path().toStdString() + "/local-support", eligible);
      models.localSupport = &localSupport_->model();
      engine->rootContext()->setContextProperty(QStringLiteral("localSupportEligible"), eligible);
    }
    authoring_ = std::make_unique<quarnel::ui::qt::testing::AuthoringFixture>();
    models.authoring = &authoring_->model();
    engine->rootContext()->setContextProperty(QStringLiteral("authoringSession"), &authoring_->panelSession());
    engine->rootContext()->setContextProperty(QStringLiteral("authoringFixture"), authoring_.get());
    integration_ = std::make_unique<quarnel::ui::qt::testing::AgentIntegrationFixture>(
        folder_->path().toStdString() + "/integration");
    models.agentIntegration = &integration_->model();
    engine->rootContext()->setContextProperty(QStringLiteral("integrationFixture"), integration_.get());
    models.publish(*engine);
  }
  void cleanupTestCase() {
    integration_.reset();
    authoring_.reset();
    localSupport_.reset();
    preview_.reset();
    scheduler_.reset();
    sheets_.reset();
    enhancer_.reset();
    healing_.reset();
    editor_.reset();
    fixture_.reset();
    folder_.reset();
  }

 public:
  quarnel::ui::qt::testing::QmlFaults faults;

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<quarnel::ui::qt::testing::FixtureShell> fixture_;
  std::unique_ptr<quarnel::ui::qt::testing::EditorFixture> editor_;
  std::unique_ptr<quarnel::ui::qt::testing::EditorSheetsFixture> sheets_;
  std::unique_ptr<quarnel::ui::qt::testing::EnhancerFixture> enhancer_;
  std::unique_ptr<quarnel::ui::qt::testing::HealingFixture> healing_;
  std::unique_ptr<quarnel::ui::qt::testing::AuthoringFixture> authoring_;
  std::unique_ptr<quarnel::ui::qt::testing::LocalSupportFixture> localSupport_;
  std::unique_ptr<quarnel::ui::qt::testing::PreviewFixture> preview_;
  std::unique_ptr<quarnel::ui::qt::testing::SchedulerFixture> scheduler_;
  std::unique_ptr<quarnel::ui::qt::testing::AgentIntegrationFixture> integration_;
};

// The suite fails on a fault its QML reported, within a test or after it (a delayed call of a
// torn-down screen), even when every test function passed.
int main(int argc, char** argv) {
  QTEST_SET_MAIN_SOURCE_PATH
  // On an X server (the cases that look at shader effects) Mesa unloads its driver before the
  // leak check runs, which leaves the driver's process-lifetime allocations unattributable;
  // pinning it keeps them nameable for the suppressions.
  if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
    for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libGLX_mesa.so.0"}) {
      dlopen(driver, RTLD_LAZY | RTLD_NODELETE);
    }
  }
  Setup setup;
  const int status = quick_test_main_with_setup(argc, argv, "quarnel_ui", nullptr, &setup);
  quarnel::ui::qt::testing::awaitQtThreadsEnded();
  return setup.faults.report() ? 1 : status;
}

#include "quick_main_test.moc"
