/*
 * Holds the editor's list of tests and carries out adding, deleting, step editing, dragging and
 * running on it. An edit changes the steps in memory, then saveTest cuts the nesting to two
 * levels, packages the test and queues its write, whose outcome comes back to noteSaved. A run
 * passes checkRunBlockers and cancelRuns before beginRun hands it to the engine;
 * handleRunCompleted then repeats the test, starts the next queued one or ends the run. Pending
 * run callbacks carry a value of runGeneration and are dropped once it has moved on. Visible
 * changes end in announce, which also keeps the filter service in step.
 */
#include "app/ui/editor/drag_drop_view_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/agent_bridge/agent_explore_session_runner.hpp"
#include "app/environment/step_count.hpp"
#include "app/history/test_filter_service.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/test_folder.hpp"
#include "app/suites/suite_service.hpp"
#include "app/ui/editor/internal/step_order.hpp"
#include "base/error.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::ui::editor {

namespace fs = std::filesystem;
using model::TestPtr;
using model::ToolboxItemPtr;
using model::ToolboxItems;
using internal::clampTo;
using internal::idsOf;
using internal::indexById;
using internal::restoredOrder;

namespace {

const std::string kArrow = " \u2192 ";

// An exception without text gets a general sentence, because the result is set behind a colon in
// the messages and would otherwise leave them without a reason.
std::string describeFailure(const std::exception& error) {
  std::string what = error.what();
  return what.empty() ? std::string("The test folder could not be written.") : what;
}

// Visits a root before its own children and goes no deeper than those two levels. The test is
// const, but the steps are reached through pointers and stay mutable, which the status resets
// further down rely on.
template <class Each>
void forEachRootAndChild(const model::Test& test, Each each) {
  for (const auto& root : test.toolboxItems()) {
    each(*root);
    for (const auto& child : root->children()) each(*child);
  }
}

// What the analytics count as a test's steps: children at every depth and the steps inside a
// user-defined step, as the project's loading and a template's saving count them.
std::int64_t stepCount(const model::Test& test) { return environment::totalStepCount(test); }

// A copy of the dragged or dropped step that becomes a step of a test.
ToolboxItemPtr copyForInsertion(const model::ToolboxItem& item) {
  auto copy = item.copy(true, false);
  copy->setPartOfTest(true);
  return copy;
}


}  // namespace

// The editor as the agent requests see it: the same tests, adds and deletes.
class DragDropViewModel::AgentEditorPort final : public agent_bridge::ExploreEditor {
 public:
  // Holds a plain reference, so the port must not outlive the model; the model owns it through
  // agentEditor_.
  explicit AgentEditorPort(DragDropViewModel& model) : model_(model) {}
  std::vector<TestPtr> tests() const override { return model_.tests; }
  std::optional<base::Uuid> currentProjectId() const override {
    if (!model_.currentProject) return std::nullopt;
    return model_.currentProject->id;
  }
  std::optional<std::string> currentProjectName() const override {
    if (!model_.currentProject) return std::nullopt;
    return model_.currentProject->name;
  }
  // An agent's request reports the test as stored when this returns, and the agent's next call
  // reads the test's folder: the write lands before that, not after the editor's own queue.
  void saveTest(const TestPtr& test, std::size_t position) override {
    model_.storeTest(test, position);
    model_.waitForPendingSaves();
  }
  bool addTest(const std::string& name) override { return model_.addTest(name); }
  void deleteTest(const TestPtr& test) override { model_.deleteTest(test); }
  // Sets the stack without the generation check that showExecutingStack makes, so the caller is
  // responsible for its being current.
  void setExecutingTestStack(std::vector<TestPtr> stack) override {
    model_.executingTestStack = std::move(stack);
    model_.announce();
  }

 private:
  DragDropViewModel& model_;
};

// The model has to be owned by a shared_ptr: its posted callbacks take weak_from_this, which is
// empty for an object without such an owner, and they would then silently do nothing. The two
// services checked here are used without a null test later on.
std::shared_ptr<DragDropViewModel> DragDropViewModel::create(DragDropViewModelServices services) {
  if (!services.mainExecutor) throw Error("The editor's view model needs a main executor");
  if (!services.files) throw Error("The editor's view model needs the project file manager");
  return std::shared_ptr<DragDropViewModel>(new DragDropViewModel(std::move(services)));
}

// The port just stores the reference it gets here and calls nothing on the model, which is still
// being built at that point.
DragDropViewModel::DragDropViewModel(DragDropViewModelServices services)
    : services_(std::move(services)),
      toolboxItems_(makeDefaultToolboxItems()),
      writer_(std::make_unique<base::SerialQueue>("editor test-folder writes")),
      agentEditor_(std::make_unique<AgentEditorPort>(*this)) {}

DragDropViewModel::~DragDropViewModel() {
  // Writes still queued finish before the queue goes; their outcomes reach nobody.
  writer_.reset();
}

void DragDropViewModel::announce() {
  // The filter service follows every new test list, whichever change made it (an add that
  // renumbers the list, a reorder, a deletion): its counts and its filtered list are over the
  // list the editor holds now.
  if (services_.filter && services_.filter->sourceTests() != tests) services_.filter->setTests(tests);
  // The number has no meaning of its own. It moves on at each call so that the value differs from
  // the one before, whichever field was changed.
  changes.set(changes.value() + 1);
}

agent_bridge::ExploreEditor& DragDropViewModel::agentEditor() { return *agentEditor_; }

// Gives the place in the list, which is not the same as the test's stored index(): after one add
// in front of tests with indices 0 and 1, positions 0, 1, 2 hold indices -1, 0, 1. The position is
// good only until the list next changes, so callers look it up afresh. Empty entries are passed
// over.
std::optional<std::size_t> DragDropViewModel::positionOf(const base::Uuid& testId) const {
  for (std::size_t i = 0; i < tests.size(); ++i)
    if (tests[i] && tests[i]->id() == testId) return i;
  return std::nullopt;
}

// MARK: saving

void DragDropViewModel::trimStepNesting(model::Test& test) {
  // Cuts the live test, not a copy: a root A with child B and grandchild C becomes A with B, and C
  // is gone from the editor too. The other step methods search just these two levels.
  for (const auto& root : test.toolboxItems())
    for (const auto& child : root->children())
      if (!child->children().empty()) child->setChildren({});
}

namespace {

// The test itself, or a copy without the root steps that exist only for a run.
TestPtr withoutScaffold(const TestPtr& test) {
  const auto& steps = test->toolboxItems();
  bool any = std::any_of(steps.begin(), steps.end(), [](const ToolboxItemPtr& step) { return step->isRuntimeScaffold; });
  // Without scaffold steps the caller gets the same object back, so what it sets on the result,
  // such as the index, is set on the editor's test.
  if (!any) return test;
  auto copy = test->copy();
  ToolboxItems kept;
  // The kept steps are the original's own objects, shared with the copy. The copy is therefore
  // good for writing out, but changing its steps would change the test in the editor.
  for (const auto& step : steps)
    if (!step->isRuntimeScaffold) kept.push_back(step);
  copy->setToolboxItems(std::move(kept));
  return copy;
}

}  // namespace

