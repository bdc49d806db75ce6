// The editor screen's own state, without Qt: the toolbox's width and search, the columns the
// main row shows (the referenced test, the edit columns of user-defined steps and of a
// template), the order Escape works in, the step editor hook, the step rows' menu, the push of
// template edits into instances, and the once-a-second look at test runs of every instance.
// One per editor screen, main executor only; the QML binds to it through ui/qt.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/templates/template_pusher.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/editor/drag_session.hpp"
#include "app/ui/editor/test_file_drop.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::base {
class UserDefaults;
}

namespace quarnel::ui::editor {

// The step a step editor edits.
struct InteractionEditorSheetContext {
  base::Uuid testId;
  base::Uuid itemId;
  bool operator==(const InteractionEditorSheetContext&) const = default;
};

// One open edit column of a user-defined step, left to right.
struct EditingInstance {
  model::ToolboxItemPtr item;
  base::Uuid testId;
};

// An entry of a step row's context menu.
struct StepMenuItem {
  enum class Action { editSteps, indentOnTrue, indentOnFalse, outdent, remove, divider };
  Action action = Action::divider;
  std::string title;   // empty for a divider
  std::string symbol;  // empty for none
  bool operator==(const StepMenuItem&) const = default;
};

// One entry of a template tile's menu: "Edit Steps" (relabelled and disabled while template
// editing is paused), a divider, then the destructive "Delete".
struct TemplateMenuItem {
  enum class Action { editSteps, remove, divider };
  Action action = Action::divider;
  std::string title;  // empty for a divider
  std::string symbol;
  bool enabled = true;
  bool destructive = false;
  bool operator==(const TemplateMenuItem&) const = default;
};

struct EditorScreenServices {
  base::Executor* mainExecutor = nullptr;       // required
  // Where the claims query runs: it waits on the registry's files, never on the main loop.
  base::Executor* background = nullptr;          // required
  std::shared_ptr<DragDropViewModel> viewModel;  // required
  // The settings "toolboxCompact" and "toolboxUDIProjectOnly"; none keeps them for the screen.
  base::UserDefaults* defaults = nullptr;
  // How many test runs every instance holds now (the registry's `testRun` holders, own ones
  // included); may block. None: no instance ever runs a test.
  std::function<std::size_t()> testRunHolderCount;
  // The template library's save; throws when the template could not be stored.
  std::function<void(const model::UserDefinedTemplate&)> saveTemplate;
  std::function<base::Date()> now;
  // The test an AI authoring session is writing now (the process-wide tracker's value); none:
  // no session ever authors a test here.
  base::Observable<std::optional<base::Uuid>>* authoringTestId = nullptr;
  // Where agents drop their test files for the importer; none: the application's own folder.
  std::function<std::filesystem::path()> agentImportsFolder;
};

// The Run/Stop control of a test's header: whether it shows, whether it stops, and whether a
// press counts now.
struct RunControl {
  bool shown = false;
  bool stops = false;
  bool enabled = false;
  bool operator==(const RunControl&) const = default;
};

class EditorScreen {
 public:
  static constexpr std::string_view kCompactKey = "toolboxCompact";
  static constexpr std::string_view kProjectOnlyKey = "toolboxUDIProjectOnly";
  static constexpr std::chrono::milliseconds kClaimsPollInterval{1000};

  explicit EditorScreen(EditorScreenServices services);
  ~EditorScreen();
  EditorScreen(const EditorScreen&) = delete;
  EditorScreen& operator=(const EditorScreen&) = delete;

  // Announced after every change of the screen's own state.
  base::Observable<std::uint64_t> changes{0};
  // Announced each time the screen left the window, once its own state is reset: what keeps a
  // sheet or an overlay open for the screen outside it (the step editors' sheets, the test
  // sheets, the history overlays, the edit columns' embedded editor) closes it and drops it.
  base::Observable<std::uint64_t> departures{0};

  const std::shared_ptr<DragDropViewModel>& viewModel() const { return services_.viewModel; }
  const std::shared_ptr<DragSessionManager>& dragSession() const { return dragSession_; }

