// The editor screen over a project made from the example project, for the interaction tests,
// the snapshot scenes and the benchmark: the editor's real view model writing to a temporary
// folder, its screen state and the QML bridge, on Qt's main loop. No run reaches a device.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/history/history_storage.hpp"
#include "app/history/test_filter_service.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/suites/suite_data.hpp"
#include "app/suites/suite_service.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/editor/editor_screen.hpp"
#include "app/ui/qt/editor/editor_screen_model.hpp"
#include "app/ui/qt/editor/test_report_model.hpp"
#include "app/ui/qt/history/history_panels.hpp"
#include "app/ui/qt/main_executor.hpp"
#include "base/serial_queue.hpp"
#include "base/user_defaults.hpp"
#include "testing/instances/local_bus.hpp"

class QQuickItem;

namespace quarnel::ui::qt::testing {

// "editor": the example's "Log in" and a "Checkout" test beside it whose last run failed on a
// nested step, and a suite "Smoke" holding "Log in"; "editor-empty": no test; "editor-compact": the first with the toolbox compact;
// "editor-no-results": tests, all hidden by the search text; "editor-long": the first with a
// third test of 24 steps, longer than its column; "editor-wide": the first with 24 tests of 16
// steps after them, far more columns than the strip keeps built. `tests` × `steps` more tests of
// plain steps when both are above 0 (the benchmark's project).
// A device for the editor's runs: absent until a test connects it; a run then lasts until the
// test ends it.
class FixtureRunEngine final : public editor::EditorRunEngine {
 public:
  // Stamps the start as the engine does; `finishRun` stamps the end 65 s later.
  void run(const model::TestPtr& test, const std::vector<model::TestPtr>&, std::function<void()> done) override {
    test->setStartTime(std::chrono::system_clock::now());
    runs.push_back({test, std::move(done)});
  }
  void cancel() override { ++cancels; }
  bool isDeviceConnected() const override { return connected; }
  std::string platformDisplayName() const override { return "iOS"; }
  std::vector<std::pair<model::TestPtr, std::function<void()>>> runs;
  int cancels = 0;
  bool connected = false;
};

struct EditorFixtureState {
  std::string scene = "editor";
  int tests = 0;
  int steps = 0;
};

class EditorFixture : public QObject {
  Q_OBJECT
 public:
  EditorFixture(const EditorFixtureState& state, const std::filesystem::path& folder, QObject* parent = nullptr);
  ~EditorFixture() override;

  EditorScreenModel& model() { return *model_; }
  editor::EditorScreen& screen() { return *screen_; }
  editor::DragDropViewModel& viewModel() { return *viewModel_; }
  suites::SuiteService& suiteService() { return *suites_; }
  // The editor's overlays over this project, its suites and its listed tests.
  EditorOverlaysModel& overlays() { return *overlays_; }
  TestReportModel& testReport() { return *testReport_; }