// Returns before anything is on disk. Trimming comes first so that the editor and the written
// folder agree on the nesting, and scaffold steps are left out of the written form while they stay
// in the editor's list.
void DragDropViewModel::saveTest(const TestPtr& test, std::int64_t index, const projects::Project& project) {
  if (!test) return;
  trimStepNesting(*test);
  auto written = withoutScaffold(test);
  enqueueWrite(*written, index, project);
}

// Packaging runs on the caller's thread and the disk write on the serial queue, so two saves of
// one test reach the folder in the order they were made and the later one wins.
void DragDropViewModel::enqueueWrite(model::Test& written, std::int64_t index, const projects::Project& project) {
  written.setIndex(index);
  const base::Uuid id = written.id();
  projects::AsyncTestFolderWriter::Package package;
  try {
    package = projects::AsyncTestFolderWriter::makePackage(written, project.path);
  } catch (const std::exception& error) {
    // A test that cannot be packaged is reported at once and nothing is queued for it, so the
    // folder keeps what it had.
    noteSaved(id, describeFailure(error));
    return;
  }
  // The package is a snapshot made here; the queue never touches the test. Each write replaces
  // the folder's files one by one under the file manager's lock; a failure ends it and comes back
  // to the editor, which keeps the test marked unsaved.
  std::weak_ptr<DragDropViewModel> weak = weak_from_this();
  // The job takes its own copies of the file manager and executor handles and reaches the model
  // through a weak pointer alone, so it can finish without touching the model's fields.
  writer_->post([weak, package = std::move(package), files = services_.files, main = services_.mainExecutor, id] {
    std::optional<std::string> failure;
    try {
      projects::AsyncTestFolderWriter::write(package, *files);
    } catch (const std::exception& error) {
      // The exception is turned into text here because it must not leave the queue's job, and
      // because the text is what travels on to the main executor.
      failure = describeFailure(error);
      base::log(base::LogLevel::error, base::LogTag::DragDrop, "DragDropViewModel", "Saving test \"" + package.testNameForLog + "\" failed: " + *failure);
    }
    // The outcome is posted instead of applied here, since noteSaved reads the test list and
    // changes the unsaved marks, which the queue's thread must not do while the editor uses them.
    main->post([weak, id, failure] {
      if (auto model = weak.lock()) model->noteSaved(id, failure);
    });
  });
}

// Records the outcome of one write. A success removes that test's mark but leaves saveFailure
// standing; the message stays until dismissSaveFailure resets it or a later failure replaces it.
void DragDropViewModel::noteSaved(const base::Uuid& testId, const std::optional<std::string>& failure) {
  if (failure) {
    std::string name = "The test";
    // The test may have been deleted while its write was under way; the message then speaks of
    // "The test" in place of a quoted name.
    if (auto at = positionOf(testId)) name = "\"" + tests[*at]->name() + "\"";
    unsavedTests_[testId] = *failure;
    saveFailure = name + " could not be saved: " + *failure +
                  " Your changes are kept in the editor; check that the project folder exists and is writable, then "
                  "edit or save the test again.";
  } else {
    unsavedTests_.erase(testId);
  }
  announce();
}

void DragDropViewModel::dismissSaveFailure() {
  saveFailure.reset();
  announce();
}

// Blocks until the queued writes are done. Their reports are posted to the main executor
// separately, so the unsaved marks may still be the old ones when this returns.
void DragDropViewModel::waitForPendingSaves() {
  writer_->waitUntilIdle();
}

// Writes the list before returning, through the project screen's manager or directly, and not
// through the serial queue that saveTest uses. Indices are written as they stand, so a caller that
// changes the order has to renumber first.
void DragDropViewModel::saveTests(const std::vector<TestPtr>& list, const projects::Project& project) {
  std::vector<TestPtr> toWrite;
  toWrite.reserve(list.size());
  for (const auto& test : list) {
    if (!test) continue;
    trimStepNesting(*test);
    // This list may hold scaffold-free copies, which is why the marks below are set by going
    // through the caller's list instead.
    toWrite.push_back(withoutScaffold(test));
  }
  try {
    if (auto manager = projectManager.lock()) {
      // The project screen reports a failed write instead of throwing; it counts as one here.
      if (auto failure = manager->saveTests(toWrite, project)) throw projects::TestSaveError(*failure);
    } else {
      // No project screen (agent and scheduler work before a window shows): the folders are
      // written here and the open project's list follows.
      for (const auto& test : toWrite) projects::AsyncTestFolderWriter::write(
          projects::AsyncTestFolderWriter::makePackage(*test, project.path), *services_.files);
      if (currentProject && currentProject->id == project.id) currentProject->tests = toWrite;
    }
    for (const auto& test : list)
      if (test) unsavedTests_.erase(test->id());
  } catch (const std::exception& error) {
    // The whole list is marked, including tests whose folders were written before the failure, and
    // saving again writes them all once more.
    for (const auto& test : list)
      if (test) unsavedTests_[test->id()] = describeFailure(error);
    saveFailure = "The tests could not be saved: " + describeFailure(error) +
                  " Your changes are kept in the editor; check that the project folder exists and is writable, then "
                  "save again.";
  }
  announce();
}

void DragDropViewModel::saveTestWithId(const base::Uuid& id) {
  if (!currentProject) return;
  // The test keeps its own index, so saving by id does not move it in the stored order.
  if (auto at = positionOf(id)) saveTest(tests[*at], tests[*at]->index(), *currentProject);
}

// MARK: derived state

bool DragDropViewModel::isAnyTestActive() const {
  // A queued run counts as active by itself, because currentRunningTest is null in the gap between
  // two passes of a repeated test. The drag and drop methods refuse to work while this is true.
  return currentRunningTest != nullptr || isQueuedRunActive || healingTest != nullptr;
}

// Hands the tests to the filter service even when the list is unchanged. After a run the same test
// objects carry new outcomes, which the pointer comparison in announce would not notice.
void DragDropViewModel::refreshVisualMemoryFlag() {
  hasVisualMemory = currentProject && services_.hasStoredActions && services_.hasStoredActions(currentProject->path);
  if (services_.filter) services_.filter->setTests(tests);
  announce();
}

std::vector<TestPtr> DragDropViewModel::filteredTests() const {
  // The selected suite narrows the list first and the filter works on what is left. The filter
  // service's own list covers the editor's whole list, so the static filter is applied here to the
  // narrowed one.
  std::vector<TestPtr> narrowed = services_.suites ? services_.suites->testsInSelectedSuite(tests) : tests;
  if (!services_.filter) return narrowed;
  const auto& criteria = services_.filter->criteria();
  if (criteria.isDefault()) return narrowed;
  return history::TestFilterService::filter(narrowed, criteria);
}