  // --- Toolbox ---------------------------------------------------------------------------------
  bool toolboxCompact() const { return toolboxCompact_; }
  void setToolboxCompact(bool compact);
  double toolboxWidth() const;
  const std::string& toolboxSearchText() const { return toolboxSearchText_; }
  void setToolboxSearchText(std::string text);
  // The built-in tiles whose title holds the search text, ignoring case; all for an empty text.
  model::ToolboxItems filteredToolboxItems() const;
  // A new step for a drag from a tile: new id, the tile's colour and title, an interaction of
  // the tile's kind of its own (the tile's is never shared with a test), step defaults.
  static model::ToolboxItemPtr makeDraggedTile(const model::ToolboxItem& tile);
  // The library's templates whose name holds the search text, ignoring case, in the library's
  // order; none without a library. Whether the toolbox shows its USER DEFINED section at all.
  std::vector<model::UserDefinedTemplate> filteredTemplates() const;
  // The templates the toolbox lists: `filteredTemplates` narrowed, while "Project only" is on
  // and a project is open, to the open project's and to those of no project.
  std::vector<model::UserDefinedTemplate> projectFilteredTemplates() const;
  // The stored "Project only" switch (on until switched off).
  bool udiProjectOnly() const { return udiProjectOnly_; }
  void setUdiProjectOnly(bool projectOnly);
  // A template tile's tooltip: "Drag & Drop into test • 2 steps", then " • 3 params" when it has
  // parameters. The words do not follow the count.
  static std::string templateHelpText(const model::UserDefinedTemplate& saved);
  // The width the ghost of a tile takes: the measured width, or in compact mode the expanded
  // width less the inset.
  double tileGhostWidth(double measuredWidth) const;

  // --- Columns ---------------------------------------------------------------------------------
  // The side columns show only while no test runs in this editor.
  bool showsSideColumns() const;
  bool isTestExecuting(const model::Test& test, const std::optional<base::Uuid>& authoringTestId) const;
  const model::TestPtr& referencedTestModal() const { return referencedTestModal_; }
  // The first test with the id among the editor's tests, then among the open project's; none
  // closes the column.
  void openReferencedTest(const base::Uuid& testId);
  void closeReferencedTest();
  const std::vector<EditingInstance>& editingUserDefinedInstances() const { return editingInstances_; }
  void editUserDefined(const model::ToolboxItemPtr& step, const base::Uuid& testId);
  void closeInstanceColumns(std::size_t fromPosition);
  // A user-defined step inside the instance column at `fromPosition` opens right of it; the
  // columns right of that one close first. Nothing for a position no longer open.
  void editNestedUserDefined(std::size_t fromPosition, const model::ToolboxItemPtr& step);

  // The test a session writing tests with AI is on now, if any.
  std::optional<base::Uuid> authoringTestId() const;
  // The first column of a run or an authoring session: the outermost test of the execution
  // stack, else the running test, else the test being authored.
  std::optional<base::Uuid> firstInExecutionStack() const;
  // Another test runs and this column is neither the running test nor the first of the stack:
  // the column shows its title only.
  bool isNestedExecutionView(const model::Test& test) const;
  // Hidden on a nested column, on the test AI is authoring, and on a test without steps unless
  // it is the one running; a Stop on the running (or first) column; no press counts while the
  // control settles after the last one.
  RunControl runControl(const model::Test& test) const;
  // A press of the column's Run/Stop: ignored while it is hidden or settling; otherwise the
  // control settles, then runs the test or stops every run.
  void pressRunControl(const base::Uuid& testId);

  // --- Adding a test ---------------------------------------------------------------------------
  // The new-test sheet: opened by the add button and by the placeholder's circle, closed by its
  // Cancel.
  bool isAddingTest() const { return isAddingTest_; }
  void setAddingTest(bool adding);
  // The sheet's confirm. An empty name keeps the sheet open and creates nothing; any other name,
  // exactly as typed (a name of spaces, a name another test carries), closes the sheet and
  // creates one test. A confirm that finds the sheet closed (the second click of a double click)
  // creates nothing. True when a test was created.
  bool confirmNewTest(const std::string& name);

