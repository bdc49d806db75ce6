/*
 * Builds the editor screen, its overlays and the test report over real project folders, suites and
 * a template library, all below one folder the caller gives. The scene name in the state picks
 * which tests the constructor loads or makes up. After that, methods look a test up by name,
 * change it as a run, an edit or the exploration engine would, and raise the view model's changes
 * counter where they set its plain fields. The methods that report saved state first wait for
 * pending saves and then load the test's folder again, so they show what reached the disk and not
 * what is in memory.
 */
#include "app/ui/qt/testing/editor_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "app/automation/run/test_execution.hpp"
#include "app/capture/capture_records.hpp"
#include "app/capture/capture_storage.hpp"
#include "app/exploration/round_support.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/test_folder.hpp"
#include "base/files.hpp"
#include "core/enum_cases.hpp"

#include <QUrl>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>

namespace quarnel::ui::qt::testing {
namespace {

namespace fs = std::filesystem;

// Makes a step with the title and colour of the toolbox tile of its kind, and puts the given text
// in the prompt. Tests therefore find such a step by its prompt, since several steps of one kind
// share a title.
model::ToolboxItemPtr stepOf(model::InteractionKind kind, const std::string& prompt) {
  auto interaction = model::makeTileInteraction(kind);
  interaction->setPrompt(prompt);
  auto step = model::ToolboxItem::make(std::string(model::tileTitle(kind)), interaction, {}, model::tileColor(kind));
  step->setPartOfTest(true);
  return step;
}

}  // namespace

EditorFixture::EditorFixture(const EditorFixtureState& state, const fs::path& folder, QObject* parent)
    : QObject(parent),
      root_(folder / "Projects"),
      folder_(root_ / "Corner Shop"),
      files_([root = root_] { return root; }, nullptr),
      defaults_(folder / "defaults.json"),
      library_([folder] { return folder; }) {
  // Creates the project folder, and Projects above it, before the suite service and the view model
  // are pointed at it.
  fs::create_directories(folder_);
  suites_ = std::make_unique<suites::SuiteService>(suites::SuiteService::Services{
      .mainExecutor = &main_, .storage = &suiteStorage_, .bus = &bus_.bus,
      .track = [](environment::AnalyticsEvent, const environment::AnalyticsProperties&) {},
      .now = [] { return base::Date{}; }});
  suites_->setProject(folder_);
  viewModel_ = editor::DragDropViewModel::create(
      {.mainExecutor = &main_, .files = &files_, .engine = &engine_, .suites = suites_.get(), .filter = &filter_,
       .userDefinedManager = &library_});
  viewModel_->currentProject = projects::Project{base::Uuid::random(), "Corner Shop", folder_, {}};
  auto& tests = viewModel_->tests;
  // The empty scene skips both the example tests and Checkout. The bench loop below is separate
  // and still adds tests if the state asks for them.
  if (state.scene != "editor-empty") {
    for (const auto& entry : fs::directory_iterator(fs::path(QUARNEL_EXAMPLES_DIR) / "corner-shop" / "project")) {
      if (!entry.is_directory()) continue;
      auto loaded = projects::loadTestFolder(entry.path());
      // A folder that does not load as a test is passed over, so the scene holds the examples that
      // could be read.
      if (!loaded.test) continue;
      for (const auto& step : loaded.test->toolboxItems()) step->setPartOfTest(true);
      tests.push_back(loaded.test);
    }
    // A second test whose last run failed on a step nested under a condition.
    auto open = stepOf(model::InteractionKind::builtIn, "Open Corner Shop");
    auto pay = stepOf(model::InteractionKind::tap, "Pay now");
    auto retry = stepOf(model::InteractionKind::tap, "Retry payment");
    // The step before it, its parent, is given success below, so this one keeps the status it was
    // made with, as a step whose condition was not met.
    retry->setPreviousStepCondition(model::PreviousStepCondition::previousFailed);
    pay->setChildren({retry});
    auto confirm = stepOf(model::InteractionKind::visualAssert, "Order confirmed is shown");
    confirm->setRunningStatus(model::RunningStatus::failed);
    confirm->setLastFailureReason(std::string("The text \"Order confirmed\" was not found on the screen."));
    open->setRunningStatus(model::RunningStatus::success);
    pay->setRunningStatus(model::RunningStatus::success);
    tests.push_back(model::Test::make(base::Uuid::random(), "Checkout", {open, pay, confirm}, 1));
  }
  // "editor-long" adds one test longer than its column, for the drag's auto-scroll; "editor-wide"
  // more columns than the strip keeps built.
  const bool wide = state.scene == "editor-wide";
  // Scene "editor-long" gives 1 test of 24 steps and "editor-wide" 24 tests of 16 steps; any other
  // scene takes both numbers from the state, and a zero or negative one adds nothing.
  const int benchTests = state.scene == "editor-long" ? 1 : wide ? 24 : state.tests;
  const int benchSteps = state.scene == "editor-long" ? 24 : wide ? 16 : state.steps;
  for (int t = 0; benchTests > 0 && benchSteps > 0 && t < benchTests; ++t) {
    model::ToolboxItems steps;
    for (int s = 0; s < benchSteps; ++s) steps.push_back(stepOf(model::InteractionKind::tap, "Step " + std::to_string(s)));
    // Indexes start at 2 because Checkout has 1: "Bench 0" gets 2, "Bench 1" gets 3.
    tests.push_back(model::Test::make(base::Uuid::random(), "Bench " + std::to_string(t), steps, 2 + t));
  }
  // The tests were pushed straight into the view model's list, so the project and the filter are
  // given the finished list here.
  viewModel_->currentProject->tests = tests;
  filter_.setTests(tests);
  if (state.scene == "editor") {
    // The suite is made even if the examples hold no test called "Log in"; it then stays empty.
    auto smoke = suites_->createSuite("Smoke", std::nullopt, std::nullopt);
    if (auto login = testNamed("Log in"); smoke && login) suites_->addTests(login->id(), smoke->id);
  }
  if (state.scene == "editor-no-results") filter_.setSearchText("no such test");

  // The run count is a callback over an atomic and the authoring test an observable, so both can
  // change after the screen is built. The other pointers go to members of the fixture, which must
  // stay alive as long as the screen.
  screen_ = std::make_unique<editor::EditorScreen>(editor::EditorScreenServices{
      .mainExecutor = &main_,
      .background = &background_,
      .viewModel = viewModel_,
      .defaults = &defaults_,
      .testRunHolderCount = [this] { return static_cast<std::size_t>(foreignRuns_.load()); },
      // A saved template edit is stored in the user's library, as the window stores it.
      .saveTemplate = [this](const model::UserDefinedTemplate& saved) { library_.saveTemplate(saved); },
      .now = {},
      .authoringTestId = &authoringTestId_,
      .agentImportsFolder = [folder] { return folder / "AgentImports"; },
  });
  if (state.scene == "editor-compact") screen_->setToolboxCompact(true);
  // Before the screen's model, as in the window: the report hears of a run first.
  testReport_ = std::make_unique<TestReportModel>(*viewModel_, [this](const model::Test& test) {
    return viewModel_->currentProject && historyStorage_.hasRuns(test.id(), viewModel_->currentProject->path);
  });
  model_ = std::make_unique<EditorScreenModel>(*screen_, main_);
  EditorOverlaySeams seams;
  seams.storage = &historyStorage_;
  // Asked at each call, so the overlays follow the view model's current project and get nothing
  // once there is none.
  seams.projectFolder = [this]() -> std::optional<fs::path> {
    if (!viewModel_->currentProject) return std::nullopt;
    return viewModel_->currentProject->path;
  };
  seams.tests = [this] { return viewModel_->tests; };
  seams.now = [] { return std::chrono::system_clock::now(); };
  seams.suites = suites_.get();
  seams.saveTestWithId = [this](const base::Uuid& id) { viewModel_->saveTestWithId(id); };
  seams.deleteTest = [this](const model::TestPtr& test) { viewModel_->deleteTest(test); };
  // Only the tests that pass the current filter, where the tests seam above gives the whole list.
  seams.listedTests = [this] { return viewModel_->filteredTests(); };
  overlays_ = std::make_unique<EditorOverlaysModel>(std::move(seams));
  overlays_->closeWhenScreenLeaves(screen_->departures);
}

QStringList EditorFixture::testNames() const {
  QStringList names;
  for (const auto& test : viewModel_->tests) names << QString::fromStdString(test->name());
  return names;
}

// Waits for pending saves, so that a caller who goes on to read the folder finds its last written
// state. An unknown test gives "".
QString EditorFixture::testFolder(const QString& testName) {
  auto test = testNamed(testName);
  if (!test) return {};
  viewModel_->waitForPendingSaves();
  return QString::fromStdString(projects::testFolderURL(folder_, test->id()).string());
}

// Reads the mode from the saved test, so a change made only in memory does not show. Both an
// unknown test and a folder that does not load give "".
QString EditorFixture::savedSelfHealingMode(const QString& testName) {
  auto test = testNamed(testName);
  if (!test) return {};
  viewModel_->waitForPendingSaves();
  auto saved = projects::loadTestFolder(projects::testFolderURL(folder_, test->id())).test;
  return saved ? QString::fromStdString(std::string(core::rawValue(saved->selfHealingMode()))) : QString();
}

bool EditorFixture::folderExists(const QString& path) const {
  std::error_code error;
  // The overload with an error code returns false for a path that cannot be examined, where the
  // other one would throw.
  return std::filesystem::is_directory(path.toStdString(), error);
}

QStringList EditorFixture::suitesOf(const QString& testName) const {
  QStringList names;
  auto test = testNamed(testName);
  if (!test) return names;
  // An id the service no longer resolves to a suite is left out of the names.
  for (const auto& id : suites_->suiteIdsContaining(test->id()))
    if (auto suite = suites_->suite(id)) names << QString::fromStdString(suite->name);
  return names;
}

QStringList EditorFixture::suiteNames() const {
  QStringList names;
  for (const auto& suite : suites_->suitesList.value()) names << QString::fromStdString(suite.name);
  return names;
}

// The first suite with this name wins, so tests that need a particular one should keep suite names
// distinct or use the id createSuite returned.
QString EditorFixture::suiteId(const QString& suiteName) const {
  for (const auto& suite : suites_->suitesList.value())
    if (QString::fromStdString(suite.name) == suiteName) return QString::fromStdString(suite.id.string());
  return {};
}

QString EditorFixture::createSuite(const QString& suiteName, const QString& testName) {
  auto suite = suites_->createSuite(suiteName.toStdString(), std::nullopt, std::nullopt);
  if (!suite) return {};
  // A test name that matches nothing still leaves the new suite in place, only empty, and its id
  // is returned all the same.
  if (auto test = testNamed(testName)) suites_->addTests(test->id(), suite->id);
  return QString::fromStdString(suite->id.string());
}

QString EditorFixture::createSubSuite(const QString& suiteName, const QString& parentName, const QString& testName) {
  // An unknown parent gives an empty id, which does not parse, so the method returns before it
  // creates anything.
  auto parent = base::Uuid::parse(suiteId(parentName).toStdString());
  if (!parent) return {};
  auto suite = suites_->createSuite(suiteName.toStdString(), std::nullopt, *parent);
  if (!suite) return {};
  if (auto test = testNamed(testName)) suites_->addTests(test->id(), suite->id);
  return QString::fromStdString(suite->id.string());
}

// Lets saves still under way finish before the members are torn down.
EditorFixture::~EditorFixture() { viewModel_->waitForPendingSaves(); }

void EditorFixture::addTemplateInstance(const QString& testName) {
  auto test = testNamed(testName);
  if (!test) return;
  // The template is filled in on the first call and kept, so all instances added later, in
  // whichever test, come from one template with one id. An edit of it through editTemplate
  // concerns them all.
  if (signIn_.toolboxItems.empty()) {
    signIn_.id = base::Uuid::random();
    signIn_.name = "Sign in";
    signIn_.color = model::CodableColor(0.35, 0.3, 0.75, 1);
    signIn_.toolboxItems = {stepOf(model::InteractionKind::tap, "Email field"),
                            stepOf(model::InteractionKind::input, "Password")};
  }
  // Each call makes a new instance step from the shared template and puts it last in the test.
  auto instance = editor::DragDropViewModel::makeToolboxItem(signIn_);
  instance->setPartOfTest(true);
  auto steps = test->toolboxItems();
  steps.push_back(instance);
  test->setToolboxItems(std::move(steps));
}

// False until addTemplateInstance has filled the template in; after that, the screen's own answer.
bool EditorFixture::editTemplate() { return !signIn_.toolboxItems.empty() && screen_->editTemplate(signIn_); }

// Returns the first test in list order whose name matches exactly, or null. The methods that take
// a test name rely on this, so with two tests of one name the later one cannot be reached.
model::TestPtr EditorFixture::testNamed(const QString& name) const {
  for (const auto& test : viewModel_->tests)
    if (QString::fromStdString(test->name()) == name) return test;
  return nullptr;
}

QString EditorFixture::testId(const QString& testName) const {
  auto test = testNamed(testName);
  return test ? QString::fromStdString(test->id().string()) : QString();
}

QStringList EditorFixture::savedTestOrder() {
  viewModel_->waitForPendingSaves();
  std::vector<std::pair<std::int64_t, QString>> saved;
  for (const auto& test : viewModel_->tests) {
    auto stored = projects::loadTestFolder(projects::testFolderURL(folder_, test->id())).test;
    if (stored) saved.emplace_back(stored->index(), QString::fromStdString(stored->name()));
  }
  // Sorts by the index stored on disk, and the stable sort keeps list order for equal indexes: A
  // with 1, B with 0 and C with 1 come out as B, A, C.
  std::stable_sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList names;
  for (const auto& [index, name] : saved) names << name;
  return names;
}

void EditorFixture::healEmptyTest(const QString& testName) {
  if (!viewModel_->addTest(testName.toStdString())) return;
  // Takes the front of the list for the test just added, which holds as long as addTest inserts
  // there.
  viewModel_->healingTest = viewModel_->tests.front();
  // healingTest is a plain field, so raising the counter is what tells observers that it changed.
  // The methods below that set fields or steps directly end the same way.
  viewModel_->changes.set(viewModel_->changes.value() + 1);
}

void EditorFixture::endHealing() {
  viewModel_->healingTest = nullptr;
  viewModel_->changes.set(viewModel_->changes.value() + 1);
}

QStringList EditorFixture::savedStepTitles(const QString& testName) {
  QStringList titles;
  auto test = testNamed(testName);
  if (!test) return titles;
  viewModel_->waitForPendingSaves();
  auto saved = projects::loadTestFolder(projects::testFolderURL(folder_, test->id())).test;
  if (!saved) return titles;
  for (const auto& step : saved->toolboxItems()) {
    titles << QString::fromStdString(step->title());
    // Children follow their parent with two spaces in front, so a step A with a child B gives "A"
    // and "  B". Deeper levels are not listed.
    for (const auto& child : step->children()) titles << "  " + QString::fromStdString(child->title());
  }
  return titles;
}

// Loads a separate object from disk, null when the folder does not load. Changing it does not
// touch the test on the screen.
model::TestPtr EditorFixture::savedCopy(const model::Test& test) {
  viewModel_->waitForPendingSaves();
  return projects::loadTestFolder(projects::testFolderURL(folder_, test.id())).test;
}

QString EditorFixture::savedInstanceOf(const QString& testName, int index) {
  auto test = testNamed(testName);
  // The index counts from 0 over the top-level steps of the saved test. A negative one is refused
  // here, before the cast to size_t below would turn it into a huge number.
  if (!test || index < 0) return {};
  auto saved = savedCopy(*test);
  if (!saved || static_cast<std::size_t>(index) >= saved->toolboxItems().size()) return {};
  // The plain pointer stays valid because the saved copy keeps the step alive until the name has
  // been copied out.
  const auto* instance =
      dynamic_cast<const model::UserDefinedInteraction*>(saved->toolboxItems()[static_cast<std::size_t>(index)]->interaction().get());
  if (!instance || !instance->originalTemplateName()) return {};
  return QString::fromStdString(*instance->originalTemplateName());
}

void EditorFixture::appendWaitToInstance(const QString& testName) {
  // The instance of the test whose edit column is open last, as a drop there would change it.
  const auto& open = screen_->editingUserDefinedInstances();
  // Goes backwards so that the column opened last is tried first, and passes over columns of other
  // tests and steps that are not template instances. With no such column open, nothing changes.
  for (auto entry = open.rbegin(); entry != open.rend(); ++entry) {
    auto test = testNamed(testName);
    auto instance = std::dynamic_pointer_cast<model::UserDefinedInteraction>(entry->item->interaction());
    if (!test || entry->testId != test->id() || !instance) continue;
    auto steps = instance->embeddedItems();
    steps.push_back(stepOf(model::InteractionKind::waitToLoad, "Welcome shows"));
    instance->setEmbeddedItems(std::move(steps));
    viewModel_->changes.set(viewModel_->changes.value() + 1);
    return;
  }
}

QStringList EditorFixture::savedInstanceRepeats(const QString& testName) {
  QStringList repeats;
  auto test = testNamed(testName);
  if (!test) return repeats;
  auto saved = savedCopy(*test);
  if (!saved) return repeats;
  for (const auto& step : saved->toolboxItems()) {
    const auto* instance = dynamic_cast<const model::UserDefinedInteraction*>(step->interaction().get());
    // Every step gives an entry, so positions match the step list: an instance that repeats up to
    // 5 times gives "on 5", and a step that is no instance gives an empty string.
    repeats.push_back(!instance ? QString()
                                : QString(instance->repeatUntilLastStepPasses() ? "on " : "off ") +
                                      QString::number(instance->maxRepeatIterations()));
  }
  return repeats;
}

QString EditorFixture::savedTemplateRepeat(const QString& templateName) const {
  // Read back from the library's folder, not from the list the window holds.
  templates::UserDefinedInteractionManager stored([root = root_.parent_path()] { return root; });
  // The manager above is new and reads the fixture's top folder, the parent of Projects, which is
  // also the folder the constructor gave the library.
  for (const auto& saved : stored.templates()) {
    if (QString::fromStdString(saved.name) != templateName) continue;
    // A template saved without these values reads as "off" with the default number of repeats.
    return QString(saved.repeatUntilLastStepPasses.value_or(false) ? "on " : "off ") +
           QString::number(saved.maxRepeatIterations.value_or(model::UserDefinedInteraction::kDefaultMaxRepeatIterations));
  }
  return {};
}

void EditorFixture::markRunning(const QString& testName, const QString& stepTitle) {
  auto test = testNamed(testName);
  if (!test) return;
  for (const auto& step : test->toolboxItems()) {
    // Accepts the title or the prompt and stops at the first match. Only top-level steps are
    // searched, so a step nested under another is not found.
    if (QString::fromStdString(step->title()) != stepTitle && QString::fromStdString(step->interaction()->prompt()) != stepTitle)
      continue;
    step->setRunningStatus(model::RunningStatus::running);
    return;
  }
}

void EditorFixture::markFailed(const QString& testName, const QString& stepTitle, const QString& reason) {
  auto test = testNamed(testName);
  if (!test) return;
  for (const auto& step : test->toolboxItems()) {
    if (QString::fromStdString(step->title()) != stepTitle && QString::fromStdString(step->interaction()->prompt()) != stepTitle)
      continue;
    // An empty reason takes a failure back: the reason is cleared and the step returns to not
    // running. With a text, the reason is stored before the status turns to failed.
    if (reason.isEmpty()) {
      step->setLastFailureReason(std::nullopt);
      step->setRunningStatus(model::RunningStatus::notRunning);
    } else {
      step->setLastFailureReason(reason.toStdString());
      step->setRunningStatus(model::RunningStatus::failed);
    }
    return;
  }
}

// Completes the run the engine was asked for last; without one it does nothing. The entry stays in
// the list, so a second call with no new run in between would complete the same run again.
void EditorFixture::finishRun() {
  if (engine_.runs.empty()) return;
  auto run = engine_.runs.back();
  for (const auto& step : run.first->toolboxItems()) step->setRunningStatus(model::RunningStatus::success);
  // Sets the length of the run to 65 seconds, so a duration shown for it is the same in every test
  // run, however long the test itself took. A test that never got a start time gets no end time
  // either.
  if (auto start = run.first->startTime()) run.first->setEndTime(*start + std::chrono::seconds(65));
  // The completion callback comes last, so that whoever it tells finds the step statuses and the
  // end time already in place.
  run.second();
}

void EditorFixture::storeCapture(const QString& testName) {
  auto test = testNamed(testName);
  if (!test) return;
  capture::CaptureSession session;
  session.id = base::Uuid::random();
  session.testId = test->id();
  session.testName = test->name();
  session.startTime = std::chrono::system_clock::now();
  // Start and end are equal, so the stored session has a length of zero.
  session.endTime = session.startTime;
  session.finalStatus = capture::CaptureSessionStatus::completed;
  auto folder = capture::CaptureStorage::sessionFolder(session, folder_);
  fs::create_directories(folder);
  // The session file is the only file written; the capture has no recording beside it.
  base::writeFileAtomically(folder / capture::kSessionFileName, capture::encodeSessionFile(session));
}

void EditorFixture::addRunTestStep(const QString& testName, const QString& referencedName) {
  auto test = testNamed(testName);
  auto referenced = testNamed(referencedName);
  if (!test || !referenced) return;
  auto interaction = std::make_shared<model::RunTestInteraction>();
  // The step holds the other test's id, not its name, so renaming that test leaves the reference
  // intact.
  interaction->setReferencedTestId(referenced->id());
  auto step = model::ToolboxItem::make("RUN TEST", interaction);
  step->setPartOfTest(true);
  auto steps = test->toolboxItems();
  steps.push_back(step);
  test->setToolboxItems(steps);
  // Saves at once, but only while the view model still lists the test and a project is open.
  // appendStep, by contrast, leaves its change in memory.
  if (auto at = viewModel_->positionOf(test->id()); at && viewModel_->currentProject)
    viewModel_->saveTest(test, test->index(), *viewModel_->currentProject);
}

// Knows "terminate" and "reasoning"; every other kind makes a tap. The kind "titled" is such a tap
// with the prompt as its title too: "titled" with "Pay now" has "Pay now" in both places, where a
// plain tap is titled "TAP". Returns the new step's id.
QString EditorFixture::appendStep(const QString& testName, const QString& kind, const QString& prompt) {
  auto test = testNamed(testName);
  if (!test) return {};
  model::InteractionPtr interaction;
  std::string title = "TAP";
  if (kind == "terminate") {
    auto terminate = std::make_shared<model::BuiltInInteraction>();
    terminate->setCommand(core::BuiltInCommand::terminateApplication);
    interaction = terminate;
    title = "BUILT IN";
  } else if (kind == "reasoning") {
    interaction = std::make_shared<model::ExplorationReasoningInteraction>();
    title = "REASONING";
  } else {
    interaction = std::make_shared<model::TapInteraction>();
  }
  // A tap whose card carries the prompt as its title (a long title's wrap).
  if (kind == "titled") title = prompt.toStdString();
  interaction->setPrompt(prompt.toStdString());
  auto step = model::ToolboxItem::make(title, interaction);
  step->setPartOfTest(true);
  auto steps = test->toolboxItems();
  steps.push_back(step);
  test->setToolboxItems(steps);
  viewModel_->changes.set(viewModel_->changes.value() + 1);
  return QString::fromStdString(step->id().string());
}

// Puts the file in a Downloads folder beside Projects, so it lies outside the project, and returns
// it as a file URL, the form in which a dragged file is named.
QString EditorFixture::writeDownload(const QString& name, const QString& text) {
  auto path = root_.parent_path() / "Downloads" / name.toStdString();
  fs::create_directories(path.parent_path());
  base::writeFileAtomically(path, text.toStdString());
  return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString();
}

QStringList EditorFixture::importedFiles() const {
  QStringList names;
  std::error_code error;
  // A writer's temporary is no file of the folder, for the importer neither.
  for (const auto& entry : fs::directory_iterator(root_.parent_path() / "AgentImports", error))
    if (!base::isHidden(entry.path())) names << QString::fromStdString(entry.path().filename().string());
  // A directory lists its entries in no set order, so the names are sorted to let a test compare
  // them with a fixed list. A folder that does not exist yet gives an empty list through the error
  // code.
  names.sort();
  return names;
}

// The text a drag of this toolbox tile carries, which a test can pass on as drop data. An index
// outside the toolbox gives "".
QString EditorFixture::tilePayload(int index) const {
  const auto& tiles = viewModel_->toolboxItems();
  if (index < 0 || static_cast<std::size_t>(index) >= tiles.size()) return {};
  return QString::fromStdString(tiles[static_cast<std::size_t>(index)]->dragPayload());
}

// Plays a drag from another program by sending the window the events itself: enter, move, then
// drop. Returns whether the drop was accepted, and false without sending anything if the item is
// in no window.
bool EditorFixture::dropFromOutside(QQuickItem* item, double x, double y, const QString& format, const QString& data) {
  if (!item || !item->window()) return false;
  QQuickWindow* window = item->window();
  // The events go to the window and not to the item, so the point is turned from the item's
  // coordinates into the scene's.
  const QPoint at = item->mapToScene(QPointF(x, y)).toPoint();
  // Lives on the stack, which is enough because sendEvent returns only after the event has been
  // handled.
  QMimeData mime;
  mime.setData(format, data.toUtf8());
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &move);
  // A refused move ends the drag with a leave event and no drop, so the window is not left with a
  // drag that never finished.
  if (!move.isAccepted()) {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window, &leave);
    return false;
  }
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
  return drop.isAccepted();
}

