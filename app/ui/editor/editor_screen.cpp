/*
 * Runs the editor screen's state: toolbox, run buttons, sheets, side columns, template edits and
 * deletions sit between the views and the shared view model. A call from a view changes the
 * screen's fields or the model and then calls announce(), and setters that find nothing new return
 * before it. Slow work, such as handing over dropped files or counting runs in other instances,
 * goes to the background executor and posts its answer back to the main one, where a lifetime
 * watch is tested before the screen is touched. Saving an edited template leads through a trial
 * push to a confirmation, and only confirming writes to the tests. The looks and the healing text
 * helpers at the top keep no screen state.
 */
#include "app/ui/editor/editor_screen.hpp"

#include <algorithm>
#include <utility>

#include "app/model/builtin_tiles.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/ui/editor/editor_looks.hpp"
#include "app/ui/editor/tests_section.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "core/agent_paths.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::ui::editor {

using model::ToolboxItemPtr;

const EditorLooks& editorLooks() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // The language makes this first construction happen once even when threads race to it.
  static const EditorLooks looks;
  return looks;
}

// The title followed by `dots` full stops: 3 gives "Quarnel analysing failure...". A negative
// count is raised to 0 before the cast, since -1 as a size_t would ask for an enormous string.
std::string healingAnalysingText(int dots) {
  return std::string(editorLooks().healingTitle) + std::string(static_cast<std::size_t>(std::max(dots, 0)), '.');
}

// Counts up and wraps at the cycle length: with a cycle of 4, 2 gives 3 and 3 gives (3 + 1) % 4 =
// 0.
int nextHealingDots(int dots) { return (dots + 1) % editorLooks().healingDotsCycle; }

// Needs a main executor and a view model, as both are dereferenced here; the defaults store, the
// template library and the authoring id may each be absent. The drag session takes its executor
// from services_, because the parameter has already been moved from.
EditorScreen::EditorScreen(EditorScreenServices services)
    : services_(std::move(services)), dragSession_(DragSessionManager::create(*services_.mainExecutor)) {
  // A key that was never stored reads as the wide toolbox and as "Project only" switched on.
  if (services_.defaults) {
    toolboxCompact_ = services_.defaults->boolean(kCompactKey).value_or(false);
    udiProjectOnly_ = services_.defaults->boolean(kProjectOnlyKey).value_or(true);
  }
  // A template saved, edited or deleted anywhere (a sheet of this window, an agent) shows in
  // the toolbox at once.
  if (auto* library = services_.viewModel->userDefinedManager())
    librarySubscription_ = library->subscribeToChanges([this] { announce(); });
  // A session that starts or stops authoring a test hides or brings back that test's Run.
  if (services_.authoringTestId)
    authoringSubscription_ = services_.authoringTestId->subscribe([this](const auto&) { announce(); });
}

// Work still queued on the main executor holds a watch on this lifetime. Ending it makes that work
// return before it reaches a member of the destroyed screen.
EditorScreen::~EditorScreen() { lifetime_.end(); }

// MARK: toolbox

void EditorScreen::setToolboxCompact(bool compact) {
  // An unchanged value neither writes the defaults nor redraws, so a view may set it repeatedly
  // without causing a loop of announcements.
  if (compact == toolboxCompact_) return;
  toolboxCompact_ = compact;
  if (services_.defaults) services_.defaults->setBoolean(kCompactKey, compact);
  announce();
}

double EditorScreen::toolboxWidth() const {
  const auto& looks = editorLooks();
  return toolboxCompact_ ? looks.toolboxCompactWidth : looks.toolboxExpandedWidth;
}

void EditorScreen::setToolboxSearchText(std::string text) {
  if (text == toolboxSearchText_) return;
  toolboxSearchText_ = std::move(text);
  announce();
}

namespace {

// The entries whose name holds the search text, ignoring case; every entry for no text.
template <class Entry, class NameOf>
std::vector<Entry> matchingSearch(const std::vector<Entry>& entries, const std::string& search, NameOf nameOf) {
  // An empty query would be found in every name anyway; returning here only spares the
  // lowercasing.
  if (search.empty()) return entries;
  // Both sides are lowercased, so "TAP" finds "Double tap". The match may begin anywhere in the
  // name, and the entries keep their order.
  auto query = base::lowercased(search);
  std::vector<Entry> matching;
  for (const auto& entry : entries)
    if (base::lowercased(nameOf(entry)).find(query) != std::string::npos) matching.push_back(entry);
  return matching;
}

}  // namespace