// Finds a step by id among the roots, then among their children. A position of root 2 without a
// child is the third root step; root 2 with child 0 is that step's first child.
std::optional<DragDropViewModel::StepPosition> DragDropViewModel::locateStep(const model::Test& test,
                                                                               const base::Uuid& stepId) {
  const auto& roots = test.toolboxItems();
  // The roots are searched completely before any child, so a root wins should a child carry the
  // same id.
  for (std::size_t r = 0; r < roots.size(); ++r)
    if (roots[r]->id() == stepId) return StepPosition{r, std::nullopt};
  for (std::size_t r = 0; r < roots.size(); ++r) {
    const auto& children = roots[r]->children();
    for (std::size_t c = 0; c < children.size(); ++c)
      if (children[c]->id() == stepId) return StepPosition{r, c};
  }
  return std::nullopt;
}

// Puts the edited interaction in place of the one with the same id and saves that test. The search
// ends at the first step that matches, so a second step with the same interaction id keeps its old
// object.
void DragDropViewModel::updateInteraction(const model::InteractionPtr& interaction) {
  if (!currentProject || !interaction) return;
  const std::size_t count = tests.size();
  for (std::size_t i = 0; i < count; ++i) {
    const auto& roots = tests[i]->toolboxItems();
    for (const auto& root : roots) {
      ToolboxItemPtr match;
      // A root is compared before its children, and its children are looked at only when the root
      // itself does not match.
      if (root->interaction() && root->interaction()->id() == interaction->id()) {
        match = root;
      } else {
        for (const auto& child : root->children())
          if (child->interaction() && child->interaction()->id() == interaction->id()) {
            match = child;
            break;
          }
      }
      if (!match) continue;
      match->setInteraction(interaction);
      saveTest(tests[i], tests[i]->index(), *currentProject);
      announce();
      return;
    }
  }
}

// MARK: tiles

ToolboxItems DragDropViewModel::makeDefaultToolboxItems() { return model::makeBuiltInTiles(); }

ToolboxItemPtr DragDropViewModel::makeToolboxItem(const model::UserDefinedTemplate& fromTemplate) {
  return model::makeTemplateTile(fromTemplate);
}

// MARK: test lifecycle

bool DragDropViewModel::addTest(const std::string& name) {
  // The new test goes to the front of the list and gets an index one below the lowest in use, so
  // the other tests keep theirs and only one folder has to be written. Returns false just when no
  // project is open.
  if (!currentProject) return false;
  if (services_.track) {
    services_.track(environment::AnalyticsEvent::testCreated,
                    {{"test_count", static_cast<std::int64_t>(tests.size() + 1)}});
  }
  // The index 0 is a placeholder; the renumbering or enqueueWrite below sets the real one.
  auto test = model::Test::make(base::Uuid::random(), name, {}, 0);
  std::optional<std::int64_t> lowest;
  // The minimum is searched for, not taken from the first entry, since the list's order and the
  // indices need not agree.
  for (const auto& each : tests) lowest = lowest ? std::min(*lowest, each->index()) : each->index();
  auto selectedSuite = services_.suites ? services_.suites->selectedSuiteId.value() : std::nullopt;
  auto manager = projectManager.lock();

  if (lowest && *lowest == std::numeric_limits<std::int64_t>::min()) {
    // No smaller index exists: the whole list is renumbered by position and saved.
    tests.insert(tests.begin(), test);
    // Renumbering precedes saveTests, which writes the indices it finds in the tests.
    for (std::size_t i = 0; i < tests.size(); ++i) tests[i]->setIndex(static_cast<std::int64_t>(i));
    if (selectedSuite) services_.suites->addTests(test->id(), *selectedSuite);
    saveTests(tests, *currentProject);
    currentProject->tests = tests;
    if (manager) manager->setTests(tests);
    announce();
    return true;
  }

  tests.insert(tests.begin(), test);
  if (selectedSuite) services_.suites->addTests(test->id(), *selectedSuite);
  // The agent road adds tests before any project screen shows; the folder is written all the same.
  trimStepNesting(*test);
  // With indices 0, 1 and 2 in use the new test is written with -1, and the next one with -2; the
  // first test of an empty project gets 0. The guard above has already handled the one value from
  // which 1 cannot be subtracted.
  enqueueWrite(*test, lowest ? *lowest - 1 : 0, *currentProject);
  // The project and the manager get the list after the index is set, so they see the new test with
  // its final place.
  currentProject->tests = tests;
  if (manager) manager->setTests(tests);
  announce();
  return true;
}

// Removes the test's folder, its suite membership, its cost data and its list entry. Without an
// open project nothing happens, not even in memory, because the paths come from the project.
void DragDropViewModel::deleteTest(const TestPtr& test) {
  if (!currentProject || !test) return;
  // The steps are counted for the analytics before anything about the test is removed.
  if (services_.track) services_.track(environment::AnalyticsEvent::testDeleted, {{"step_count", stepCount(*test)}});
  if (auto manager = projectManager.lock()) {
    manager->deleteTest(*test);
  } else {
    // Without a project screen the folder goes here (the agent road); one that was never
    // written is already gone.
    (void)base::removeInside(currentProject->path, projects::testFolderURL(currentProject->path, test->id()));
  }
  if (services_.suites) services_.suites->removeTest(test->id());
  if (services_.deleteCostData) services_.deleteCostData(test->id(), currentProject->path);
  // The entry is found by id, so it also goes when the list holds a different object for the same
  // test than the one passed in.
  if (auto at = positionOf(test->id())) tests.erase(tests.begin() + static_cast<std::ptrdiff_t>(*at));
  if (!projectManager.lock()) currentProject->tests = tests;
  unsavedTests_.erase(test->id());
  announce();
}

// Replaces the test with the same id where it stands, or inserts a new one; position matters only
// for a new one. The place in the list becomes the stored index.
void DragDropViewModel::storeTest(const TestPtr& test, std::size_t position) {
  if (!test || !currentProject) return;
  auto at = positionOf(test->id());
  if (at) {
    tests[*at] = test;
  } else {
    // A position past the end means append: position 9 in a list of three inserts at 3.
    at = std::min(position, tests.size());
    tests.insert(tests.begin() + static_cast<std::ptrdiff_t>(*at), test);
  }
  currentProject->tests = tests;
  saveTest(test, static_cast<std::int64_t>(*at), *currentProject);
  announce();
}

// MARK: unbound parameters

namespace {

// A parameter with an empty value counts as unbound, just like one that has no entry.
bool isBound(const model::ParameterValues& values, const std::string& name) {
  auto found = values.find(name);
  return found != values.end() && !found->second.empty();
}

}  // namespace

// Lists the test's own parameters first and then those its steps have to pass on, each with a
// scope text that says where the value is lacking. The search changes nothing.
std::vector<UnboundParameterRef> DragDropViewModel::findUnboundParameters(const model::Test& test) const {
  std::vector<UnboundParameterRef> found;
  const std::string scope = "Test \"" + test.name() + "\"";
  for (const auto& name : test.parameterNames())
    if (!isBound(test.parameterValues(), name)) found.push_back({scope, name});
  for (const auto& root : test.toolboxItems()) collectUnboundParameters(*root, found);
  return found;
}

