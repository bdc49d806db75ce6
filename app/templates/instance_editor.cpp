/*
 * Runs the panel around the step list: header text, save and cancel, and the link to the drag
 * session. handleAppear comes first: it takes the snapshot and registers the drop and hover
 * handlers, which lead into the step list code. cancel puts that snapshot back before telling the
 * owner, while handleDisappear ends the registration and clears leftover placeholders. Nearly
 * everything goes through instance() and does nothing, or reports nothing, when the step holds
 * another kind of interaction.
 */
#include "app/templates/instance_editor.hpp"

#include <algorithm>

namespace quarnel::templates {

UserDefinedInstanceEditor::UserDefinedInstanceEditor(model::ToolboxItemPtr item, base::Uuid testId, EditMode mode,
                                                     Actions actions, EditColumnDragSession& dragSession,
                                                     base::Executor& mainExecutor)
    : item_(std::move(item)),
      testId_(testId),
      mode_(mode),
      actions_(std::move(actions)),
      dragSession_(dragSession),
      main_(mainExecutor) {}

// Casts afresh on each call, so a replaced interaction is picked up. item_ itself must not be
// null.
std::shared_ptr<model::UserDefinedInteraction> UserDefinedInstanceEditor::instance() const {
  return std::dynamic_pointer_cast<model::UserDefinedInteraction>(item_->interaction());
}

std::string_view UserDefinedInstanceEditor::title() const {
  return mode_ == EditMode::instance ? kInstanceTitle : kTemplateTitle;
}

std::string_view UserDefinedInstanceEditor::icon() const {
  return mode_ == EditMode::instance ? kInstanceIcon : kTemplateIcon;
}

std::optional<std::string> UserDefinedInstanceEditor::subtitle() const {
  auto udi = instance();
  return udi ? udi->originalTemplateName() : std::nullopt;
}

bool UserDefinedInstanceEditor::showsModifiedBadge() const {
  auto udi = instance();
  return mode_ == EditMode::instance && udi && udi->isModified();
}

std::optional<RepeatUntilSettingsRow> UserDefinedInstanceEditor::repeatRow() const {
  auto udi = instance();
  if (!udi) return std::nullopt;
  return RepeatUntilSettingsRow(udi);
}

// Both conditions are needed: during a drag with draggedItemId unset the list still scrolls.
bool UserDefinedInstanceEditor::scrollEnabled() const { return !(dragSession_.isDragging() && draggedItemId); }

// Counts root steps only; a hover placeholder among them counts too.
void UserDefinedInstanceEditor::embeddedCountChanged() {
  auto udi = instance();
  if (udi && dragSession_.isDragging()) dragSession_.editColumnCountChanged(editInstanceId_, udi->embeddedItems().size());
}

void UserDefinedInstanceEditor::save() {
  if (actions_.onSave) actions_.onSave();
}

void UserDefinedInstanceEditor::cancel() {
  restoreOriginal();
  if (actions_.onCancel) actions_.onCancel();
}

// Needs an earlier handleAppear: until then the snapshot is an empty list. The flag goes back with
// the steps, so a cancelled edit does not leave the badge behind.
void UserDefinedInstanceEditor::restoreOriginal() {
  auto udi = instance();
  if (!udi) return;
  udi->setEmbeddedItems(originalEmbeddedItems_);
  udi->setIsModified(originalIsModified_);
}

void UserDefinedInstanceEditor::markInstanceModified() {
  auto udi = instance();
  if (mode_ == EditMode::instance && udi) udi->setIsModified(true);
}

void UserDefinedInstanceEditor::handleAppear() {
  if (auto udi = instance()) {
    // Copies, not the live steps: the edits that follow change the live ones in place. The
    // copies keep their template links, so a cancelled edit stays linked to the template.
    originalEmbeddedItems_.clear();
    for (const auto& step : udi->embeddedItems()) originalEmbeddedItems_.push_back(step->copy(true, true));
    originalIsModified_ = udi->isModified();
  }
  // The posted task can run after the panel is gone; the watch keeps it from touching a dead
  // object.
  const auto alive = lifetime_.watch();
  main_.post([this, alive] {
    if (alive) hasInitiallyAppeared_ = true;
  });
  const auto guard = lifetime_.watch();
  dragSession_.registerEditColumn(
      editInstanceId_,
      [this, guard](const model::ToolboxItemPtr& step, std::int64_t index) {
        if (guard) insertDroppedStep(step, index);
      },
      [this, guard](std::optional<std::int64_t> index, const model::ToolboxItemPtr& step) {
        if (guard) updateDropPlaceholder(index, step);
      });
}

void UserDefinedInstanceEditor::handleDisappear() {
  // Comes before the instance check, because handleAppear registers whatever the interaction is.
  dragSession_.unregisterEditColumn(editInstanceId_);
  auto udi = instance();
  if (!udi) return;
  // A drag that ended elsewhere may have left its placeholder here.
  auto steps = udi->embeddedItems();
  auto kept = std::remove_if(steps.begin(), steps.end(), [](const auto& step) { return step->isDragSessionPlaceholder; });
  // With no placeholder found, the live list is not set again. Clearing one is no structural
  // change, so the instance is not marked modified.
  if (kept == steps.end()) return;
  steps.erase(kept, steps.end());
  udi->setEmbeddedItems(std::move(steps));
}

}  // namespace quarnel::templates