model::ToolboxItems EditorScreen::filteredToolboxItems() const {
  return matchingSearch(services_.viewModel->toolboxItems(), toolboxSearchText_,
                        [](const model::ToolboxItemPtr& tile) { return tile->title(); });
}

std::vector<model::UserDefinedTemplate> EditorScreen::filteredTemplates() const {
  const auto* library = services_.viewModel->userDefinedManager();
  if (!library) return {};
  return matchingSearch(library->templates(), toolboxSearchText_,
                        [](const model::UserDefinedTemplate& saved) { return saved.name; });
}

// Narrows the search matches to the open project. With the switch off or no project open, the
// search result passes through unchanged.
std::vector<model::UserDefinedTemplate> EditorScreen::projectFilteredTemplates() const {
  auto templates = filteredTemplates();
  const auto& project = services_.viewModel->currentProject;
  if (!udiProjectOnly_ || !project) return templates;
  // A template that names another project by id stays out even when the names agree: the name
  // is only what templates saved before projects had ids go by.
  std::erase_if(templates, [&project](const model::UserDefinedTemplate& saved) {
    // When an id is present it decides alone: a template with the project's id stays even if its
    // saved project name is out of date.
    if (saved.sourceProjectId) return *saved.sourceProjectId != project->id;
    // A template with neither id nor project name yields false here and is kept: it belongs to no
    // project and shows in all of them.
    return saved.sourceProjectName && *saved.sourceProjectName != project->name;
  });
  return templates;
}

void EditorScreen::setUdiProjectOnly(bool projectOnly) {
  if (projectOnly == udiProjectOnly_) return;
  udiProjectOnly_ = projectOnly;
  if (services_.defaults) services_.defaults->setBoolean(kProjectOnlyKey, projectOnly);
  announce();
}

// Three steps and two parameters give "Drag & Drop into test • 3 steps • 2 params"; without
// parameters the last part is left out.
std::string EditorScreen::templateHelpText(const model::UserDefinedTemplate& saved) {
  auto text = "Drag & Drop into test \u2022 " + std::to_string(saved.toolboxItems.size()) + " steps";
  if (!saved.extractedParameters.empty())
    text += " \u2022 " + std::to_string(saved.extractedParameters.size()) + " params";
  return text;
}

ToolboxItemPtr EditorScreen::makeDraggedTile(const model::ToolboxItem& tile) {
  model::ToolboxItem::Fields fields;
  fields.color = tile.displayColor();
  fields.title = tile.title();
  // A step of its own: sharing the tile's interaction would let an edit of the dropped step
  // change the tile and every later step made from it.
  fields.interaction = model::makeTileInteraction(tile.interaction()->kind());
  // Where no new interaction can be made for the kind, the dragged step carries the tile's own
  // one, so it still has an interaction to run and edit.
  if (!fields.interaction) fields.interaction = tile.interaction();
  return model::ToolboxItem::make(std::move(fields));
}

double EditorScreen::tileGhostWidth(double measuredWidth) const {
  const auto& looks = editorLooks();
  // A compact tile is dragged as a wide one: 280 - 32 = 248 points, whatever was measured. An
  // expanded tile keeps its measured width.
  return toolboxCompact_ ? looks.toolboxExpandedWidth - looks.compactGhostInset : measuredWidth;
}

// MARK: columns

bool EditorScreen::showsSideColumns() const { return services_.viewModel->currentRunningTest == nullptr; }

bool EditorScreen::isTestExecuting(const model::Test& test, const std::optional<base::Uuid>& authoringTestId) const {
  return takesPartInRun(test, *services_.viewModel, authoringTestId);
}

std::optional<base::Uuid> EditorScreen::authoringTestId() const {
  if (!services_.authoringTestId) return std::nullopt;
  return services_.authoringTestId->value();
}

// The test at the root of what is happening now. During a run that is the front of the execution
// stack, or the running test itself when the stack is empty or its front is null. Otherwise it is
// the test being authored, provided the model still lists it, and failing that nothing.
std::optional<base::Uuid> EditorScreen::firstInExecutionStack() const {
  const auto& model = *services_.viewModel;
  if (model.currentRunningTest) {
    if (!model.executingTestStack.empty() && model.executingTestStack.front())
      return model.executingTestStack.front()->id();
    return model.currentRunningTest->id();
  }
  auto authoring = authoringTestId();
  if (authoring && model.positionOf(*authoring)) return authoring;
  return std::nullopt;
}

