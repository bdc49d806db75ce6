// The side panel that edits the steps inside one user-defined interaction: one instance in a
// test, or a saved template through a temporary instance built from it. It edits the live
// instance in place; Cancel puts back the snapshot taken when the panel last came on screen,
// and Save hands over to the owner, who persists. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/toolbox_item.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/templates/repeat_until_settings_row.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/uuid.hpp"

namespace quarnel::templates {

// Where a drag would land: the column (a test, or an open panel by its identity), the index
// and, for a child list, its parent step.
struct DropInsertionTarget {
  base::Uuid testId;
  std::int64_t insertionIndex = 0;
  std::optional<base::Uuid> childListParentId;
};

// What the panel needs of the editor screen's shared drag session.
class EditColumnDragSession {
 public:
  // A drag from elsewhere ended over the panel at the index.
  using DropSink = std::function<void(const model::ToolboxItemPtr& step, std::int64_t insertionIndex)>;
  // A drag moves over the panel; both absent to clear the preview.
  using HoverSink = std::function<void(std::optional<std::int64_t> insertionIndex, const model::ToolboxItemPtr& step)>;

  virtual ~EditColumnDragSession() = default;
  virtual bool isDragging() const = 0;
  // The panel's drop and hover handlers come and go with the panel.
  virtual void registerEditColumn(const base::Uuid& panel, DropSink drop, HoverSink hover) = 0;
  virtual void unregisterEditColumn(const base::Uuid& panel) = 0;
  // The panel's number of root steps changed while a drag is in progress.
  virtual void editColumnCountChanged(const base::Uuid& panel, std::size_t count) = 0;
  virtual std::optional<DropInsertionTarget> insertionTarget() const = 0;
  // The column the dragged ghost is over.
  virtual std::optional<base::Uuid> activeTargetStackId() const = 0;
  virtual double draggedTileHeight() const = 0;
  // Puts back the orders captured when the drag began and ends the drag.
  virtual void revertDrag() = 0;
  // Ends the drag, keeping the orders arranged during it.
  virtual void endDrag() = 0;
};

class UserDefinedInstanceEditor {
 public:
  enum class EditMode { instance, templateEditing };

  static constexpr std::string_view kInstanceTitle = "Edit Instance";
  static constexpr std::string_view kInstanceIcon = "pencil.circle.fill";
  static constexpr std::string_view kTemplateTitle = "Edit Template";
  static constexpr std::string_view kTemplateIcon = "square.stack.3d.up.fill";
  static constexpr std::string_view kModifiedBadge = "Modified from original";
  static constexpr std::string_view kModifiedIcon = "pencil";
  static constexpr std::string_view kCancelButton = "Cancel";
  static constexpr std::string_view kSaveButton = "Save";
  static constexpr double kWidth = 300;

  struct Actions {
    std::function<void()> onSave;
    std::function<void()> onCancel;
    std::function<void(const model::ToolboxItemPtr&)> onEditEmbeddedStep;
    std::function<void()> onDragCommit;  // instance mode only
    std::function<void(const base::Uuid&)> onOpenReferencedTest;
    std::function<void(const model::ToolboxItemPtr&)> onEditNestedUserDefined;
    std::function<void()> onStructuralChangeFlagOuters;
  };

  // `item`'s interaction is expected to be a user-defined instance; `testId` is the test that
  // holds it (in template mode the temporary step's own id). A fresh panel identity each time.
  UserDefinedInstanceEditor(model::ToolboxItemPtr item, base::Uuid testId, EditMode mode, Actions actions,
                            EditColumnDragSession& dragSession, base::Executor& mainExecutor);

  const model::ToolboxItemPtr& item() const { return item_; }
  const base::Uuid& testId() const { return testId_; }
  EditMode mode() const { return mode_; }
  const base::Uuid& editInstanceId() const { return editInstanceId_; }
  const Actions& actions() const { return actions_; }
  // The edited instance; none when the step holds another kind of interaction.
  std::shared_ptr<model::UserDefinedInteraction> instance() const;

  // Header.
  std::string_view title() const;
  std::string_view icon() const;
  std::optional<std::string> subtitle() const;  // the template's name, in both modes
  bool showsModifiedBadge() const;
  // The repeat-until row and the step list show only for a user-defined instance.
  std::optional<RepeatUntilSettingsRow> repeatRow() const;
  bool showsSteps() const { return instance() != nullptr; }

