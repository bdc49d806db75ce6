// The edit columns beside the toolbox, without Qt: one panel for the template being edited and
// one for each open user-defined step, left to right, kept in line with the editor screen. Their
// rows act as rows of a test do: a double-click opens the step editor on the embedded step (the
// second editor sheet), the menu offers the panel's entries, and a press and move drags the row
// through the screen's drag session. Saving an embedded step writes it into the first open
// panel that holds it and marks the user-defined steps around it as changed; the owner's save
// (the column's test, or the template) puts it on disk. Main executor only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/model/toolbox_item.hpp"
#include "app/templates/instance_editor.hpp"
#include "app/ui/editor/drag_session.hpp"
#include "app/ui/editor/editor_screen.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::ui::editor {

class EditColumns {
 public:
  using Editor = templates::UserDefinedInstanceEditor;

  struct Column {
    model::ToolboxItemPtr item;
    // The test that holds the item; the tile's own id for the template and for the columns
    // opened from it.
    base::Uuid testId;
    std::shared_ptr<Editor> editor;
  };

  // A row of a panel: the step, and where it sits among the panel's steps.
  struct Row {
    std::size_t column = 0;
    model::ToolboxItemPtr step;
    bool isChild = false;
    std::optional<base::Uuid> parentId;
  };

  EditColumns(EditorScreen& screen, base::Executor& mainExecutor);
  ~EditColumns();
  EditColumns(const EditColumns&) = delete;
  EditColumns& operator=(const EditColumns&) = delete;

  // Announced when the embedded step editor opens or closes, or a save changed a panel's steps.
  base::Observable<std::uint64_t> changes{0};

  // Keeps the panels the screen still lists (same step, mode and test), makes the new ones with
  // their handlers, and lets the others go on a later turn of the loop: a panel may be closing
  // from inside its own Save or Cancel.
  void sync();
  const std::vector<Column>& columns() const { return columns_; }

  // --- Rows, by the panel's identity (its editor's `editInstanceId`) ---------------------------
  std::optional<Row> findStep(const base::Uuid& panelId, const base::Uuid& stepId) const;
  // The row menu's entries in order; "-" for a divider. Empty for an unknown row.
  std::vector<std::string_view> menu(const base::Uuid& panelId, const base::Uuid& stepId) const;
  void chooseMenu(const base::Uuid& panelId, const base::Uuid& stepId, std::string_view entry);
  // A double-click: the step editor opens on the embedded step. Nothing while a test is active.
  void requestEdit(const base::Uuid& panelId, const base::Uuid& stepId);
  // The card's edit button of a user-defined row: a column opens on that nested step, as "Edit
  // Steps" does. Nothing while a test is active or for a step of another kind.
  void requestEditUserDefined(const base::Uuid& panelId, const base::Uuid& stepId);
  // A row picked up: the drag session carries it with its panel as source. False when the row
  // is unknown or a test is active.
  bool beginDrag(const base::Uuid& panelId, const base::Uuid& stepId, CanvasPoint origin, double grabOffsetY,
                 double grabOffsetX, double tileHeight, double tileWidth);
  // The row picked up last was let go: its panel moves, hands over or removes it as the drop
  // target says. False when the drag under way is not one of a panel's rows.
  bool endDrag();

  // --- The embedded step editor ---------------------------------------------------------------
  const model::InteractionPtr& editingEmbeddedInteraction() const { return editingEmbeddedInteraction_; }
  bool isEditingEmbeddedStep() const { return isEditingEmbeddedStep_; }
  const std::optional<InteractionEditorSheetContext>& embeddedSheetContext() const { return embeddedSheetContext_; }
  // The step editor sheet connects here; called when the embedded step editor opens.
  std::function<void(const InteractionEditorSheetContext&, const model::InteractionPtr&)> onEmbeddedEditRequested;
  // The sheet's Save: the first panel whose user-defined step holds the interaction (a step or
  // a child of one) takes it, the step is marked overridden and its instance modified, and the
  // instances of the panels left of it down to position 1 are marked too; with no such panel,
  // the template tile's step takes it, unmarked. Then the editor closes.
  void saveEmbeddedStep(const model::InteractionPtr& edited);
  // The sheet closed in any way: the context goes, the interaction stays.
  void embeddedEditorClosed();
  // Marks the steps of the instance columns 1 to `position` as changed from their templates.
  void flagOuters(std::size_t position);

 private:
  void announce() { changes.set(changes.value() + 1); }
  const Column* panel(const base::Uuid& panelId) const;
  Editor::Actions actionsFor(const model::ToolboxItemPtr& item, const base::Uuid& testId, Editor::EditMode mode);
  // The position of the instance column of `item` now; none once it closed.
  std::optional<std::size_t> instancePosition(const model::ToolboxItemPtr& item) const;
  void openEmbeddedEditor(const model::ToolboxItemPtr& step, const base::Uuid& testId);

  EditorScreen& screen_;
  base::Executor& main_;
  // The side columns were on the screen at the last sync (no test running).
  bool shownSide_ = true;
  std::vector<Column> columns_;
  model::InteractionPtr editingEmbeddedInteraction_;
  bool isEditingEmbeddedStep_ = false;
  std::optional<InteractionEditorSheetContext> embeddedSheetContext_;
  // The panel and step of the row being dragged.
  std::optional<std::pair<base::Uuid, base::Uuid>> draggedRow_;
  base::Subscription screenDepartures_;
};

}  // namespace quarnel::ui::editor