// True during a run for a test that is neither the running one nor the root of the stack. If A at
// the front has called B, which is now running, then A and B give false and a third test C gives
// true.
bool EditorScreen::isNestedExecutionView(const model::Test& test) const {
  const auto& running = services_.viewModel->currentRunningTest;
  if (!running || running->id() == test.id()) return false;
  return firstInExecutionStack() != test.id();
}

RunControl EditorScreen::runControl(const model::Test& test) const {
  const auto& model = *services_.viewModel;
  // Both ends of a nested run count as primary: with A at the front of the stack and B running,
  // the button of either one stops the run.
  const bool primary = (model.currentRunningTest && model.currentRunningTest->id() == test.id()) ||
                       (model.currentRunningTest && firstInExecutionStack() == test.id());
  RunControl control;
  // A test without steps has nothing to run and shows no button, unless it is primary: a run must
  // remain stoppable even if its steps are gone. A test being authored hides the button in either
  // case.
  control.shown = !isNestedExecutionView(test) && authoringTestId() != test.id() &&
                  (!test.toolboxItems().empty() || primary);
  control.stops = primary;
  control.enabled = control.shown && !model.isRunToggleSettling;
  return control;
}

void EditorScreen::pressRunControl(const base::Uuid& testId) {
  auto& model = *services_.viewModel;
  auto at = model.positionOf(testId);
  if (!at) return;
  auto test = model.tests[*at];
  // The control is worked out again at the press, so a button drawn before the state changed
  // cannot start or stop anything that is no longer on offer.
  auto control = runControl(*test);
  if (!control.enabled) return;
  model.settleRunToggle();
  if (control.stops) {
    model.cancelRuns();
  } else {
    model.runTest(test);
  }
}

// MARK: files dropped from the file manager

void EditorScreen::dropFiles(std::vector<std::filesystem::path> files) {
  if (files.empty()) return;
  // Settled before the work is posted, so the worker gets a finished path and does not have to ask
  // the services for it.
  auto folder = services_.agentImportsFolder ? services_.agentImportsFolder() : core::AgentPaths::agentImportsDirectory();
  // The worker touches nothing of the screen: it may outlive it.
  services_.background->post([this, main = services_.mainExecutor, alive = lifetime_.watch(), files = std::move(files),
                              folder] {
    std::vector<std::filesystem::path> placed;
    std::vector<TestFileRefusal> refused;
    for (const auto& file : files) {
      auto outcome = handOverTestFile(file, folder);
      if (outcome) {
        placed.push_back(*outcome);
      } else {
        refused.push_back(outcome.error());
      }
    }
    main->post([this, alive, placed = std::move(placed), refused = std::move(refused)] {
      // The screen may have gone while the files were being handed over. They stay where they were
      // placed; only the report is dropped.
      if (!alive) return;
      // Replaces the list of the previous drop, also when this drop placed nothing.
      handedOver_ = placed;
      for (const auto& file : placed)
        base::log(base::LogLevel::info, base::LogTag::DragDrop, "EditorScreen", "A dropped test file went to the importer as " + file.string());
      if (!refused.empty()) {
        // One notice stands for all refusals: the first supplies everything but the text, and the
        // messages of the others are added below it, one per line.
        TestFileRefusal notice = refused.front();
        for (std::size_t i = 1; i < refused.size(); ++i) notice.message += "\n" + refused[i].message;
        fileDropNotice_ = std::move(notice);
      }
      announce();
    });
  });
}

void EditorScreen::dismissFileDropNotice() {
  if (!fileDropNotice_) return;
  fileDropNotice_.reset();
  announce();
}

// MARK: adding a test

void EditorScreen::setAddingTest(bool adding) {
  if (adding == isAddingTest_) return;
  isAddingTest_ = adding;
  announce();
}

// Returns false for a closed sheet or an empty name, leaving an open sheet open; otherwise the
// answer is that of addTest().
bool EditorScreen::confirmNewTest(const std::string& name) {
  if (!isAddingTest_ || name.empty()) return false;
  // Closed before the test is made: a confirm that arrives meanwhile finds nothing to confirm.
  isAddingTest_ = false;
  announce();
  return services_.viewModel->addTest(name);
}

