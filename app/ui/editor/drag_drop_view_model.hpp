// The model behind the test editor, one per process: the open project's tests in display order,
// the toolbox's built-in tiles, the runs started from the editor (queue, repeats, settle of the
// Run/Stop control, the run token), the prompts the editor shows, and every change to the order
// and nesting of steps. It saves tests to the project folder and is the one place where tests
// are added and deleted. Main executor only; Qt-free, so the screen binds to it from ui/qt.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/environment/analytics_client.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/shell/editor_port.hpp"
#include "app/ui/editor/run_blocker.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::history {
class TestFilterService;
}
namespace quarnel::suites {
class SuiteService;
}
namespace quarnel::base {
class SerialQueue;
}
namespace quarnel::agent_bridge {
class ExploreEditor;
}
namespace quarnel::templates {
class UserDefinedInteractionManager;
}

namespace quarnel::ui::editor {

using EditorRunEngine = quarnel::shell::EditorRunEngine;
using DragDropViewModelServices = quarnel::shell::EditorServices;

class DragDropViewModel final : public quarnel::shell::ApplicationEditor,
                                public std::enable_shared_from_this<DragDropViewModel> {
 public:
  static constexpr std::chrono::milliseconds kRunToggleSettle{250};
  static constexpr std::chrono::milliseconds kRepeatGap{300};

  struct DropScrollTarget {
    base::Uuid testId;
    base::Uuid itemId;
    bool operator==(const DropScrollTarget&) const = default;
  };

  // A root position, or a root position and a child position.
  struct StepPosition {
    std::size_t root = 0;
    std::optional<std::size_t> child;
    bool operator==(const StepPosition&) const = default;
  };

  static std::shared_ptr<DragDropViewModel> create(DragDropViewModelServices services);
  ~DragDropViewModel() override;
  DragDropViewModel(const DragDropViewModel&) = delete;
  DragDropViewModel& operator=(const DragDropViewModel&) = delete;

  // Announced after every change the editor's views draw (the counter only grows).
  base::Observable<std::uint64_t> changes{0};
  // Whether a host shows the search and filter bar; off until one turns it on.
  base::Observable<bool> isFilterBarVisible{false};

  // --- State the screen reads (besides ProjectEditor's tests, currentProject, run fields) ----
  const model::ToolboxItems& toolboxItems() const { return toolboxItems_; }
  std::weak_ptr<projects::ProjectManagerViewModel> projectManager;
  model::ToolboxItemPtr currentRunningItem;
  model::TestPtr healingTest;
  bool showTestReport = false;
  std::optional<DropScrollTarget> lastDropScrollTarget;
  std::uint64_t runGeneration = 0;
  bool isRunToggleSettling = false;
  int currentRepeatIteration = 1;
  int totalRepeatsForCurrentTest = 1;
  model::TestPtr testPendingDeletion;
  std::optional<RunBlockedReason> runBlocker;
  bool hasVisualMemory = false;
  const std::vector<model::TestPtr>& testsToRunQueue() const { return testsToRunQueue_; }
  templates::UserDefinedInteractionManager* userDefinedManager() const { return services_.userDefinedManager; }
  history::TestFilterService* filterService() const { return services_.filter; }
  suites::SuiteService* suiteService() const { return services_.suites; }

  // Tests whose last save failed, with the reason; a later save that succeeds clears the entry.
  const std::map<base::Uuid, std::string>& unsavedTests() const { return unsavedTests_; }
  bool isUnsaved(const base::Uuid& testId) const { return unsavedTests_.count(testId) > 0; }
  // The message of the last failed save, for the screen to show; cleared when dismissed.
  std::optional<std::string> saveFailure;
  void dismissSaveFailure();

  // --- Saving ---------------------------------------------------------------------------------
  // Trims nesting to one level (in memory too), leaves runtime scaffold steps out of what is
  // written, and queues the write of one test's folder in the order of the calls. A failed
  // write leaves the folder as it was, marks the test unsaved and sets `saveFailure`.
  void saveTest(const model::TestPtr& test, std::int64_t index, const projects::Project& project);
  // Writes several tests at once and makes them the project's test list.
  void saveTests(const std::vector<model::TestPtr>& tests, const projects::Project& project);
  void saveTestWithId(const base::Uuid& id);
  // Blocks until every queued single-test write is on disk and its outcome is posted back.
  void waitForPendingSaves();

  bool isAnyTestActive() const;
  void refreshVisualMemoryFlag() override;
  void attachProjectManager(const std::weak_ptr<projects::ProjectManagerViewModel>& manager) override {
    projectManager = manager;
  }
  std::vector<model::TestPtr> filteredTests() const;
  void updateInteraction(const model::InteractionPtr& interaction);

  static void trimStepNesting(model::Test& test);

  // --- Tiles ----------------------------------------------------------------------------------
  static model::ToolboxItems makeDefaultToolboxItems();
  static model::ToolboxItemPtr makeToolboxItem(const model::UserDefinedTemplate& fromTemplate);

  // --- Test lifecycle -------------------------------------------------------------------------
  // A new empty test in front of the list, with an index one below the lowest; false without
  // an open project.
  bool addTest(const std::string& name);
  void deleteTest(const model::TestPtr& test);
  // The agent road: a test already in the list keeps its place (the object is replaced), a new
  // one goes in at `position` (the end when the list is shorter); then it is saved.
  void storeTest(const model::TestPtr& test, std::size_t position);
  // The editor as agent library and explore requests see it.
  agent_bridge::ExploreEditor& agentEditor() override;

  // --- Unbound parameters and cycles ---------------------------------------------------------
  std::vector<UnboundParameterRef> findUnboundParameters(const model::Test& test) const;
  std::optional<std::string> checkReferenceCycle(const base::Uuid& owningTestId, const base::Uuid& referencedTestId) const;

  // --- Runs -----------------------------------------------------------------------------------
  void settleRunToggle();
  // A run the user starts: refused for unbound parameters, then for a missing device.
  void runTest(const model::TestPtr& test);
  void runTests(const std::vector<model::TestPtr>& tests);
  void cancelRuns();
  // The engine's news of the run of `generation` (the runGeneration it started with): the
  // tests it executes, outermost first, and the transient test healing shows. Applied only
  // while that run is still the current one; a stop or a newer run drops them.
  void showExecutingStack(std::vector<model::TestPtr> stack, std::uint64_t generation);
  void showHealingTest(model::TestPtr test, std::uint64_t generation);
  // The scheduler's and agents' road, refused by the same blockers as a run the user starts;
  // `done` on the main executor once the queue is over (at once when it was refused). Cancelling
  // `cancellation` stops this queued run as Stop does, as soon as the main executor gets to it.
  void runTestsAndWait(const std::vector<model::TestPtr>& tests, base::CancellationToken cancellation,
                       std::function<void()> done) override;
  void handleRunCompleted(const model::TestPtr& test);
  void clearRunResults();
  bool checkRunBlockers(const std::vector<model::TestPtr>& tests);
  static std::int64_t runDurationSeconds(const model::Test& test);

  // --- Step placement -------------------------------------------------------------------------
  void removeDragPlaceholders();
  void showDragPlaceholder(const std::optional<base::Uuid>& testId, std::int64_t index,
                           const model::ToolboxItemPtr& draggedItem);
  void moveRootStepLive(const model::ToolboxItemPtr& step, const base::Uuid& testId, std::int64_t index);
  void moveChildStepLive(const model::ToolboxItemPtr& step, const base::Uuid& testId, const base::Uuid& parentId,
                         std::int64_t index);
  void restoreRootOrder(const base::Uuid& testId, const std::vector<base::Uuid>& snapshot);
  void restoreChildOrder(const base::Uuid& testId, const base::Uuid& parentId, const std::vector<base::Uuid>& snapshot);
  void dropStep(const model::ToolboxItemPtr& item, const std::optional<base::Uuid>& sourceTestId,
                const base::Uuid& targetTestId, std::int64_t insertionIndex,
                const std::optional<base::Uuid>& childListParentId);
  void removeDraggedStep(const model::ToolboxItemPtr& step, const base::Uuid& sourceTestId);
  void indentStep(const model::ToolboxItemPtr& step, const base::Uuid& testId, model::PreviousStepCondition condition);
  void outdentStep(const model::ToolboxItemPtr& step, const base::Uuid& testId);
  void deleteStep(const model::ToolboxItemPtr& step, const base::Uuid& testId);
  model::ToolboxItemPtr findStep(const base::Uuid& testId, const base::Uuid& stepId) const;
  void appendDroppedItem(const model::ToolboxItemPtr& item, const base::Uuid& testId);
  // A step or tile dropped on a column's background by the platform's drag and drop, as the
  // ToolboxItem drag payload: refused (false) while a test is active or with none;
  // otherwise accepted at once, and the first payload, once read, is appended to the test on a
  // later turn of the main loop (an unreadable one changes nothing).
  bool handleItemDrop(const std::vector<std::string>& payloads, const base::Uuid& testId);
  void reorderTests(const model::TestDragObject& payload, const base::Uuid& targetTestId);
  // --- Test headers dragged onto test headers -------------------------------------------------
  // What a drag of a test's handle carries, as the text of type TestDragObject::kDragTypeIdentifier:
  // a TestDragObject with a new id, the test's id and its position in `tests` (0 when it is not
  // there). Empty, carrying nothing, while a test is active.
  std::string makeTestDragItem(const model::Test& test) const;
  // Headers' payloads dropped on `target`'s header: refused (false) while a test is active or
  // with none; otherwise accepted at once, and the first payload, once read, reorders the tests
  // on a later turn of the main loop (an unreadable one changes nothing).
  bool handleTestReorderDrop(const std::vector<std::string>& payloads, const model::Test& target);
  // Where the test with `testId` stands in `tests`, if it is open.
  std::optional<std::size_t> positionOf(const base::Uuid& testId) const;

 private:
  explicit DragDropViewModel(DragDropViewModelServices services);
  class AgentEditorPort;

  void announce();
  static std::optional<StepPosition> locateStep(const model::Test& test, const base::Uuid& stepId);
  static bool removeStep(const model::ToolboxItemPtr& step, model::Test& test);
  void collectUnboundParameters(const model::ToolboxItem& step, std::vector<UnboundParameterRef>& into) const;
  // The write of one prepared test on the writer queue; the outcome comes back on main.
  void enqueueWrite(model::Test& written, std::int64_t index, const projects::Project& project);
  void noteSaved(const base::Uuid& testId, const std::optional<std::string>& failure);
  bool startRuns(const std::vector<model::TestPtr>& tests);
  void startNextQueuedTest();
  // The device preview's part until it exists: sets the running test and starts it.
  void beginRun(const model::TestPtr& test);
  static void resetRunStateForRepeat(model::Test& test);
  void notifyWaitersIfIdle();

  DragDropViewModelServices services_;
  model::ToolboxItems toolboxItems_;
  std::vector<model::TestPtr> testsToRunQueue_;
  std::map<base::Uuid, std::string> unsavedTests_;
  std::vector<std::function<void()>> runWaiters_;
  // Counts the queued runs started, so that a cancellation stops only the run it was given for.
  std::uint64_t queuedRuns_ = 0;
  std::unique_ptr<base::SerialQueue> writer_;
  std::unique_ptr<AgentEditorPort> agentEditor_;
};

}  // namespace quarnel::ui::editor