// Goes through children at every depth and, for a user-defined step, through the steps inside it.
// A step that runs another test is checked for its arguments alone: the steps of the referenced
// test are not entered, so tests that refer to each other cannot make this recursion endless.
void DragDropViewModel::collectUnboundParameters(const model::ToolboxItem& step,
                                                 std::vector<UnboundParameterRef>& into) const {
  std::string scope = "Step \"" + step.title() + "\"";
  const auto& interaction = step.interaction();
  if (auto run = std::dynamic_pointer_cast<model::RunTestInteraction>(interaction)) {
    if (run->referencedTestId()) {
      // A reference to a test that is not in the editor's list adds no entry, because its
      // parameter names cannot be looked up.
      if (auto at = positionOf(*run->referencedTestId())) {
        const auto& referenced = *tests[*at];
        // The scope becomes, for example, Step "Sign in" → Login flow, naming both the step to
        // edit and the test that asks for the value.
        scope += kArrow + referenced.name();
        for (const auto& name : referenced.parameterNames())
          if (!isBound(run->arguments(), name)) into.push_back({scope, name});
      }
    }
  } else if (auto instance = std::dynamic_pointer_cast<model::UserDefinedInteraction>(interaction)) {
    scope += kArrow + instance->originalTemplateName().value_or("User Defined");
    std::vector<std::string> texts;
    model::ToolboxItem::collectParameterText(instance->embeddedItems(), texts);
    std::string joined;
    // The texts are joined with a space between them, so that the end of one and the start of the
    // next cannot be read as a single placeholder.
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) joined += ' ';
      joined += texts[i];
    }
    for (const auto& name : model::Test::parameterNames(joined))
      if (!isBound(instance->arguments(), name)) into.push_back({scope, name});
    // The steps inside can themselves run tests or use templates, and these are held to their own
    // arguments, not to this instance's.
    for (const auto& embedded : instance->embeddedItems()) collectUnboundParameters(*embedded, into);
  }
  for (const auto& child : step.children()) collectUnboundParameters(*child, into);
}

// MARK: reference cycles

std::optional<std::string> DragDropViewModel::checkReferenceCycle(const base::Uuid& owningTestId,
                                                                  const base::Uuid& referencedTestId) const {
  // The graph from the tests as they are now: root steps and their direct children, not the
  // steps inside a user-defined step.
  std::map<base::Uuid, std::vector<base::Uuid>> graph;
  std::map<base::Uuid, const std::string*> names;  // the first test with the id names it
  for (const auto& test : tests) {
    // The map points at the names inside the tests instead of copying them. That holds because
    // neither the list nor a test changes during this call.
    names.emplace(test->id(), &test->name());
    std::vector<base::Uuid> references;
    forEachRootAndChild(*test, [&](const model::ToolboxItem& step) {
      // Asked by every run-test card on each redraw: the kind decides before any cast.
      const auto& interaction = step.interaction();
      if (!interaction || interaction->kind() != model::InteractionKind::runTest) return;
      // The kind was compared just above, which is what the static cast depends on.
      const auto& run = static_cast<const model::RunTestInteraction&>(*interaction);
      if (run.referencedTestId()) references.push_back(*run.referencedTestId());
    });
    graph[test->id()] = std::move(references);
  }
  // Depth first from the referenced test towards the owning one.
  std::vector<base::Uuid> stack{referencedTestId};
  // Marking an id when it is pushed puts it on the stack once at most, so a cycle already present
  // among the tests does not keep the search going.
  std::set<base::Uuid> seen{referencedTestId};
  std::map<base::Uuid, base::Uuid> parent;
  bool found = false;
  while (!stack.empty()) {
    auto current = stack.back();
    stack.pop_back();
    // The comparison is made on taking an id off the stack, so a test that would refer to itself
    // is found in the first round: both ids are equal and the path is that single test.
    if (current == owningTestId) {
      found = true;
      break;
    }
    auto edges = graph.find(current);
    // An id without a test in the list has no outgoing references and ends that branch.
    if (edges == graph.end()) continue;
    for (const auto& next : edges->second) {
      if (!seen.insert(next).second) continue;
      parent[next] = current;
      stack.push_back(next);
    }
  }
  if (!found) return std::nullopt;
  // Follows the parents back from the owning test. With B referring to C and C to A, adding A → B
  // finds A; the walk collects A, C, B and the reversal gives B, C, A. With the referenced test
  // added at the end the message reads B → C → A → B.
  std::vector<base::Uuid> path{owningTestId};
  // The walk stops at the referenced test, which has no parent because it was marked as seen from
  // the start.
  for (auto up = parent.find(path.back()); up != parent.end(); up = parent.find(path.back())) path.push_back(up->second);
  std::reverse(path.begin(), path.end());

  auto nameOf = [&names](const base::Uuid& id) -> std::optional<std::string> {
    if (auto found = names.find(id); found != names.end()) return *found->second;
    return std::nullopt;
  };
  auto displayName = [&](const base::Uuid& id) {
    if (auto name = nameOf(id)) return *name;
    // A test that is not in the list is shown by the first eight characters of its id and an
    // ellipsis.
    return id.string().substr(0, 8) + "\u2026";
  };
  const std::string owning = displayName(owningTestId);
  const std::string referenced = displayName(referencedTestId);
  std::vector<std::string> pathNames;
  // Ids without a known name are left out of the path instead of being shortened, unlike in the
  // first line of the message.
  for (const auto& id : path)
    if (auto name = nameOf(id)) pathNames.push_back(*name);
  std::string pathText;
  if (!pathNames.empty()) {
    for (std::size_t i = 0; i < pathNames.size(); ++i) pathText += (i ? kArrow : "") + pathNames[i];
    pathText += kArrow + referenced;
  } else {
    pathText = referenced + " \u2192 \u2026 \u2192 " + owning + kArrow + referenced;
  }
  return "Adding reference '" + owning + "' \u2192 '" + referenced + "' creates a cycle:\n" + pathText;
}

// MARK: runs

void DragDropViewModel::settleRunToggle() {
  isRunToggleSettling = true;
  announce();
  std::weak_ptr<DragDropViewModel> weak = weak_from_this();
  // The callback holds the model weakly, so a pending delay does not keep a closed editor alive.
  services_.mainExecutor->postAfter(kRunToggleSettle, [weak] {
    auto model = weak.lock();
    if (!model) return;
    model->isRunToggleSettling = false;
    model->announce();
  });
}

// Returns whether the tests may run and otherwise leaves one reason in runBlocker. Unbound
// parameters are checked before the device, so when both stand in the way the parameters are
// reported.
bool DragDropViewModel::checkRunBlockers(const std::vector<TestPtr>& list) {
  std::vector<UnboundParameterRef> missing;
  // The whole list is searched before answering, so the reason names the gaps of all the requested
  // tests at once.
  for (const auto& test : list) {
    auto found = findUnboundParameters(*test);
    missing.insert(missing.end(), found.begin(), found.end());
  }
  if (!missing.empty()) {
    runBlocker = RunBlockedReason::unboundParameters(std::move(missing));
    announce();
    return false;
  }
  // Without an engine there can be no connected device, so this falls through to the same reason,
  // with iOS as the platform's name.
  if (services_.engine && services_.engine->isDeviceConnected()) return true;
  runBlocker = RunBlockedReason::noDeviceConnected(services_.engine ? services_.engine->platformDisplayName() : "iOS");
  announce();
  return false;
}