void EditorFixture::setAuthoringTest(const QString& testName) {
  auto test = testNamed(testName);
  // A name that matches no test clears the value, so an empty name ends the authoring state.
  authoringTestId_.set(test ? std::optional(test->id()) : std::nullopt);
}

QString EditorFixture::appendEvaluatingTile(const QString& testName) {
  auto test = testNamed(testName);
  if (!test) return {};
  // The tile comes from the exploration engine's own code, so the card on the screen is the one a
  // real round shows. Its id is returned so that a test can take it out with removeStep.
  auto tile = exploration::ExplorationRoundRunner::insertEvaluatingTile();
  auto steps = test->toolboxItems();
  steps.push_back(tile);
  test->setToolboxItems(steps);
  viewModel_->changes.set(viewModel_->changes.value() + 1);
  return QString::fromStdString(tile->id().string());
}

QString EditorFixture::insertPrecedingWait(const QString& testName, const QString& beforeStepId, const QString& until) {
  auto test = testNamed(testName);
  if (!test) return {};
  // A copy of the list as it is before the insertion; the search for the new step below depends on
  // it.
  const auto before = test->toolboxItems();
  auto tile = std::find_if(before.begin(), before.end(), [&](const auto& step) { return QString::fromStdString(step->id().string()) == beforeStepId; });
  if (tile == before.end()) return {};
  exploration::ExplorationRoundRunner runner;
  // The runner is made for this one call and given just the test that holds the tile.
  runner.hostTest = test;
  runner.insertPrecedingWait(*tile, until.toStdString());
  viewModel_->changes.set(viewModel_->changes.value() + 1);
  // The runner does not hand the new step back here, so it is found as the one missing from the
  // earlier copy: from A, B to A, W, B it is W. If nothing was inserted the result is "".
  for (const auto& step : test->toolboxItems())
    if (std::find(before.begin(), before.end(), step) == before.end()) return QString::fromStdString(step->id().string());
  return {};
}

