/*
 * Joins the Qt-free editor screen to QML: changes of the screen, its view model, the edit columns,
 * the filter and the suites all run one refresh, which brings the child models up to date, emits
 * the scrolls that are due and ends with a single changed signal. Calls from QML take the other
 * way: ids arrive as strings, are parsed, and the call is handed to the screen, its view model or
 * the edit columns. An id that does not parse makes the call do nothing or return an empty or
 * false result. Optional state reaches QML as an empty string or map.
 */
#include "app/ui/qt/editor/editor_screen_model.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "app/healing/healing_records.hpp"
#include "app/history/test_filter_service.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/suites/suite_service.hpp"
#include "app/templates/instance_editor.hpp"
#include "app/ui/qt/editor/platform_drag.hpp"
#include "app/ui/qt/history/history_panels.hpp"
#include "app/ui/qt/suites/suite_panels.hpp"
#include "app/ui/editor/edit_columns.hpp"
#include "app/ui/editor/editor_looks.hpp"
#include "app/ui/editor/editor_screen.hpp"
#include "app/ui/editor/tests_section.hpp"
#include "app/ui/qt/internal/qt_text.hpp"
#include "base/text.hpp"
#include "core/enum_cases.hpp"

namespace quarnel::ui::qt {
// MARK: screen

EditorScreenModel::EditorScreenModel(editor::EditorScreen& screen, base::Executor& main, QObject* parent)
    : QObject(parent),
      screen_(screen),
      main_(main),
      columns_(new TestColumnsModel(main, this)),
      referencedSteps_(new StepRowsModel(main, this)),
      toolbox_(new EditorToolboxModel(screen, this)),
      suiteBar_(new EditorSuiteBarModel(screen, main, this)),
      testSuites_(new EditorTestSuitesModel(*screen.viewModel(), this)),
      filterBar_(new EditorFilterBarModel(*screen.viewModel(), this)),
      editColumns_(new EditorEditColumnsModel(screen, main, this)),
      drag_(new EditorDragModel(screen, editColumns_->set(), this)) {
  // Several sources may announce the same user action, so refresh can run more than once for it;
  // what must happen once is guarded there by remembered state such as the last run state and the
  // last running step.
  subscriptions_.push_back(screen_.changes.subscribe([this](const auto&) { refresh(); }));
  subscriptions_.push_back(editColumns_->set().changes.subscribe([this](const auto&) { refresh(); }));
  subscriptions_.push_back(screen_.viewModel()->changes.subscribe([this](const auto&) { refresh(); }));
  // The columns follow the suite selection and the filter, which the view model does not
  // announce as its own changes.
  if (auto* filter = screen_.viewModel()->filterService())
    subscriptions_.push_back(filter->changes.subscribe([this](const auto&) { refresh(); }));
  // A project may have no suite service, just as it may have no filter service; the columns then
  // follow the remaining sources.
  if (auto* service = screen_.viewModel()->suiteService()) {
    subscriptions_.push_back(service->suitesList.subscribe([this](const auto&) { refresh(); }));
    subscriptions_.push_back(service->memberships.subscribe([this](const auto&) { refresh(); }));
    subscriptions_.push_back(service->selectedSuiteId.subscribe([this](const auto&) { refresh(); }));
  }
  // Fills the child models once at the start, as the subscriptions above report later changes.
  refresh();
}

EditorScreenModel::~EditorScreenModel() = default;

// The order matters: the screen hears of a changed run state first, then the columns are rebuilt,
// and the scrolls to steps come after that, so that they speak of rows already in the models. The
// changed signal goes last, when all that QML may read again is in place.
void EditorScreenModel::refresh() {
  auto& model = *screen_.viewModel();
  // A drag cannot outlive the start of a run, a queued run or a healing round.
  RunState runState{model.currentRunningTest, model.isQueuedRunActive, model.healingTest};
  // The new state is stored before the screen is told, so that a refresh started from inside that
  // call finds the two equal and does not report the same change again.
  if (runState != lastRunState_) {
    lastRunState_ = runState;
    screen_.runStateChanged();
  }
  // While a run or an authoring session lasts the strip narrows to the tests taking part, and
  // follows the run into its tests.
  const auto authoring = screen_.authoringTestId();
  // The two predicates mark the columns that take part in execution and the one whose test is
  // running now. The running test is compared by id, and the authoring id is captured by value, so
  // that the first predicate does not depend on this function's local.
  columns_->show(
      editor::stripColumns(model, authoring),
      [this, authoring](const model::Test& test) { return screen_.isTestExecuting(test, authoring); },
      [&model](const model::Test& test) { return model.currentRunningTest && model.currentRunningTest->id() == test.id(); });
  // One slot holds the pending scroll: if an update gives several, each is emitted but the last
  // one stays for a column that asks later through takeColumnScroll.
  for (const auto& scroll : stripFollower_.update(model)) {
    // A column made anew by this change asks for it once it exists; one already shown hears it.
    pendingColumnScroll_ = {qs(scroll.testId), scroll.align == editor::StripFollower::Align::center ? "center" : "trailing"};
    emit scrollToColumn(pendingColumnScroll_->first, pendingColumnScroll_->second);
  }
  referencedSteps_->show(screen_.referencedTestModal());
  editColumns_->sync();
  // Scrolls when the running step differs from the last one seen, not on each refresh. The empty
  // id between runs is remembered too, without a scroll, so that the same step running again later
  // counts as a change and is scrolled to once more.
  auto running = runningStepId();
  if (running != lastRunningStepId_) {
    lastRunningStepId_ = running;
    // The running step at the column's top, with the steps still to run below it.
    if (!running.isEmpty() && model.currentRunningTest)
      emit scrollToStep(qs(model.currentRunningTest->id()), running, QStringLiteral("top"));
  }
  // Before a drop's own scroll takes its target: a drop into the authored test is that drop's.
  for (const auto& scroll : columnFollower_.update(model, authoring)) {
    // The follower's anchor is turned into the word the scroll signal carries: "top" for its top
    // anchor, "bottom" for anything else.
    const bool top = scroll.anchor == editor::ColumnFollower::Scroll::Anchor::top;
    emit scrollToStep(qs(scroll.testId), qs(scroll.to), top ? QStringLiteral("top") : QStringLiteral("bottom"));
  }
  // A drop's scroll follows its test's growth: a step moved within one test (its count the
  // same) stays where it was let go, and the target waits for the drop that adds a step. The
  // counts compared are those between drags: the drag's gap and the step it lifts come and go
  // in the lists while it lasts.
  std::vector<std::pair<base::Uuid, std::size_t>> counts;
  // During a drag the counts stay empty and neither the drop target nor the stored counts are
  // touched, so the first refresh after it compares against the lists as they were before the step
  // was lifted.
  const bool dragging = screen_.dragSession()->isDragging();
  if (!dragging) {
    counts.reserve(model.tests.size());
    for (const auto& test : model.tests)
      if (test) counts.emplace_back(test->id(), test->toolboxItems().size());
  }
  // A target is used up only when its test was known before and has grown. With 4 steps stored and
  // 5 now, the scroll goes out; with 5 and 5, or a test not yet in the stored counts, the target
  // stays set for a later refresh.
  if (model.lastDropScrollTarget && !dragging) {
    // Copied, not referenced, because the optional is reset below while its ids are still needed.
    const auto target = *model.lastDropScrollTarget;
    const auto now = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == target.testId; });
    const auto before = std::find_if(stepCounts_.begin(), stepCounts_.end(), [&](const auto& c) { return c.first == target.testId; });
    if (now != counts.end() && before != stepCounts_.end() && before->second < now->second) {
      // Cleared before the signal goes out, so that a refresh set off by a receiver does not
      // scroll for the same drop again.
      model.lastDropScrollTarget.reset();
      QString to = qs(target.itemId);
      for (const auto& test : model.tests)
        if (test->id() == target.testId) to = qs(editor::dropScrollTarget(*test, target.itemId));
      // dropScrollTarget may answer with the word "bottom" in place of a step's id; the word is
      // then both target and anchor. Any other answer is brought to the centre.
      emit scrollToStep(qs(target.testId), to, to == QStringLiteral("bottom") ? QStringLiteral("bottom") : QStringLiteral("center"));
    }
  }
  // Stored after the comparison above; stored earlier, the old and new counts would be equal and
  // no drop would ever scroll.
  if (!dragging) stepCounts_ = std::move(counts);
  // Goes up on every refresh, even when nothing that QML reads has changed.
  ++revision_;
  emit screenChanged();
}