// Runs one test outside the queue, repeats included. The blockers are checked before cancelRuns,
// so a refused start leaves a run in progress untouched.
void DragDropViewModel::runTest(const TestPtr& test) {
  if (!test) return;
  if (!checkRunBlockers({test})) return;
  if (currentProject && services_.resolveAppNamePlaceholders) services_.resolveAppNamePlaceholders(*currentProject);
  // The earlier run ends before this test's steps are reset; it may be the same test, and the
  // cancel changes step statuses as well.
  cancelRuns();
  forEachRootAndChild(*test, [](model::ToolboxItem& step) {
    if (step.runningStatus() != model::RunningStatus::notRunning) step.setRunningStatus(model::RunningStatus::notRunning);
    step.lastRunDuration.reset();
  });
  currentRepeatIteration = 1;
  // A run count of zero or less still gives one pass.
  totalRepeatsForCurrentTest = static_cast<int>(std::max<std::int64_t>(test->runCount(), 1));
  showTestReport = true;
  beginRun(test);
}

void DragDropViewModel::runTests(const std::vector<TestPtr>& list) { startRuns(list); }

void DragDropViewModel::runTestsAndWait(const std::vector<TestPtr>& list, base::CancellationToken cancellation,
                                        std::function<void()> done) {
  // A run stopped before it began never reaches the device.
  if (cancellation.isCancelled()) {
    if (done) services_.mainExecutor->post(std::move(done));
    return;
  }
  // The waiter joins after the start: the start's own cancel of an earlier run releases only
  // those who waited for that one.
  if (startRuns(list)) {
    // The owner of the run (an agent's cancel_run, the scheduler going) stops it as Stop does,
    // at once, so that the device receives nothing after the step under way.
    std::weak_ptr<DragDropViewModel> weak = weak_from_this();
    // The number of the queued run is remembered with the callback. If this token is cancelled
    // after another queue has started, the numbers differ and the newer run goes on. The work is
    // posted, so cancelRuns runs on the main executor whichever thread cancels.
    cancellation.onCancel([weak, main = services_.mainExecutor, queued = queuedRuns_] {
      main->post([weak, queued] {
        auto model = weak.lock();
        if (model && model->isQueuedRunActive && model->queuedRuns_ == queued) model->cancelRuns();
      });
    });
  }
  if (!done) return;
  if (isQueuedRunActive) {
    // The callback waits until the queue empties or is cancelled; it is told of the end, not of
    // the outcome.
    runWaiters_.push_back(std::move(done));
  } else {
    // With no queue active there is no end to wait for, so the callback is posted at once. A
    // refused start does not leave its caller waiting.
    services_.mainExecutor->post(std::move(done));
  }
}

// Returns true once the queue has been set up and its first test begun. The refusals all come
// before cancelRuns, so none of them stops a run already under way.
bool DragDropViewModel::startRuns(const std::vector<TestPtr>& list) {
  if (list.empty()) return false;
  // Every road checks the same blockers: a scheduled or agent run without a device would only
  // end at once, unrun, where the sheet says what to connect.
  if (!checkRunBlockers(list)) {
    base::log(base::LogLevel::warn, base::LogTag::DragDrop,
              "DragDropViewModel", "A requested run was refused: " + runBlocker->message());
    return false;
  }
  std::vector<TestPtr> queue;
  // Tests that are not in the editor's list, such as one deleted since the request, are left out,
  // and a request with none remaining starts nothing.
  for (const auto& test : list)
    if (test && positionOf(test->id())) queue.push_back(test);
  if (queue.empty()) return false;
  if (currentProject && services_.resolveAppNamePlaceholders) services_.resolveAppNamePlaceholders(*currentProject);
  // cancelRuns clears the queue, the active flag and the running test, so the new values have to
  // be set after it.
  cancelRuns();
  showTestReport = true;
  isQueuedRunActive = true;
  ++queuedRuns_;
  testsToRunQueue_ = queue;
  if (services_.track) {
    std::int64_t steps = 0;
    for (const auto& test : queue) steps += stepCount(*test);
    services_.track(environment::AnalyticsEvent::testRunStarted,
                    {{"test_count", static_cast<std::int64_t>(queue.size())},
                     {"step_count", steps},
                     {"target_platform", services_.engine ? services_.engine->platformDisplayName() : "iOS"}});
  }
  startNextQueuedTest();
  return true;
}

// Takes the first test off the queue and starts its first pass, or ends the queue when nothing is
// left. A failed test does not stop the tests behind it, since handleRunCompleted comes here after
// either verdict.
void DragDropViewModel::startNextQueuedTest() {
  if (!testsToRunQueue_.empty()) {
    auto next = testsToRunQueue_.front();
    testsToRunQueue_.erase(testsToRunQueue_.begin());
    currentRepeatIteration = 1;
    totalRepeatsForCurrentTest = static_cast<int>(std::max<std::int64_t>(next->runCount(), 1));
    beginRun(next);
    return;
  }
  // The flag goes down before the waiters are told, because notifyWaitersIfIdle does nothing while
  // it is up.
  isQueuedRunActive = false;
  currentRepeatIteration = 1;
  totalRepeatsForCurrentTest = 1;
  announce();
  notifyWaitersIfIdle();
}

// Starts one pass of a test; a repeated test comes through here once per pass. The caller has
// already set the repeat counters.
void DragDropViewModel::beginRun(const TestPtr& test) {
  currentRunningTest = test;
  // The run token: a completion applies only while it still has the value taken here.
  const std::uint64_t generation = ++runGeneration;
  announce();
  if (!services_.engine) {
    // Nothing can run: the pass ends at once, unrun, as a lost connection would end it.
    std::weak_ptr<DragDropViewModel> weak = weak_from_this();
    services_.mainExecutor->post([weak, test, generation] {
      auto model = weak.lock();
      if (!model || model->runGeneration != generation) return;
      model->currentRunningTest = nullptr;
      model->handleRunCompleted(test);
    });
    return;
  }
  // The run performs the test with its own parameter values filled in, the values the run
  // blocker checked: a copy whose texts say them, whose outcome the test takes over at the end.
  const auto& values = test->parameterValues();
  // The copy is made only when the test has both values and parameters to fill in. Otherwise the
  // engine works on the editor's own object and there is no outcome to copy back.
  const TestPtr toRun = !values.empty() && !test->parameterNames().empty() ? test->applyingParameters(values) : test;
  std::weak_ptr<DragDropViewModel> weak = weak_from_this();
  services_.engine->run(toRun, tests, [weak, test, toRun, generation] {
    auto model = weak.lock();
    // After a cancel or a newer start the number has moved on. This completion must then change
    // nothing, since the fields below already belong to the later state.
    if (!model || model->runGeneration != generation) return;
    // The outcome has to be in the test before handleRunCompleted asks it whether it passed.
    if (toRun != test) test->copyRunState(*toRun);
    model->currentRunningTest = nullptr;
    model->executingTestStack.clear();
    model->healingTest = nullptr;
    model->refreshVisualMemoryFlag();
    // Comes last because it may start the next test directly, and the clearing above would then
    // wipe out that run's state.
    model->handleRunCompleted(test);
  });
}