  // --- Files dropped from the file manager ---------------------------------------------------
  // Each file goes to the agents' import folder when it is a test an agent wrote (the importer
  // takes it from there); the files turned away are told in one notice, once all are checked.
  // The files are read off the main loop.
  void dropFiles(std::vector<std::filesystem::path> files);
  const std::optional<TestFileRefusal>& fileDropNotice() const { return fileDropNotice_; }
  void dismissFileDropNotice();
  // The import folder's copies of the files taken by the last drop, in the order dropped.
  const std::vector<std::filesystem::path>& handedOverFiles() const { return handedOver_; }

  // --- Keys and hooks --------------------------------------------------------------------------
  // Escape: cancels a drag, else closes the referenced-test column; false when neither applied,
  // so the key travels on.
  bool handleEscape();
  // A double-click on a step: the step editor opens on it. Nothing while a test is active.
  void requestEdit(const base::Uuid& testId, const base::Uuid& stepId);
  // The step editors' sheets connect here; called with the test and step to edit.
  std::function<void(const InteractionEditorSheetContext&, const model::InteractionPtr&)> onEditRequested;
  const std::optional<InteractionEditorSheetContext>& interactionSheetContext() const { return sheetContext_; }
  const model::InteractionPtr& selectedInteraction() const { return selectedInteraction_; }
  bool isPopupVisible() const { return isPopupVisible_; }
  // The step editor closed in any way: the context goes, the interaction stays.
  void stepEditorClosed();
  // The run state of the editor changed: a drag cannot outlive the start of a run.
  void runStateChanged();

  // --- Step rows' menu -------------------------------------------------------------------------
  std::vector<StepMenuItem> stepMenu(const base::Uuid& testId, const base::Uuid& stepId) const;
  // Carries out a menu entry; the nesting entries run on a later turn of the main loop.
  void runStepMenu(const base::Uuid& testId, const base::Uuid& stepId, StepMenuItem::Action action);

  // --- Template push ---------------------------------------------------------------------------
  // "3 existing instances can receive this update. 1 step will be replaced; …"
  static std::string pushMessage(const templates::UserDefinedTemplatePusher::Result& preview);
  static constexpr std::string_view kPushTitle = "Push update to existing instances?";
  static constexpr std::string_view kPushAbortedTitle = "Push aborted";
  static constexpr std::string_view kPushAbortedMessage =
      "A test started running before push could complete. The template has been saved; you can push again once "
      "runs finish.";
  // The template edit column: open it on a template (refused while any instance runs a test or
  // another template is open), cancel it, or save it and preview the push.
  bool editTemplate(const model::UserDefinedTemplate& original);
  void cancelTemplateEdit();
  void saveTemplateEdit();
  const std::optional<model::UserDefinedTemplate>& editingTemplateOriginal() const { return editingTemplateOriginal_; }
  const model::ToolboxItemPtr& editingTemplateItem() const { return editingTemplateItem_; }
  const std::optional<templates::UserDefinedTemplatePusher::Result>& pendingPushPreview() const { return pendingPushPreview_; }
  bool showPushConfirmation() const { return showPushConfirmation_; }
  bool showPushAbortedAlert() const { return showPushAbortedAlert_; }
  void confirmPush();
  void skipPush();
  void dismissPushAborted();

  // --- Deleting a test --------------------------------------------------------------------------
  static constexpr std::string_view kDeleteTestTitle = "Delete Test";
  // 'Are you sure you want to delete the test "<name>"? This action cannot be undone.'
  static std::string deleteTestMessage(const std::string& name);
  // A column's delete button: the test waits for the confirmation.
  void requestTestDeletion(const base::Uuid& testId);
  // Deletes the waiting test with its folder, suite memberships and costs.
  void confirmTestDeletion();
  void cancelTestDeletion();