  // The titles of the steps the test's folder holds on disk, after the writes queued so far,
  // roots and their children in order ("CHILD" as "  CHILD").
  Q_INVOKABLE QStringList savedStepTitles(const QString& testName);
  // The name of the template the saved root step at `index` is an instance of; empty when it is
  // none, or the test or the step is not found.
  Q_INVOKABLE QString savedInstanceOf(const QString& testName, int index);
  Q_INVOKABLE QString testId(const QString& testName) const;
  // The open tests' names in the order of the indexes their folders hold on disk, after the
  // writes queued so far (a test never saved is left out).
  Q_INVOKABLE QStringList savedTestOrder();
  // A new test without steps, and the view model healing it (as a healing round that has not
  // yet written a step); the healing over.
  Q_INVOKABLE void healEmptyTest(const QString& testName);
  Q_INVOKABLE void endHealing();
  Q_INVOKABLE QStringList testNames() const;
  // The folder a named test is saved in, and whether a folder is (still) there.
  Q_INVOKABLE QString testFolder(const QString& testName);
  // The self-healing mode the named test's file holds ("off", "perStep", "fullTest").
  Q_INVOKABLE QString savedSelfHealingMode(const QString& testName);
  Q_INVOKABLE bool folderExists(const QString& path) const;
  Q_INVOKABLE QStringList suiteNames() const;
  // The names of the suites holding the named test, as the suite service keeps them.
  Q_INVOKABLE QStringList suitesOf(const QString& testName) const;
  Q_INVOKABLE QString suiteId(const QString& suiteName) const;
  // A new top-level suite holding the named test (none for ""); its id.
  Q_INVOKABLE QString createSuite(const QString& suiteName, const QString& testName);
  // A sub-suite of the suite named `parentName`, holding `testName` ("" for none).
  Q_INVOKABLE QString createSubSuite(const QString& suiteName, const QString& parentName, const QString& testName);
  // Another instance holds a test run (or none): what the claims look finds.
  Q_INVOKABLE void setForeignTestRuns(int count) { foreignRuns_ = count; }
  // Marks the step with that title running in the test (the run's state as the engine sets it).
  Q_INVOKABLE void markRunning(const QString& testName, const QString& stepTitle);
  // The step's last run failed for that reason, as the engine leaves it; an empty reason takes
  // the failure back, the step not run.
  Q_INVOKABLE void markFailed(const QString& testName, const QString& stepTitle, const QString& reason);
  // A run as the view model holds one: the tests it is in, outermost first (one name for a
  // plain run), and a test healed beside it; an empty list ends the run.
  Q_INVOKABLE void setRun(const QStringList& stack, const QString& healing = {});
  // The template "Sign in" (a tap and an input): an instance of it appended to the test, and
  // the template opened in its edit column as the toolbox's edit would (false when refused).
  Q_INVOKABLE void addTemplateInstance(const QString& testName);
  Q_INVOKABLE bool editTemplate();
  // A WAIT UNTIL step appended inside the test's user-defined step whose edit column is open, as
  // a drop into that column would; and the repeat settings of the test's saved root steps, in
  // order ("on 5", "off 5"; empty for a step that is no user-defined step).
  Q_INVOKABLE void appendWaitToInstance(const QString& testName);
  Q_INVOKABLE QStringList savedInstanceRepeats(const QString& testName);
  // The repeat settings of the saved template of that name as its file in the user's library
  // holds them ("on 8"; "off 5" for none); empty when there is no such template.
  Q_INVOKABLE QString savedTemplateRepeat(const QString& templateName) const;
  // The stand-in device: connected or not; the runs it started; the latest run ended passed.
  Q_INVOKABLE void connectDevice(bool connected) { engine_.connected = connected; }
  Q_INVOKABLE int runCount() const { return static_cast<int>(engine_.runs.size()); }
  Q_INVOKABLE int cancelCount() const { return engine_.cancels; }
  Q_INVOKABLE void finishRun();
  // A stored capture session of the test in the project, as a run with capture leaves it.
  Q_INVOKABLE void storeCapture(const QString& testName);
  // A run-test step appended to `testName` that runs `referencedName`.
  Q_INVOKABLE void addRunTestStep(const QString& testName, const QString& referencedName);
  // A step appended to `testName` as an authoring session writes one, not saved: "tap" (with
  // `prompt`), "terminate" (the closing terminate-app step) or "reasoning" (an exploration
  // reasoning step), or "titled" (a tap whose title is `prompt`). Answers the new step's id.
  Q_INVOKABLE QString appendStep(const QString& testName, const QString& kind, const QString& prompt = {});
  Q_INVOKABLE void setAuthoringTest(const QString& testName);
  // What an exploration puts into `testName` without motion: the evaluating tile at its end, and
  // the wait for `until` before the step `beforeStepId` (through the runner's own edit). Each
  // answers the new step's id.
  Q_INVOKABLE QString appendEvaluatingTile(const QString& testName);
  Q_INVOKABLE QString insertPrecedingWait(const QString& testName, const QString& beforeStepId, const QString& until);
  // The step with that id taken out of `testName`, as an authoring session takes out a tile
  // (not saved).
  Q_INVOKABLE void removeStep(const QString& testName, const QString& stepId);
  // The runtime scaffold put around `testName`'s steps as a run starts, and taken out again as
  // it ends (not saved).
  Q_INVOKABLE void insertScaffold(const QString& testName);
  Q_INVOKABLE void removeScaffold(const QString& testName);
  // A file in the fixture's "Downloads" folder, as a file manager would drag it (its URL).
  Q_INVOKABLE QString writeDownload(const QString& name, const QString& text);
  // The names of the files in the agents' import folder, sorted (not the dot files).
  Q_INVOKABLE QStringList importedFiles() const;
  // What a drag of the toolbox's tile at `index` carries.
  Q_INVOKABLE QString tilePayload(int index) const;
  // A drop from another window or program, as the platform hands it to the window: the data
  // under `format` entering at (x, y) of `item`, moving there and let go. Whether it was taken.
  Q_INVOKABLE bool dropFromOutside(QQuickItem* item, double x, double y, const QString& format, const QString& data);

 private:
  model::TestPtr testNamed(const QString& name) const;
  // The test as its folder holds it, after the writes queued so far.
  model::TestPtr savedCopy(const model::Test& test);

  std::filesystem::path root_;
  std::filesystem::path folder_;
  QtMainExecutor main_;
  // Before the view model and the screen, which hold them.
  FixtureRunEngine engine_;
  base::Observable<std::optional<base::Uuid>> authoringTestId_;
  base::SerialQueue background_{"editor-fixture"};
  projects::ProjectFileManager files_;
  base::UserDefaults defaults_;
  // The user's templates, in the temporary folder: none until a test saves one.
  templates::UserDefinedInteractionManager library_;
  history::TestFilterService filter_;
  quarnel::testing::LocalBus bus_;
  suites::SuiteStorage suiteStorage_{{}, {}};
  std::unique_ptr<suites::SuiteService> suites_;
  std::shared_ptr<editor::DragDropViewModel> viewModel_;
  std::unique_ptr<editor::EditorScreen> screen_;
  std::unique_ptr<EditorScreenModel> model_;
  history::HistoryStorage historyStorage_;
  std::unique_ptr<EditorOverlaysModel> overlays_;
  std::unique_ptr<TestReportModel> testReport_;
  std::atomic<int> foreignRuns_{0};
  model::UserDefinedTemplate signIn_;
};

}  // namespace quarnel::ui::qt::testing