// Stops whatever is running and drops the rest of the queue. The start methods call it as well, so
// it also has to work when nothing runs; the engine is asked to cancel only if a test was current.
void DragDropViewModel::cancelRuns() {
  const bool running = currentRunningTest != nullptr;
  // The token changes first: a run the cancel ends at once (one still waiting for its
  // connection) ends silently, with no completion and no next test of the queue.
  ++runGeneration;
  if (running && services_.engine) services_.engine->cancel();
  isQueuedRunActive = false;
  testsToRunQueue_.clear();
  currentRepeatIteration = 1;
  totalRepeatsForCurrentTest = 1;
  healingTest = nullptr;
  executingTestStack.clear();
  if (services_.finalizeOpenIncidents) services_.finalizeOpenIncidents();
  if (currentRunningTest) {
    // Steps that already succeeded keep their mark, while running and failed ones go back to not
    // running.
    forEachRootAndChild(*currentRunningTest, [](model::ToolboxItem& step) {
      auto status = step.runningStatus();
      if (status == model::RunningStatus::running || status == model::RunningStatus::failed)
        step.setRunningStatus(model::RunningStatus::notRunning);
    });
  }
  currentRunningTest = nullptr;
  announce();
  // Waiters of the stopped queue are released here, after isQueuedRunActive has gone down, so a
  // cancelled run does not leave them hanging.
  notifyWaitersIfIdle();
}

void DragDropViewModel::showExecutingStack(std::vector<TestPtr> stack, std::uint64_t generation) {
  // A report from an earlier run carries an older number. Letting it through would show that run's
  // tests over the current one's.
  if (generation != runGeneration || !currentRunningTest) return;
  executingTestStack = std::move(stack);
  announce();
}

void DragDropViewModel::showHealingTest(TestPtr test, std::uint64_t generation) {
  // Guarded like the executing stack, and more is at stake: a leftover healing test would make
  // isAnyTestActive stay true and block dragging.
  if (generation != runGeneration || !currentRunningTest) return;
  healingTest = std::move(test);
  announce();
}

void DragDropViewModel::notifyWaitersIfIdle() {
  if (isQueuedRunActive || runWaiters_.empty()) return;
  // The list is emptied before the callbacks are posted, so each is told once and a callback that
  // registers anew joins a fresh list.
  auto waiters = std::exchange(runWaiters_, {});
  // Told on a later turn, never inside the change that ended the queue.
  for (auto& waiter : waiters) services_.mainExecutor->post(std::move(waiter));
}

// Rounds to whole seconds, so 2.4 s gives 2 and 2.5 s gives 3. A test that lacks its start or its
// end time counts as 0.
std::int64_t DragDropViewModel::runDurationSeconds(const model::Test& test) {
  if (!test.startTime() || !test.endTime()) return 0;
  double seconds = std::chrono::duration<double>(*test.endTime() - *test.startTime()).count();
  return static_cast<std::int64_t>(std::round(seconds));
}

void DragDropViewModel::resetRunStateForRepeat(model::Test& test) {
  forEachRootAndChild(test, [](model::ToolboxItem& step) { step.setRunningStatus(model::RunningStatus::notRunning); });
  test.setStartTime(std::nullopt);
  test.setEndTime(std::nullopt);
  test.setEndedWithHardFailure(false);
}

// Decides what follows a pass: another pass of the same test after a short gap, the next test of
// the queue, or the end of the run.
void DragDropViewModel::handleRunCompleted(const TestPtr& test) {
  if (!test) return;
  if (test->startTime()) {
    // The list may by now hold another object for this test, for instance after storeTest replaced
    // it during the run. The outcome is copied there so that the editor shows it.
    if (auto at = positionOf(test->id()); at && tests[*at] != test) tests[*at]->copyRunState(*test);
  }
  // The verdict is taken before the repeat branch resets the statuses and times it is based on.
  const auto verdict = test->passed();
  if (services_.track) {
    // One event is sent for each pass, not for the whole series, and a verdict other than success
    // is reported as failure.
    services_.track(environment::AnalyticsEvent::testRunCompleted,
                    {{"status", std::string(verdict == model::RunningStatus::success ? "success" : "failure")},
                     {"step_count", stepCount(*test)},
                     {"duration_s", runDurationSeconds(*test)},
                     {"target_platform", services_.engine ? services_.engine->platformDisplayName() : "iOS"}});
  }
  // With a run count of 3, successes at iterations 1 and 2 each start another pass, and the third
  // ends the series because 3 is not below 3. A pass that does not succeed ends it at once.
  if (verdict == model::RunningStatus::success && currentRepeatIteration < totalRepeatsForCurrentTest) {
    ++currentRepeatIteration;
    resetRunStateForRepeat(*test);
    currentRunningTest = nullptr;
    executingTestStack.clear();
    announce();
    // A Stop pressed during the gap changes the token, and the pending pass then does not start.
    const std::uint64_t generation = runGeneration;
    std::weak_ptr<DragDropViewModel> weak = weak_from_this();
    services_.mainExecutor->postAfter(kRepeatGap, [weak, test, generation] {
      auto model = weak.lock();
      if (!model || model->runGeneration != generation) return;
      // beginRun takes a new number itself, so the one compared above has served its purpose here.
      model->beginRun(test);
    });
    return;
  }
  currentRunningTest = nullptr;
  executingTestStack.clear();
  if (isQueuedRunActive) {
    startNextQueuedTest();
  } else {
    currentRepeatIteration = 1;
    totalRepeatsForCurrentTest = 1;
    announce();
  }
}

// Clears statuses and times in memory and hides the report; no folder is written.
void DragDropViewModel::clearRunResults() {
  for (const auto& test : tests) {
    forEachRootAndChild(*test, [](model::ToolboxItem& step) { step.setRunningStatus(model::RunningStatus::notRunning); });
    test->setStartTime(std::nullopt);
    test->setEndTime(std::nullopt);
    test->setEndedWithHardFailure(false);
  }
  showTestReport = false;
  announce();
}

// MARK: step placement

bool DragDropViewModel::removeStep(const ToolboxItemPtr& step, model::Test& test) {
  // Works on a copy of the list and sets it back, so the change goes through the test's setter.
  // The step is matched by id and may be a root or a direct child; saving is left to the caller.
  auto roots = test.toolboxItems();
  for (auto it = roots.begin(); it != roots.end(); ++it) {
    if ((*it)->id() != step->id()) continue;
    roots.erase(it);
    test.setToolboxItems(std::move(roots));
    return true;
  }
  for (const auto& root : roots) {
    // The same is done with the child list, which goes back to its own root while the root list
    // stays as it was.
    auto children = root->children();
    for (auto it = children.begin(); it != children.end(); ++it) {
      if ((*it)->id() != step->id()) continue;
      children.erase(it);
      root->setChildren(std::move(children));
      return true;
    }
  }
  return false;
}