bool EditorScreenModel::showsSideColumns() const { return screen_.showsSideColumns(); }
bool EditorScreenModel::hasTests() const { return !screen_.viewModel()->tests.empty(); }
bool EditorScreenModel::noResults() const {
  // A run or an authoring session that leaves no column is no empty search.
  return hasTests() && columns_->count() == 0 && !editor::sectionIsBusy(*screen_.viewModel(), screen_.authoringTestId());
}

QString EditorScreenModel::referencedTestId() const {
  const auto& test = screen_.referencedTestModal();
  return test ? qs(test->id()) : QString();
}
QString EditorScreenModel::referencedTestName() const {
  const auto& test = screen_.referencedTestModal();
  return test ? qs(test->name()) : QString();
}
QString EditorScreenModel::referencedTestDescription() const {
  const auto& test = screen_.referencedTestModal();
  return test ? qs(test->testDescription()) : QString();
}
bool EditorScreenModel::referencedExecuting() const {
  const auto& test = screen_.referencedTestModal();
  return test && screen_.isTestExecuting(*test, screen_.authoringTestId());
}
// Compares ids, so it also holds when the modal and the running test are two objects for one test.
bool EditorScreenModel::referencedRunning() const {
  const auto& test = screen_.referencedTestModal();
  const auto& running = screen_.viewModel()->currentRunningTest;
  return test && running && running->id() == test->id();
}