void EditorScreen::openReferencedTest(const base::Uuid& testId) {
  const auto& model = *services_.viewModel;
  // The model's own list is searched before the project's, so when both hold the id, the test
  // shown is the one the editor works on.
  model::TestPtr found;
  for (const auto& test : model.tests)
    if (test->id() == testId) {
      found = test;
      break;
    }
  if (!found && model.currentProject) {
    for (const auto& test : model.currentProject->tests)
      if (test->id() == testId) {
        found = test;
        break;
      }
  }
  // An id found in neither list stores null, which closes a peek column that was open for another
  // test.
  referencedTestModal_ = found;
  announce();
}

void EditorScreen::closeReferencedTest() {
  if (!referencedTestModal_) return;
  referencedTestModal_.reset();
  announce();
}

void EditorScreen::editUserDefined(const ToolboxItemPtr& step, const base::Uuid& testId) {
  // Starts a new chain: columns open for another step, nested ones included, are replaced by this
  // single one.
  editingInstances_ = {{step, testId}};
  announce();
}

void EditorScreen::closeInstanceColumns(std::size_t fromPosition) {
  if (fromPosition >= editingInstances_.size()) return;
  // Columns to the right were opened from the one being closed, so they go with it: with three
  // open, closing position 1 leaves only the first.
  editingInstances_.erase(editingInstances_.begin() + static_cast<std::ptrdiff_t>(fromPosition), editingInstances_.end());
  announce();
}

void EditorScreen::editNestedUserDefined(std::size_t fromPosition, const ToolboxItemPtr& step) {
  if (fromPosition >= editingInstances_.size() || !step) return;
  // Cuts off what was opened deeper before the new column is added. With three columns open, a
  // nested step chosen in the first leaves two: the first and the new one.
  editingInstances_.resize(fromPosition + 1);
  // A nested step belongs to the same test as its parent column, so the test id is handed down the
  // chain.
  editingInstances_.push_back({step, editingInstances_[fromPosition].testId});
  announce();
}

// MARK: keys and hooks

bool EditorScreen::handleEscape() {
  if (dragSession_->isDragging()) {
    dragSession_->cancelDrag();
    announce();
    return true;
  }
  if (referencedTestModal_) {
    closeReferencedTest();
    return true;
  }
  return false;
}

void EditorScreen::requestEdit(const base::Uuid& testId, const base::Uuid& stepId) {
  // The row withdraws the double-click while a test is active.
  if (services_.viewModel->isAnyTestActive()) return;
  auto step = services_.viewModel->findStep(testId, stepId);
  if (!step) return;
  selectedInteraction_ = step->interaction();
  sheetContext_ = InteractionEditorSheetContext{testId, stepId};
  isPopupVisible_ = true;
  announce();
  // Called last, when the sheet's context and selection are set and announced, so the hook finds
  // the screen already in its new state.
  if (onEditRequested) onEditRequested(*sheetContext_, selectedInteraction_);
}

void EditorScreen::stepEditorClosed() {
  isPopupVisible_ = false;
  sheetContext_.reset();
  announce();
}

// A drag begun before a run or an authoring session is cancelled once a test becomes active, so it
// cannot end in a drop during the run.
void EditorScreen::runStateChanged() {
  if (!services_.viewModel->isAnyTestActive() || !dragSession_->isDragging()) return;
  dragSession_->cancelDrag();
  announce();
}

// MARK: step menu

std::vector<StepMenuItem> EditorScreen::stepMenu(const base::Uuid& testId, const base::Uuid& stepId) const {
  using Action = StepMenuItem::Action;
  std::vector<StepMenuItem> menu;
  auto step = services_.viewModel->findStep(testId, stepId);
  if (!step) return menu;
  const model::Test* test = nullptr;
  for (const auto& each : services_.viewModel->tests)
    if (each->id() == testId) test = each.get();
  if (!test) return menu;
  const auto& roots = test->toolboxItems();
  // Only the top level is searched. findStep() has already found the step in this test, so one
  // missing here must be nested in another step.
  auto root = std::find_if(roots.begin(), roots.end(), [&](const auto& each) { return each->id() == stepId; });
  bool isChild = root == roots.end();
  // Indenting hangs a step under the root before it, so the first root has no target, and a root
  // with children of its own is not offered the entries. Of roots A, B with children, and C, only
  // C gets them.
  bool canIndent = !isChild && root != roots.begin() && (*root)->children().empty();

  if (step->interaction() && step->interaction()->kind() == model::InteractionKind::userDefined) {
    menu.push_back({Action::editSteps, "Edit Steps", "pencil.circle"});
    menu.push_back({Action::divider, "", ""});
  }
  if (isChild) {
    menu.push_back({Action::outdent, "Extract from parent", ""});
  } else if (canIndent) {
    menu.push_back({Action::indentOnTrue, "Execute on previous true", ""});
    menu.push_back({Action::indentOnFalse, "Execute on previous false", ""});
  }
  menu.push_back({Action::divider, "", ""});
  menu.push_back({Action::remove, "Delete", ""});
  return menu;
}