void DragDropViewModel::removeDragPlaceholders() {
  for (const auto& test : tests) {
    const auto& roots = test->toolboxItems();
    // Tests without a placeholder are skipped, so their step lists are not set again for nothing.
    // Only roots are looked at, because showDragPlaceholder inserts nowhere else.
    if (std::none_of(roots.begin(), roots.end(), [](const ToolboxItemPtr& s) { return s->isDragSessionPlaceholder; }))
      continue;
    ToolboxItems kept;
    for (const auto& step : roots)
      if (!step->isDragSessionPlaceholder) kept.push_back(step);
    test->setToolboxItems(std::move(kept));
  }
}

void DragDropViewModel::showDragPlaceholder(const std::optional<base::Uuid>& testId, std::int64_t index,
                                            const ToolboxItemPtr& draggedItem) {
  // The old placeholder goes before the new one is placed, so a drag shows one at most. A call
  // without a test id or an item amounts to clearing it.
  removeDragPlaceholders();
  if (!testId || !draggedItem) return;
  auto at = positionOf(*testId);
  if (!at) return;
  auto placeholder = draggedItem->copy(false, false);
  placeholder->isDragSessionPlaceholder = true;
  placeholder->setPartOfTest(true);
  auto roots = tests[*at]->toolboxItems();
  roots.insert(roots.begin() + static_cast<std::ptrdiff_t>(clampTo(index, roots.size())), placeholder);
  tests[*at]->setToolboxItems(std::move(roots));
}

namespace {

// Moves the element at `from` to `to` (counted without it); false when it already sits there.
bool moveWithin(ToolboxItems& list, std::size_t from, std::int64_t index) {
  // After the removal the list is one shorter, so the last valid target is size - 1. In A, B, C,
  // moving A to 2 leaves B, C and then inserts at 2, giving B, C, A.
  std::size_t to = clampTo(index, list.empty() ? 0 : list.size() - 1);
  if (to == from) return false;
  auto step = list[from];
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), step);
  return true;
}

}  // namespace

// Reorders while the drag is still going on: nothing is written, and restoreRootOrder can bring
// back the order remembered at the start.
void DragDropViewModel::moveRootStepLive(const ToolboxItemPtr& step, const base::Uuid& testId, std::int64_t index) {
  if (isAnyTestActive() || !step) return;
  auto at = positionOf(testId);
  if (!at) return;
  auto roots = tests[*at]->toolboxItems();
  auto from = indexById(roots, step->id());
  if (!from || !moveWithin(roots, *from, index)) return;
  tests[*at]->setToolboxItems(std::move(roots));
}

// Moves a step within the children of one parent; a step that is not among them is left where it
// is.
void DragDropViewModel::moveChildStepLive(const ToolboxItemPtr& step, const base::Uuid& testId,
                                          const base::Uuid& parentId, std::int64_t index) {
  if (isAnyTestActive() || !step) return;
  auto at = positionOf(testId);
  if (!at) return;
  const auto& roots = tests[*at]->toolboxItems();
  auto parent = indexById(roots, parentId);
  if (!parent) return;
  auto children = roots[*parent]->children();
  auto from = indexById(children, step->id());
  if (!from || !moveWithin(children, *from, index)) return;
  roots[*parent]->setChildren(std::move(children));
}

// Puts the roots back in the remembered order when a drag is given up. The placeholder is removed
// first so that it takes no part in the comparison.
void DragDropViewModel::restoreRootOrder(const base::Uuid& testId, const std::vector<base::Uuid>& snapshot) {
  removeDragPlaceholders();
  auto at = positionOf(testId);
  if (!at) return;
  const auto& current = tests[*at]->toolboxItems();
  auto restored = restoredOrder(current, snapshot);
  // An unchanged order is not set again.
  if (idsOf(restored) == idsOf(current)) return;
  tests[*at]->setToolboxItems(std::move(restored));
}

void DragDropViewModel::restoreChildOrder(const base::Uuid& testId, const base::Uuid& parentId,
                                          const std::vector<base::Uuid>& snapshot) {
  removeDragPlaceholders();
  auto at = positionOf(testId);
  if (!at) return;
  const auto& roots = tests[*at]->toolboxItems();
  auto parent = indexById(roots, parentId);
  if (!parent) return;
  const auto& current = roots[*parent]->children();
  auto restored = restoredOrder(current, snapshot);
  if (idsOf(restored) == idsOf(current)) return;
  roots[*parent]->setChildren(std::move(restored));
}

// Moves the step when source and target are the same test. Otherwise it inserts a copy and leaves
// the source alone, which removeDraggedStep deals with.
void DragDropViewModel::dropStep(const ToolboxItemPtr& item, const std::optional<base::Uuid>& sourceTestId,
                                 const base::Uuid& targetTestId, std::int64_t insertionIndex,
                                 const std::optional<base::Uuid>& childListParentId) {
  if (isAnyTestActive() || !currentProject || !item) return;
  removeDragPlaceholders();
  auto at = positionOf(targetTestId);
  if (!at) return;
  auto& target = *tests[*at];
  const bool withinOneTest = sourceTestId && *sourceTestId == targetTestId;
  if (withinOneTest) {
    // The step is taken out before it is put back, so insertionIndex counts the list without it:
    // in A, B, C, dropping A at 2 gives B, C, A.
    removeStep(item, target);
    saveTest(tests[*at], tests[*at]->index(), *currentProject);
  }
  ToolboxItemPtr inserted = withinOneTest ? item : copyForInsertion(*item);
  bool placed = false;
  // A drop into a child list is honoured only inside one test; a step from the toolbox or from
  // another test lands among the roots.
  if (childListParentId && withinOneTest) {
    const auto& roots = target.toolboxItems();
    // The parent may be missing, for instance when it is the dragged step itself, which was just
    // taken out. The step then falls through to the root list instead of being lost.
    if (auto parent = indexById(roots, *childListParentId)) {
      auto children = roots[*parent]->children();
      children.insert(children.begin() + static_cast<std::ptrdiff_t>(clampTo(insertionIndex, children.size())), inserted);
      roots[*parent]->setChildren(std::move(children));
      placed = true;
    }
  }
  if (!placed) {
    auto roots = target.toolboxItems();
    roots.insert(roots.begin() + static_cast<std::ptrdiff_t>(clampTo(insertionIndex, roots.size())), inserted);
    target.setToolboxItems(std::move(roots));
  }
  saveTest(tests[*at], tests[*at]->index(), *currentProject);
  // The id is read from the step that was placed, so for a copy the scroll target is the copy and
  // not the dragged original.
  lastDropScrollTarget = DropScrollTarget{targetTestId, inserted->id()};
  announce();
}

void DragDropViewModel::removeDraggedStep(const ToolboxItemPtr& step, const base::Uuid& sourceTestId) {
  if (isAnyTestActive() || !step) return;
  removeDragPlaceholders();
  auto at = positionOf(sourceTestId);
  if (!at) return;
  if (!removeStep(step, *tests[*at])) return;
  // Without an open project the step still leaves the test in memory; just the write is skipped.
  if (currentProject) saveTest(tests[*at], tests[*at]->index(), *currentProject);
  announce();
}