bool EditorScreenModel::showPushConfirmation() const { return screen_.showPushConfirmation(); }
// One title serves two alerts: the aborted push goes before the confirmation, and pushMessage
// chooses in the same order, so title and text belong together.
QString EditorScreenModel::alertTitle() const {
  return qs(screen_.showPushAbortedAlert() ? editor::EditorScreen::kPushAbortedTitle : editor::EditorScreen::kPushTitle);
}
QString EditorScreenModel::pushMessage() const {
  if (screen_.showPushAbortedAlert()) return qs(editor::EditorScreen::kPushAbortedMessage);
  const auto& preview = screen_.pendingPushPreview();
  // Without a pending preview there is nothing to describe, and the text is empty.
  return preview ? qs(editor::EditorScreen::pushMessage(*preview)) : QString();
}
bool EditorScreenModel::showPushAborted() const { return screen_.showPushAbortedAlert(); }
QString EditorScreenModel::saveFailure() const {
  const auto& failure = screen_.viewModel()->saveFailure;
  return failure ? qs(*failure) : QString();
}
QString EditorScreenModel::runningStepId() const {
  const auto& item = screen_.viewModel()->currentRunningItem;
  return item ? qs(item->id()) : QString();
}

bool EditorScreenModel::escape() { return screen_.handleEscape(); }

// The first id may name an edit column's panel instead of a test. The edit columns are therefore
// asked first, and only a step they do not know goes to the screen.
void EditorScreenModel::requestEdit(const QString& testId, const QString& stepId) {
  auto test = uuidOf(testId);
  auto step = uuidOf(stepId);
  if (!test || !step) return;
  if (editColumns_->set().findStep(*test, *step)) return editColumns_->set().requestEdit(*test, *step);
  screen_.requestEdit(*test, *step);
}

// Sets the running step straight on the view model and tells QML without a full refresh, so the
// column models are not rebuilt here. A step not found in that test leaves the earlier running
// step in place.
void EditorScreenModel::stepRunning(const QString& testId, const QString& stepId) {
  auto test = uuidOf(testId);
  auto step = uuidOf(stepId);
  if (!test || !step) return;
  auto item = screen_.viewModel()->findStep(*test, *step);
  if (!item) return;
  screen_.viewModel()->currentRunningItem = item;
  // Remembered so that the next refresh, finding the same id, does not emit this scroll a second
  // time.
  lastRunningStepId_ = stepId;
  emit scrollToStep(testId, stepId, QStringLiteral("top"));
  emit screenChanged();
}

// The action number has two meanings: for an edit column's row it is the entry's place in the
// list, for a test's row the screen's action value. runStepMenu tells the two apart by the same
// lookup of the panel's step.
QVariantList EditorScreenModel::stepMenu(const QString& testId, const QString& stepId) const {
  QVariantList menu;
  auto test = uuidOf(testId);
  auto step = uuidOf(stepId);
  if (!test || !step) return menu;
  // An edit column's row: its panel's entries, each acted on by its place in the list.
  const auto entries = editColumns_->set().menu(*test, *step);
  // A "-" entry gets an empty title but keeps its place: of three entries with "-" in the middle,
  // the last carries action 2. Leaving it out would shift the actions after it.
  for (std::size_t at = 0; at < entries.size(); ++at)
    menu.push_back(QVariant::fromValue(EditorMenuRow{.title = entries[at] == "-" ? QString() : qs(std::string(entries[at])),
                                                     .action = static_cast<int>(at),
                                                     .enabled = true}));
  // An empty list from the edit columns means the row is looked up as a test's step instead.
  if (!menu.isEmpty()) return menu;
  for (const auto& item : screen_.stepMenu(*test, *step))
    menu.push_back(QVariant::fromValue(
        EditorMenuRow{.title = qs(item.title), .symbol = qs(item.symbol), .action = static_cast<int>(item.action), .enabled = true}));
  return menu;
}