  // The step list cannot scroll while one of this panel's steps is being dragged.
  bool scrollEnabled() const;
  std::optional<base::Uuid> draggedItemId;
  // The step list reports each count change; passed on while a drag is in progress.
  void embeddedCountChanged();
  // False until the main loop turned once after the first appearance: the first layout of the
  // list is not animated.
  bool animatesChanges() const { return hasInitiallyAppeared_; }

  void save();
  void cancel();
  void restoreOriginal();
  // Every structural change of the step list calls it; template edits never mark the instance.
  void markInstanceModified();

  void handleAppear();
  void handleDisappear();

  // --- The step list ------------------------------------------------------------------------
  static constexpr std::string_view kEmptyTitle = "Drop items here";
  static constexpr std::string_view kEmptyHint = "Drag from Toolbox to add steps";
  static constexpr std::string_view kEmptySymbol = "tray";
  static constexpr std::string_view kEditStepsEntry = "Edit Steps";
  static constexpr std::string_view kExtractEntry = "Extract from parent";
  static constexpr std::string_view kOnTrueEntry = "Execute on previous true";
  static constexpr std::string_view kOnFalseEntry = "Execute on previous false";
  static constexpr std::string_view kDeleteEntry = "Delete";
  static constexpr double kMinimumGapHeight = 48;
  static constexpr int kMaxTemplateDepth = 15;

  struct EmbeddedStepLocation {
    std::size_t rootIndex = 0;
    std::optional<std::size_t> childIndex;
    bool operator==(const EmbeddedStepLocation&) const = default;
  };

  // Replaced after every structural change, which rebuilds the list; hover previews keep it.
  const base::Uuid& refreshId() const { return refreshId_; }
  bool showsEmptyState() const;
  // The gap a placeholder shows while a drag hovers.
  double placeholderHeight() const;
  // A row of the panel's own dragged step hides while its ghost is over this panel.
  bool rowHidden(const model::ToolboxItemPtr& step) const;
  // The row menu's entries, in order; "-" for a divider.
  std::vector<std::string_view> menuEntries(const model::ToolboxItemPtr& step, bool isChild) const;

  void insertDroppedStep(const model::ToolboxItemPtr& step, std::int64_t insertionIndex);
  void updateDropPlaceholder(std::optional<std::int64_t> insertionIndex, const model::ToolboxItemPtr& step);
  // In template mode: the step is, or holds among the root steps of nested instances down to 15
  // levels, an instance of the template being edited.
  bool wouldCreateTemplateCycle(const model::ToolboxItemPtr& step) const;
  static bool referencesTemplate(const model::InteractionPtr& interaction, const base::Uuid& templateId, int depth);
  void moveEmbeddedStep(const model::ToolboxItemPtr& step, std::int64_t insertionIndex,
                        const std::optional<base::Uuid>& childListParentId);
  void removeEmbeddedStep(const model::ToolboxItemPtr& step, bool isChild, const std::optional<base::Uuid>& parentId);
  void removeRootStep(const model::ToolboxItemPtr& step) { removeEmbeddedStep(step, false, std::nullopt); }
  void extractFromParent(const model::ToolboxItemPtr& step);
  void nestUnderPrevious(const model::ToolboxItemPtr& step, model::PreviousStepCondition condition);
  std::optional<EmbeddedStepLocation> locateEmbeddedStep(const base::Uuid& stepId) const;
  // The row menu's structural entries act once the menu has closed, on the next turn.
  void chooseMenuEntry(const model::ToolboxItemPtr& step, std::string_view entry, bool isChild,
                       const std::optional<base::Uuid>& parentId);
  // One of the panel's own rows was let go, wherever the drag session says.
  void handleRowDragEnded(const model::ToolboxItemPtr& step, bool isChild, const std::optional<base::Uuid>& parentId);

 private:
  model::ToolboxItemPtr item_;
  base::Uuid testId_;
  EditMode mode_;
  Actions actions_;
  EditColumnDragSession& dragSession_;
  base::Executor& main_;
  void afterStructuralChange(bool flagOuters);
  void removePlaceholders(model::ToolboxItems& steps) const;
  void later(std::function<void()> work);

  base::Uuid editInstanceId_ = base::Uuid::random();
  base::Uuid refreshId_ = base::Uuid::random();
  model::ToolboxItems originalEmbeddedItems_;
  bool originalIsModified_ = false;
  bool hasInitiallyAppeared_ = false;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::templates