// Makes a root step the last child of the root above it: in A, B, C, indenting B gives A with
// child B, then C.
void DragDropViewModel::indentStep(const ToolboxItemPtr& step, const base::Uuid& testId,
                                   model::PreviousStepCondition condition) {
  if (!currentProject || !step) return;
  auto at = positionOf(testId);
  if (!at) return;
  auto roots = tests[*at]->toolboxItems();
  auto position = indexById(roots, step->id());
  // The first root has nothing above it to go under. A step with children is refused because they
  // would land on a third level, which trimStepNesting removes on saving.
  if (!position || *position == 0 || !roots[*position]->children().empty()) return;
  auto moved = roots[*position];
  roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(*position));
  moved->setPreviousStepCondition(condition);
  // Removing the step shifts only those after it, so position - 1 still names the step that was
  // directly above.
  auto above = roots[*position - 1];
  auto children = above->children();
  children.push_back(moved);
  above->setChildren(std::move(children));
  tests[*at]->setToolboxItems(std::move(roots));
  saveTest(tests[*at], tests[*at]->index(), *currentProject);
  announce();
}

// Turns a child into a root right behind its former parent. From A with children B and C, followed
// by D, outdenting B gives A with child C, then B, then D. A step that is already a root matches
// no child list and stays.
void DragDropViewModel::outdentStep(const ToolboxItemPtr& step, const base::Uuid& testId) {
  if (!currentProject || !step) return;
  auto at = positionOf(testId);
  if (!at) return;
  auto roots = tests[*at]->toolboxItems();
  for (std::size_t r = 0; r < roots.size(); ++r) {
    auto children = roots[r]->children();
    auto c = indexById(children, step->id());
    if (!c) continue;
    auto moved = children[*c];
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(*c));
    roots[r]->setChildren(std::move(children));
    // The condition chosen on indenting gives way to previousSucceeded when the step becomes a
    // root.
    moved->setPreviousStepCondition(model::PreviousStepCondition::previousSucceeded);
    roots.insert(roots.begin() + static_cast<std::ptrdiff_t>(r + 1), moved);
    tests[*at]->setToolboxItems(std::move(roots));
    saveTest(tests[*at], tests[*at]->index(), *currentProject);
    announce();
    return;
  }
}

void DragDropViewModel::deleteStep(const ToolboxItemPtr& step, const base::Uuid& testId) {
  if (!currentProject || !step) return;
  auto at = positionOf(testId);
  if (!at) return;
  // When the step is not in this test, nothing is written or announced.
  if (!removeStep(step, *tests[*at])) return;
  saveTest(tests[*at], tests[*at]->index(), *currentProject);
  announce();
}

ToolboxItemPtr DragDropViewModel::findStep(const base::Uuid& testId, const base::Uuid& stepId) const {
  auto at = positionOf(testId);
  if (!at) return nullptr;
  auto position = locateStep(*tests[*at], stepId);
  if (!position) return nullptr;
  // The reference is to the root's slot in the test's list; the return makes a pointer of its own,
  // so the caller can keep the step after the list changes.
  const auto& root = tests[*at]->toolboxItems()[position->root];
  return position->child ? root->children()[*position->child] : root;
}

// Adds the item as the last root step. If the test already has a step with that id, that step
// moves to the end, and a child becomes a root on the way.
void DragDropViewModel::appendDroppedItem(const ToolboxItemPtr& item, const base::Uuid& testId) {
  if (isAnyTestActive() || !currentProject || !item) return;
  auto at = positionOf(testId);
  if (!at) return;
  auto& test = *tests[*at];
  ToolboxItemPtr appended;
  if (auto position = locateStep(test, item->id())) {
    const auto& root = test.toolboxItems()[position->root];
    // The test's own object is used, not the item decoded from the payload. Holding it in a
    // separate pointer keeps it alive while it is out of the list.
    appended = position->child ? root->children()[*position->child] : root;
    removeStep(appended, test);
  } else {
    appended = copyForInsertion(*item);
    lastDropScrollTarget = DropScrollTarget{testId, appended->id()};
  }
  auto roots = test.toolboxItems();
  roots.push_back(appended);
  test.setToolboxItems(std::move(roots));
  saveTest(tests[*at], tests[*at]->index(), *currentProject);
  announce();
}

// Reads the first payload only. The insertion happens on a later turn, and appendDroppedItem
// checks the run, project and test again there, so true means the drop was accepted, not that a
// step was added.
bool DragDropViewModel::handleItemDrop(const std::vector<std::string>& payloads, const base::Uuid& testId) {
  if (isAnyTestActive() || payloads.empty()) return false;
  ToolboxItemPtr dropped;
  try {
    dropped = model::ToolboxItem::fromDragPayload(payloads.front());
  } catch (const std::exception&) {
    // The payload is read here, before answering: a drop that is no step is refused, so the
    // program it came from does not count it as delivered.
    return false;
  }
  std::weak_ptr<DragDropViewModel> weak = weak_from_this();
  services_.mainExecutor->post([weak, dropped, testId] {
    if (auto self = weak.lock()) self->appendDroppedItem(dropped, testId);
  });
  return true;
}

std::string DragDropViewModel::makeTestDragItem(const model::Test& test) const {
  if (isAnyTestActive()) return {};
  auto at = positionOf(test.id());
  // A test outside the list is given position 0. reorderTests finds both tests by id and does not
  // use the position.
  return model::TestDragObject{base::Uuid::random(), test.id(), static_cast<std::int64_t>(at.value_or(0))}.payload();
}

bool DragDropViewModel::handleTestReorderDrop(const std::vector<std::string>& payloads, const model::Test& target) {
  if (isAnyTestActive() || payloads.empty()) return false;
  std::optional<model::TestDragObject> dragged;
  try {
    dragged = model::TestDragObject::fromPayload(payloads.front());
  } catch (const std::exception&) {
    return true;  // accepted already; a payload that does not read changes nothing
  }
  std::weak_ptr<DragDropViewModel> weak = weak_from_this();
  // The target's id is copied into the task, because the reference to the test need not be valid
  // when the task runs.
  services_.mainExecutor->post([weak, payload = *dragged, targetId = target.id()] {
    if (auto self = weak.lock()) self->reorderTests(payload, targetId);
  });
  return true;
}

// Moves one test to another's place and renumbers the list. If either test has gone since the
// drop, nothing is changed.
void DragDropViewModel::reorderTests(const model::TestDragObject& payload, const base::Uuid& targetTestId) {
  auto source = positionOf(payload.testId);
  auto target = positionOf(targetTestId);
  if (!source || !target) return;
  if (*source != *target) {
    auto moved = tests[*source];
    tests.erase(tests.begin() + static_cast<std::ptrdiff_t>(*source));
    // Moving down it lands right after the target, moving up right before it.
    tests.insert(tests.begin() + static_cast<std::ptrdiff_t>(*target), moved);
  }
  announce();
  if (!currentProject) return;
  // Indices become the positions 0, 1, 2 and so on, which also clears away the negative ones that
  // addTest hands out. This must come before saveTests, which writes the indices it finds.
  for (std::size_t i = 0; i < tests.size(); ++i) tests[i]->setIndex(static_cast<std::int64_t>(i));
  saveTests(tests, *currentProject);
}

}  // namespace quarnel::ui::editor