// Hands out the pending alignment once. A column with another id gets an empty string and leaves
// the request for the one it names; the matching column clears it, so that being made anew later
// does not scroll it again.
QString EditorScreenModel::takeColumnScroll(const QString& testId) {
  if (!pendingColumnScroll_ || pendingColumnScroll_->first != testId) return {};
  auto align = pendingColumnScroll_->second;
  pendingColumnScroll_.reset();
  return align;
}

void EditorScreenModel::editUserDefinedSteps(const QString& testId, const QString& stepId) {
  auto test = uuidOf(testId);
  auto step = uuidOf(stepId);
  if (!test || !step) return;
  // A row of an edit column names its panel, not a test: the panel opens the nested step.
  if (editColumns_->set().findStep(*test, *step)) return editColumns_->set().requestEditUserDefined(*test, *step);
  editor::editUserDefinedSteps(screen_, *test, *step);
}

void EditorScreenModel::runStepMenu(const QString& testId, const QString& stepId, int action) {
  auto test = uuidOf(testId);
  auto step = uuidOf(stepId);
  if (!test || !step) return;
  if (editColumns_->set().findStep(*test, *step)) {
    // The list is built again here, so the number is good only while the panel gives its entries
    // in the order stepMenu saw. A number outside the list chooses nothing.
    const auto entries = editColumns_->set().menu(*test, *step);
    if (action >= 0 && action < static_cast<int>(entries.size()))
      editColumns_->set().chooseMenu(*test, *step, entries[static_cast<std::size_t>(action)]);
    // Returns even when nothing was chosen: the number is a place in a list here, and the screen
    // would read it as one of its own action values.
    return;
  }
  screen_.runStepMenu(*test, *step, static_cast<editor::StepMenuItem::Action>(action));
}

// Unlike the step menus, these rows pass on whether an entry is enabled and whether it is
// destructive. The action value comes back unchanged through runTemplateMenu.
QVariantList EditorScreenModel::templateMenu() const {
  QVariantList menu;
  for (const auto& item : screen_.templateMenu())
    menu.push_back(QVariant::fromValue(EditorMenuRow{.title = qs(item.title),
                                                     .symbol = qs(item.symbol),
                                                     .action = static_cast<int>(item.action),
                                                     .enabled = item.enabled,
                                                     .destructive = item.destructive}));
  return menu;
}

void EditorScreenModel::runTemplateMenu(const QString& templateId, int action) {
  if (auto id = uuidOf(templateId)) screen_.runTemplateMenu(*id, static_cast<editor::TemplateMenuItem::Action>(action));
}

void EditorScreenModel::confirmTemplateDeletion() { screen_.confirmTemplateDeletion(); }
void EditorScreenModel::cancelTemplateDeletion() { screen_.cancelTemplateDeletion(); }
void EditorScreenModel::dismissTemplateDeletionFailure() { screen_.dismissTemplateDeletionFailure(); }

// Null both for an id that does not parse and for a test that is no longer open, so callers check
// the result before they use it.
model::TestPtr EditorScreenModel::openTest(const QString& testId) const {
  const auto& model = *screen_.viewModel();
  auto id = uuidOf(testId);
  auto at = id ? model.positionOf(*id) : std::nullopt;
  return at ? model.tests[*at] : nullptr;
}

QString EditorScreenModel::selfHealingMode(const QString& testId) const {
  if (auto test = openTest(testId)) return qs(std::string(core::rawValue(test->selfHealingMode())));
  return {};
}

// "mode" is the raw value that selfHealingMode returns and setSelfHealingMode parses; "title" is
// for display and is not read back.
QVariantList EditorScreenModel::selfHealingChoices() const {
  QVariantList choices;
  for (auto mode : core::allCases<model::SelfHealingMode>())
    choices.push_back(QVariantMap{{"mode", qs(std::string(core::rawValue(mode)))},
                                  {"title", qs(std::string(healing::displayName(mode)))}});
  return choices;
}