void EditorScreen::runStepMenu(const base::Uuid& testId, const base::Uuid& stepId, StepMenuItem::Action action) {
  using Action = StepMenuItem::Action;
  auto step = services_.viewModel->findStep(testId, stepId);
  if (!step) return;
  auto model = services_.viewModel;
  // Posts work to the main executor and skips it if the screen has ended by then. The step is
  // captured too, so the action applies to the step the menu was opened on.
  auto later = [this, alive = lifetime_.watch()](std::function<void()> work) {
    services_.mainExecutor->post([alive, work = std::move(work)] {
      if (alive) work();
    });
  };
  switch (action) {
    case Action::editSteps:
      editUserDefined(step, testId);
      return;
    case Action::remove:
      model->deleteStep(step, testId);
      return;
    // The nesting entries act after the menu has closed, on a later turn of the loop.
    case Action::indentOnTrue:
      return later([model, step, testId] { model->indentStep(step, testId, model::PreviousStepCondition::previousSucceeded); });
    case Action::indentOnFalse:
      return later([model, step, testId] { model->indentStep(step, testId, model::PreviousStepCondition::previousFailed); });
    case Action::outdent:
      return later([model, step, testId] { model->outdentStep(step, testId); });
    case Action::divider:
      return;
  }
}

// MARK: template push

std::string EditorScreen::pushMessage(const templates::UserDefinedTemplatePusher::Result& preview) {
  auto n = preview.instancesUpdated;
  auto m = preview.stepsReplaced;
  return std::to_string(n) + " existing " + (n == 1 ? "instance" : "instances") + " can receive this update. " +
         std::to_string(m) + " " + (m == 1 ? "step" : "steps") + " will be replaced; steps you've edited locally are kept.";
}

// Asks for the count at this moment, unlike crossInstanceRunsActive_, which holds the last polled
// answer. Actions that must not overlap a run use this one; without the counter it is false.
bool EditorScreen::anyInstanceRunsATest() const {
  return services_.testRunHolderCount && services_.testRunHolderCount() > 0;
}

// Refused while a test is active here, while an instance runs one, and while another template is
// open, whose unsaved steps would otherwise be replaced. The original is kept beside the editable
// tile because saving needs both.
bool EditorScreen::editTemplate(const model::UserDefinedTemplate& original) {
  if (services_.viewModel->isAnyTestActive()) return false;
  if (anyInstanceRunsATest()) return false;
  if (editingTemplateOriginal_) return false;
  auto tile = model::makeTemplateEditingItem(original);
  editingTemplateOriginal_ = original;
  editingTemplateItem_ = tile;
  announce();
  return true;
}

void EditorScreen::cancelTemplateEdit() {
  editingTemplateItem_.reset();
  editingTemplateOriginal_.reset();
  announce();
}

void EditorScreen::saveTemplateEdit() {
  if (!editingTemplateItem_ || !editingTemplateOriginal_) return;
  // Both are taken out and cleared first, so every return below leaves the column closed and a
  // second save finds nothing to do.
  auto item = editingTemplateItem_;
  auto original = *editingTemplateOriginal_;
  editingTemplateItem_.reset();
  editingTemplateOriginal_.reset();
  auto* instance = dynamic_cast<model::UserDefinedInteraction*>(item->interaction().get());
  if (!instance) return announce();
  // The edited steps become template steps again: those that came from the template keep its
  // step ids (so a push finds them in every instance instead of adding them a second time),
  // their links are dropped and the parameter list is taken anew from what the steps say.
  auto saved = model::UserDefinedTemplate::makeFromSteps(
      instance->embeddedItems(), original, instance->repeatUntilLastStepPasses(), instance->maxRepeatIterations(),
      services_.now ? services_.now() : original.updatedAt);
  try {
    if (services_.saveTemplate) services_.saveTemplate(saved);
  } catch (...) {
    // A template that could not be stored offers no push; the column is closed all the same.
    return announce();
  }
  // The final false makes this a trial: it counts the instances and steps a push would change, and
  // confirmPush() does the real one with true.
  auto preview = templates::UserDefinedTemplatePusher::push(saved, services_.viewModel->tests, false);
  // With no instance to update there is nothing to ask, and the save ends without a confirmation.
  if (preview.instancesUpdated >= 1) {
    pendingPushTemplate_ = saved;
    pendingPushPreview_ = preview;
    showPushConfirmation_ = true;
  }
  announce();
}