  // --- Test headers dragged onto headers ------------------------------------------------------
  // One flag for the whole screen: a dragged test header hovers over a header. Every header
  // draws its outline while it is set.
  bool isTestReorderTargeted() const { return testReorderTargeted_; }
  void setTestReorderTargeted(bool targeted);
  // --- Template tiles' menu -------------------------------------------------------------------
  static constexpr std::string_view kEditTemplateTitle = "Edit Steps";
  static constexpr std::string_view kEditTemplatePausedTitle = "Edit Steps (paused — tests running)";
  static constexpr std::string_view kDeleteTemplateTitle = "Delete User Defined Template?";
  std::vector<TemplateMenuItem> templateMenu() const;
  // "Edit Steps" opens the template's edit column (see editTemplate); "Delete" asks first.
  void runTemplateMenu(const base::Uuid& templateId, TemplateMenuItem::Action action);
  // "Are you sure you want to delete '<name>'? Existing instances in tests will continue to work."
  static std::string deleteTemplateMessage(const std::string& name);
  const std::optional<model::UserDefinedTemplate>& templateAwaitingDeletion() const { return templateAwaitingDeletion_; }
  // Removes the template from the library and its file; the steps already in tests stay. A file
  // that cannot be removed leaves the template listed and the failure to show.
  void confirmTemplateDeletion();
  void cancelTemplateDeletion();
  const std::optional<std::string>& templateDeletionFailure() const { return templateDeletionFailure_; }
  void dismissTemplateDeletionFailure();

  // --- Runs of every instance ------------------------------------------------------------------
  bool crossInstanceRunsActive() const { return crossInstanceRunsActive_; }
  // Starts the once-a-second look (and takes one at once); stops when the screen goes.
  void appeared();
  // The screen left the window (its project closed, or whoever was signed in signed out): the
  // look stops and every piece of the screen's own state goes back to how a new screen starts,
  // so nothing opened for one project or one user is still open, or saveable, in the next.
  void disappeared();
  // One look: the query runs on the background executor and its answer is posted back.
  void refreshCrossInstanceRuns();
  bool isTemplateEditBlocked() const;

 private:
  void announce() { changes.set(changes.value() + 1); }
  void scheduleNextPoll();
  bool anyInstanceRunsATest() const;

  EditorScreenServices services_;
  std::shared_ptr<DragSessionManager> dragSession_;
  // Watched by the posted work, which does nothing once the screen is gone.
  base::Lifetime lifetime_;
  bool toolboxCompact_ = false;
  bool udiProjectOnly_ = true;
  // The template library's changes redraw the toolbox's templates.
  base::Subscription librarySubscription_;
  std::string toolboxSearchText_;
  model::TestPtr referencedTestModal_;
  std::vector<EditingInstance> editingInstances_;
  std::optional<InteractionEditorSheetContext> sheetContext_;
  model::InteractionPtr selectedInteraction_;
  bool isPopupVisible_ = false;
  std::optional<model::UserDefinedTemplate> editingTemplateOriginal_;
  model::ToolboxItemPtr editingTemplateItem_;
  std::optional<model::UserDefinedTemplate> templateAwaitingDeletion_;
  std::optional<std::string> templateDeletionFailure_;
  std::optional<model::UserDefinedTemplate> pendingPushTemplate_;
  std::optional<templates::UserDefinedTemplatePusher::Result> pendingPushPreview_;
  bool showPushConfirmation_ = false;
  bool showPushAbortedAlert_ = false;
  bool crossInstanceRunsActive_ = false;
  bool polling_ = false;
  // Counts the screen's appearances: a look scheduled in an earlier one stops there.
  std::uint64_t appearance_ = 0;
  bool queryInFlight_ = false;
  bool testReorderTargeted_ = false;
  bool isAddingTest_ = false;
  std::optional<TestFileRefusal> fileDropNotice_;
  std::vector<std::filesystem::path> handedOver_;
  base::Subscription authoringSubscription_;
};

}  // namespace quarnel::ui::editor