// An unknown mode, a closed test or the mode already set ends here, so choosing the current mode
// again writes no file.
void EditorScreenModel::setSelfHealingMode(const QString& testId, const QString& mode) {
  auto chosen = core::fromRawValue<model::SelfHealingMode>(mode.toStdString());
  if (!chosen) return;
  auto test = openTest(testId);
  if (!test || test->selfHealingMode() == *chosen) return;
  test->setSelfHealingMode(*chosen);
  // The pick goes to the test file at once.
  screen_.viewModel()->saveTestWithId(test->id());
  // Emitted by hand, as this method does not go through refresh.
  emit screenChanged();
}

void EditorScreenModel::requestTestDeletion(const QString& testId) {
  if (auto id = uuidOf(testId)) screen_.requestTestDeletion(*id);
}
void EditorScreenModel::confirmTestDeletion() { screen_.confirmTestDeletion(); }
void EditorScreenModel::cancelTestDeletion() { screen_.cancelTestDeletion(); }

bool EditorScreenModel::isAnyTestActive() const { return screen_.viewModel()->isAnyTestActive(); }

bool EditorScreenModel::testReorderTargeted() const { return screen_.isTestReorderTargeted(); }

void EditorScreenModel::setTestReorderTargeted(bool targeted) { screen_.setTestReorderTargeted(targeted); }

QString EditorScreenModel::healingTestId() const {
  const auto& healing = screen_.viewModel()->healingTest;
  return healing ? qs(healing->id()) : QString();
}

QString EditorScreenModel::authoringTestId() const {
  auto authoring = screen_.authoringTestId();
  return authoring ? qs(*authoring) : QString();
}

// The text made here travels with the header's drag: dragTestOut puts it in the platform's drag,
// and dropTestHeader takes such texts back to reorder the tests.
QString EditorScreenModel::testDragPayload(const QString& testId) const {
  auto test = openTest(testId);
  return test ? qs(screen_.viewModel()->makeTestDragItem(*test)) : QString();
}

// False means no platform drag was started, because the pointer is still inside the window or
// there is no payload, as for a test that has been closed.
bool EditorScreenModel::dragTestOut(QQuickItem* item, double x, double y, const QString& payload) {
  if (payload.isEmpty() || !outsideWindow(item, x, y)) return false;
  startPlatformDrag(item, testDragMimeData(payload));
  return true;
}

// The target must still be open; the payloads are passed on unread, and the view model decides
// whether they name a test to move.
bool EditorScreenModel::dropTestHeader(const QStringList& payloads, const QString& targetTestId) {
  auto target = openTest(targetTestId);
  if (!target) return false;
  std::vector<std::string> read;
  for (const auto& payload : payloads) read.push_back(payload.toStdString());
  return screen_.viewModel()->handleTestReorderDrop(read, *target);
}

QString EditorScreenModel::healingText(int dots) const { return qs(editor::healingAnalysingText(dots)); }

// The count of dots is kept by the caller: it passes in the present one and gets the next, and
// nothing is stored here.
int EditorScreenModel::nextHealingDots(int dots) const { return editor::nextHealingDots(dots); }

QVariantMap EditorScreenModel::testDeletion() const {
  const auto& doomed = screen_.viewModel()->testPendingDeletion;
  if (!doomed) return {};
  return {{"testId", qs(doomed->id())},
          {"title", qs(editor::EditorScreen::kDeleteTestTitle)},
          {"message", qs(editor::EditorScreen::deleteTestMessage(doomed->name()))}};
}

// A failure goes before a question when both are set, so one alert shows at a time; "kind" tells
// QML which of the two it is.
QVariantMap EditorScreenModel::templateAlert() const {
  if (const auto& failure = screen_.templateDeletionFailure())
    return {{"kind", "failure"}, {"title", "Template Not Deleted"}, {"message", qs(*failure)}};
  if (const auto& doomed = screen_.templateAwaitingDeletion())
    return {{"kind", "confirm"},
            {"title", qs(editor::EditorScreen::kDeleteTemplateTitle)},
            {"message", qs(editor::EditorScreen::deleteTemplateMessage(doomed->name))}};
  return {};
}