void EditorScreen::confirmPush() {
  showPushConfirmation_ = false;
  if (!pendingPushTemplate_) return announce();
  auto& model = *services_.viewModel;
  // The check and the push are one main-loop action: no run can start between them here.
  if (model.isAnyTestActive() || anyInstanceRunsATest()) {
    // The pending push is dropped below in this case as well; it is not retried when the run ends.
    showPushAbortedAlert_ = true;
  } else {
    // Worked out again on the tests as they stand now, as they may have changed since the preview
    // was shown.
    auto result = templates::UserDefinedTemplatePusher::push(*pendingPushTemplate_, model.tests, true);
    for (const auto& id : result.touchedTestIds) {
      // Tests are saved into the open project; without one the pushed steps stay in memory only.
      if (!model.currentProject) break;
      for (std::size_t i = 0; i < model.tests.size(); ++i) {
        if (model.tests[i]->id() != id) continue;
        model.saveTest(model.tests[i], model.tests[i]->index(), *model.currentProject);
        break;
      }
    }
  }
  pendingPushTemplate_.reset();
  pendingPushPreview_.reset();
  announce();
}

void EditorScreen::skipPush() {
  showPushConfirmation_ = false;
  pendingPushTemplate_.reset();
  pendingPushPreview_.reset();
  announce();
}

void EditorScreen::dismissPushAborted() {
  showPushAbortedAlert_ = false;
  announce();
}

// MARK: runs of every instance

void EditorScreen::appeared() {
  refreshCrossInstanceRuns();
  if (polling_) return;
  polling_ = true;
  ++appearance_;
  scheduleNextPoll();
}

void EditorScreen::disappeared() {
  polling_ = false;
  // Outdates the tick already queued. If appearance_ was 0, appearing makes it 1, leaving 2 and
  // returning 3: the old tick carrying 1 finds polling_ true again but stops because 1 is not 3,
  // and only the new chain goes on.
  ++appearance_;
  dragSession_->cancelDrag();
  toolboxSearchText_.clear();
  referencedTestModal_.reset();
  editingInstances_.clear();
  sheetContext_.reset();
  selectedInteraction_.reset();
  isPopupVisible_ = false;
  editingTemplateOriginal_.reset();
  editingTemplateItem_.reset();
  templateAwaitingDeletion_.reset();
  templateDeletionFailure_.reset();
  pendingPushTemplate_.reset();
  pendingPushPreview_.reset();
  showPushConfirmation_ = false;
  showPushAbortedAlert_ = false;
  crossInstanceRunsActive_ = false;
  testReorderTargeted_ = false;
  isAddingTest_ = false;
  fileDropNotice_.reset();
  handedOver_.clear();
  announce();
  // Raised after everything is reset and announced, so whoever watches the departures finds the
  // screen already emptied.
  departures.set(departures.value() + 1);
}

void EditorScreen::scheduleNextPoll() {
  // Each tick is posted once and queues the next one itself, so a tick that returns early ends the
  // chain.
  services_.mainExecutor->postAfter(kClaimsPollInterval, [this, alive = lifetime_.watch(), appearance = appearance_] {
    if (!alive || !polling_ || appearance != appearance_) return;
    refreshCrossInstanceRuns();
    scheduleNextPoll();
  });
}

void EditorScreen::refreshCrossInstanceRuns() {
  if (!services_.testRunHolderCount || queryInFlight_) return;
  // A look still under way when the next tick comes is not doubled; its answer is as fresh.
  queryInFlight_ = true;
  // Counting happens off the main loop. The worker holds its own copy of the counter and only
  // passes the screen pointer on; the pointer is used after the watch has been tested on the main
  // executor.
  services_.background->post([self = this, alive = lifetime_.watch(), count = services_.testRunHolderCount, main = services_.mainExecutor] {
    bool active = count() > 0;
    main->post([self, alive, active] {
      if (!alive) return;
      // Cleared before the comparison, so an unchanged answer also lets the next tick ask again.
      self->queryInFlight_ = false;
      if (active == self->crossInstanceRunsActive_) return;
      self->crossInstanceRunsActive_ = active;
      self->announce();
    });
  });
}