void EditorFixture::removeStep(const QString& testName, const QString& stepId) {
  auto test = testNamed(testName);
  if (!test) return;
  auto steps = test->toolboxItems();
  // Only top-level steps are looked at. An id that matches none leaves the steps as they were,
  // though the counter below still rises.
  std::erase_if(steps, [&](const auto& step) { return QString::fromStdString(step->id().string()) == stepId; });
  test->setToolboxItems(steps);
  viewModel_->changes.set(viewModel_->changes.value() + 1);
}

void EditorFixture::insertScaffold(const QString& testName) {
  auto test = testNamed(testName);
  if (!test) return;
  using automation::TestExecution;
  // Uses the run's own code to put in the steps that exist only while a test runs: one that ends
  // the app, one that opens "Shop" and another that ends the app.
  TestExecution::insertRuntimeScaffold(*test, TestExecution::makeTerminateAppStep(),
                                       TestExecution::makeOpenAppStep("Shop"), TestExecution::makeTerminateAppStep());
  viewModel_->changes.set(viewModel_->changes.value() + 1);
}

void EditorFixture::removeScaffold(const QString& testName) {
  auto test = testNamed(testName);
  if (!test) return;
  // Takes out again what insertScaffold put in, with the run's own code, so that a test sees the
  // column as it is after a run.
  automation::TestExecution::removeRuntimeScaffold(*test);
  viewModel_->changes.set(viewModel_->changes.value() + 1);
}

// Sets the three fields that say what is running, with the stack given from the outermost test to
// the innermost. Names that match no test are dropped.
void EditorFixture::setRun(const QStringList& stack, const QString& healing) {
  std::vector<model::TestPtr> tests;
  for (const auto& name : stack)
    if (auto test = testNamed(name)) tests.push_back(test);
  viewModel_->currentRunningTest = tests.empty() ? nullptr : tests.back();
  // The stack is filled only for nested runs: A alone gives A as the running test and an empty
  // stack, A and B give B as the running test and the stack A, B. An empty list means nothing
  // runs.
  viewModel_->executingTestStack = tests.size() > 1 ? tests : std::vector<model::TestPtr>{};
  viewModel_->healingTest = healing.isEmpty() ? nullptr : testNamed(healing);
  // Raised once, after all three fields are set, so that observers do not see a half-changed run.
  viewModel_->changes.set(viewModel_->changes.value() + 1);
}

}  // namespace quarnel::ui::qt::testing