// Both go through the column's control, which decides whether the press counts and what it does.
void EditorScreenModel::runTest(const QString& testId) {
  if (auto id = uuidOf(testId)) screen_.pressRunControl(*id);
}

void EditorScreenModel::stopTests() {
  // Presses the control of the first test in the execution stack only; with an empty stack nothing
  // happens.
  if (auto first = screen_.firstInExecutionStack()) screen_.pressRunControl(*first);
}

bool EditorScreenModel::isAddingTest() const { return screen_.isAddingTest(); }
void EditorScreenModel::setAddingTest(bool adding) { screen_.setAddingTest(adding); }
bool EditorScreenModel::confirmNewTest(const QString& name) { return screen_.confirmNewTest(name.toStdString()); }

// One entry per test, keyed by its id as text, so that a column finds its own control without
// knowing its position. The map is built afresh on each read.
QVariantMap EditorScreenModel::runControls() const {
  QVariantMap controls;
  for (const auto& test : screen_.viewModel()->tests) {
    auto control = screen_.runControl(*test);
    controls.insert(qs(test->id()), QVariant::fromValue(RunControlRow{.shown = control.shown,
                                                                      .stops = control.stops,
                                                                      .enabled = control.enabled,
                                                                      .nested = screen_.isNestedExecutionView(*test)}));
  }
  return controls;
}

void EditorScreenModel::dropFiles(const QList<QUrl>& urls) {
  std::vector<std::filesystem::path> files;
  for (const auto& url : urls)
    files.emplace_back((url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString());
  screen_.dropFiles(std::move(files));
}

void EditorScreenModel::dismissFileDropNotice() { screen_.dismissFileDropNotice(); }

QVariantMap EditorScreenModel::fileDropNotice() const {
  const auto& notice = screen_.fileDropNotice();
  if (!notice) return {};
  return {{"title", qs(notice->title)}, {"message", qs(notice->message)}};
}

// The result says whether the view model took the drop; an id that does not parse refuses it
// before the payloads are looked at.
bool EditorScreenModel::dropOnColumn(const QStringList& payloads, const QString& testId) {
  auto id = uuidOf(testId);
  if (!id) return false;
  std::vector<std::string> texts;
  for (const auto& payload : payloads) texts.push_back(payload.toStdString());
  return screen_.viewModel()->handleItemDrop(texts, *id);
}

// The order of the ids counts: first the test that would hold the reference, then the one referred
// to. An empty answer means there is no warning to show, which is also the answer for an id that
// does not parse.
QString EditorScreenModel::cycleWarningMessage(const QString& testId, const QString& referencedTestId) const {
  auto owning = uuidOf(testId);
  auto referenced = uuidOf(referencedTestId);
  if (!owning || !referenced) return {};
  auto message = screen_.viewModel()->checkReferenceCycle(*owning, *referenced);
  return message ? qs(*message) : QString();
}

void EditorScreenModel::openReferencedTest(const QString& testId) {
  if (auto id = uuidOf(testId)) screen_.openReferencedTest(*id);
}
void EditorScreenModel::closeReferencedTest() { screen_.closeReferencedTest(); }
void EditorScreenModel::confirmPush() { screen_.confirmPush(); }
void EditorScreenModel::skipPush() { screen_.skipPush(); }
void EditorScreenModel::dismissPushAborted() { screen_.dismissPushAborted(); }
void EditorScreenModel::dismissSaveFailure() { screen_.viewModel()->dismissSaveFailure(); }
void EditorScreenModel::appeared() { screen_.appeared(); }
void EditorScreenModel::disappeared() { screen_.disappeared(); }

// MARK: suite tabs and filter

bool EditorScreenModel::isTestRunning() const { return screen_.viewModel()->currentRunningTest != nullptr; }
bool EditorScreenModel::isQueuedRunActive() const { return screen_.viewModel()->isQueuedRunActive; }

// Names the way out of an empty strip. A selected suite goes first: with both a suite and a filter
// active the answer is "suite", and "clearFilters" comes only without a suite and with criteria
// that differ from the default. Empty means there is nothing to offer.
QString EditorScreenModel::noResultsOffer() const {
  auto* service = screen_.viewModel()->suiteService();
  if (service && service->selectedSuiteId.value()) return QStringLiteral("suite");
  auto* filter = screen_.viewModel()->filterService();
  if (filter && !filter->criteria().isDefault()) return QStringLiteral("clearFilters");
  return {};
}

}  // namespace quarnel::ui::qt