std::string EditorScreen::deleteTestMessage(const std::string& name) {
  return "Are you sure you want to delete the test \"" + name + "\"? This action cannot be undone.";
}

// Only marks the test and leaves the deleting to confirmTestDeletion(). An id the model does not
// list changes nothing.
void EditorScreen::requestTestDeletion(const base::Uuid& testId) {
  auto& model = *services_.viewModel;
  for (const auto& test : model.tests) {
    if (test->id() != testId) continue;
    model.testPendingDeletion = test;
    announce();
    return;
  }
}

void EditorScreen::confirmTestDeletion() {
  auto& model = *services_.viewModel;
  // The mark is cleared before the test is deleted, so a second confirm, or one made while the
  // deletion is going on, finds null and deletes nothing.
  auto doomed = std::exchange(model.testPendingDeletion, nullptr);
  if (doomed) model.deleteTest(doomed);
  announce();
}

void EditorScreen::cancelTestDeletion() {
  services_.viewModel->testPendingDeletion = nullptr;
  announce();
}

void EditorScreen::setTestReorderTargeted(bool targeted) {
  if (testReorderTargeted_ == targeted) return;
  testReorderTargeted_ = targeted;
  announce();
}

std::vector<TemplateMenuItem> EditorScreen::templateMenu() const {
  using Action = TemplateMenuItem::Action;
  // Read once, so the edit entry's title and its enabled state agree. Deleting stays available
  // during a run.
  bool blocked = isTemplateEditBlocked();
  return {{Action::editSteps, std::string(blocked ? kEditTemplatePausedTitle : kEditTemplateTitle), "pencil", !blocked, false},
          {Action::divider, "", "", false, false},
          {Action::remove, "Delete", "trash", true, true}};
}

void EditorScreen::runTemplateMenu(const base::Uuid& templateId, TemplateMenuItem::Action action) {
  const auto* library = services_.viewModel->userDefinedManager();
  // Looked up by id at the time of the choice: a template deleted while its menu was open is not
  // found, and the action does nothing.
  const auto* saved = library ? library->templateWithId(templateId) : nullptr;
  if (!saved) return;
  switch (action) {
    case TemplateMenuItem::Action::editSteps:
      // The menu entry is disabled then, but a stale menu may still be open.
      if (!isTemplateEditBlocked()) editTemplate(*saved);
      return;
    case TemplateMenuItem::Action::remove:
      // Keeps a copy of the template, so the alert and a failure message can still name it if the
      // library changes meanwhile.
      templateAwaitingDeletion_ = *saved;
      announce();
      return;
    case TemplateMenuItem::Action::divider: return;
  }
}

std::string EditorScreen::deleteTemplateMessage(const std::string& name) {
  return "Are you sure you want to delete '" + name + "'? Existing instances in tests will continue to work.";
}

void EditorScreen::confirmTemplateDeletion() {
  if (!templateAwaitingDeletion_) return;
  // Taken out before the library is called, so the alert is closed whether the deletion succeeds
  // or throws. A failure appears as a message of its own that stays until dismissed.
  auto doomed = std::move(*templateAwaitingDeletion_);
  templateAwaitingDeletion_.reset();
  if (auto* library = services_.viewModel->userDefinedManager()) {
    try {
      library->deleteTemplate(doomed.id);
    } catch (const std::exception& error) {
      templateDeletionFailure_ = "Could not delete '" + doomed.name + "': " + error.what();
    }
  }
  announce();
}

void EditorScreen::cancelTemplateDeletion() {
  templateAwaitingDeletion_.reset();
  announce();
}

void EditorScreen::dismissTemplateDeletionFailure() {
  templateDeletionFailure_.reset();
  announce();
}

bool EditorScreen::isTemplateEditBlocked() const {
  // Joins the live state of this window with the last polled answer about other instances, so it
  // is cheap enough for drawing a menu but can lag by a poll interval; editTemplate() therefore
  // counts again.
  return services_.viewModel->isAnyTestActive() || crossInstanceRunsActive_;
}

}  // namespace quarnel::ui::editor
