// The step list of the instance and template editor: drops, hover previews, moves, removals and
// the row menu's restructuring, each applied at once to the live instance.
#include <algorithm>

#include "app/templates/instance_editor.hpp"

namespace quarnel::templates {

using model::PreviousStepCondition;
using model::ToolboxItemPtr;
using model::ToolboxItems;

namespace {

// Negative values are caught before the cast, which would turn -1 into a huge number and so into
// the end of the list. With size 3, -1 gives 0, 2 stays 2 and 9 gives 3, which appends.
std::size_t clampedIndex(std::int64_t index, std::size_t size) {
  if (index < 0) return 0;
  return std::min(static_cast<std::size_t>(index), size);
}

// Searches root steps only and returns end() when the id is absent. The iterator is good only
// until the list is next inserted into or erased from.
ToolboxItems::iterator findRoot(ToolboxItems& steps, const base::Uuid& id) {
  return std::find_if(steps.begin(), steps.end(), [&](const ToolboxItemPtr& step) { return step->id() == id; });
}

}  // namespace

void UserDefinedInstanceEditor::removePlaceholders(ToolboxItems& steps) const {
  steps.erase(std::remove_if(steps.begin(), steps.end(), [](const ToolboxItemPtr& step) { return step->isDragSessionPlaceholder; }),
              steps.end());
}

// Call it once the new list is set on the instance. The new refreshId_ makes the list rebuild.
// Drops, extraction and nesting pass true for flagOuters; moves and removals pass false.
void UserDefinedInstanceEditor::afterStructuralChange(bool flagOuters) {
  markInstanceModified();
  if (flagOuters && actions_.onStructuralChangeFlagOuters) actions_.onStructuralChangeFlagOuters();
  refreshId_ = base::Uuid::random();
}

// `work` usually captures the panel, so it runs only if the panel still exists when the main loop
// gets to it.
void UserDefinedInstanceEditor::later(std::function<void()> work) {
  const auto alive = lifetime_.watch();
  main_.post([alive, work = std::move(work)] {
    if (alive) work();
  });
}

bool UserDefinedInstanceEditor::showsEmptyState() const {
  auto udi = instance();
  return udi && udi->embeddedItems().empty();
}

double UserDefinedInstanceEditor::placeholderHeight() const {
  return std::max(kMinimumGapHeight, dragSession_.draggedTileHeight());
}

// The ghost must be over this very panel; once it moves over another column, the row shows again.
// An unset draggedItemId equals no id, so no row hides then.
bool UserDefinedInstanceEditor::rowHidden(const ToolboxItemPtr& step) const {
  return dragSession_.isDragging() && draggedItemId == step->id() && dragSession_.activeTargetStackId() == editInstanceId_;
}

// The two nesting entries need a root step with another root before it and no children of its own,
// the same conditions nestUnderPrevious checks. A nested user-defined child, for example, gets
// Edit Steps, a divider, Extract from parent, a divider and Delete.
std::vector<std::string_view> UserDefinedInstanceEditor::menuEntries(const ToolboxItemPtr& step, bool isChild) const {
  std::vector<std::string_view> entries;
  if (std::dynamic_pointer_cast<model::UserDefinedInteraction>(step->interaction())) {
    entries.push_back(kEditStepsEntry);
    entries.push_back("-");
  }
  if (isChild) {
    entries.push_back(kExtractEntry);
  } else if (auto location = locateEmbeddedStep(step->id());
             location && !location->childIndex && location->rootIndex >= 1 && step->children().empty()) {
    entries.push_back(kOnTrueEntry);
    entries.push_back(kOnFalseEntry);
  }
  entries.push_back("-");
  entries.push_back(kDeleteEntry);
  return entries;
}

// `step` must not be null. The cycle check comes before any change, so a refused drop leaves the
// instance as it was.
void UserDefinedInstanceEditor::insertDroppedStep(const ToolboxItemPtr& step, std::int64_t insertionIndex) {
  auto udi = instance();
  if (!udi || wouldCreateTemplateCycle(step)) return;
  auto steps = udi->embeddedItems();
  // Placeholders go before the index is clamped, so they take up no position. With A, gap, B and
  // index 5, the list shrinks to A, B, the index becomes 2 and the copy lands last.
  removePlaceholders(steps);
  // Only a copy enters: fresh ids throughout and no template links, whatever the source.
  auto copy = step->copy(true, false);
  copy->setPartOfTest(true);
  steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(clampedIndex(insertionIndex, steps.size())), copy);
  udi->setEmbeddedItems(std::move(steps));
  afterStructuralChange(true);
}

// Each hover event drops the old gap and puts in at most one new one, so gaps never pile up;
// without an index or a step it only clears. It skips afterStructuralChange, so a mere hover
// neither marks the instance modified nor rebuilds the list.
void UserDefinedInstanceEditor::updateDropPlaceholder(std::optional<std::int64_t> insertionIndex, const ToolboxItemPtr& step) {
  auto udi = instance();
  if (!udi) return;
  auto steps = udi->embeddedItems();
  removePlaceholders(steps);
  // `step` is tested before the cycle check, which dereferences it. A step that would be refused
  // on drop shows no gap either.
  if (insertionIndex && step && !wouldCreateTemplateCycle(step)) {
    auto gap = step->copy(false, false);
    gap->isDragSessionPlaceholder = true;
    gap->setPartOfTest(true);
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(clampedIndex(*insertionIndex, steps.size())), gap);
  }
  udi->setEmbeddedItems(std::move(steps));
}

// Only template mode can refuse a step. An instance with no template id has nothing to compare
// with, so it accepts all steps.
bool UserDefinedInstanceEditor::wouldCreateTemplateCycle(const ToolboxItemPtr& step) const {
  if (mode_ == EditMode::instance) return false;
  auto udi = instance();
  if (!udi || !udi->originalTemplateId()) return false;
  return referencesTemplate(step->interaction(), *udi->originalTemplateId(), 0);
}

bool UserDefinedInstanceEditor::referencesTemplate(const model::InteractionPtr& interaction, const base::Uuid& templateId,
                                                   int depth) {
  // The dropped step is depth 0 and each nesting adds one, so depth 15 is still examined and 16
  // ends the search with false. The limit also ends the recursion should the nesting loop back on
  // itself.
  if (depth > kMaxTemplateDepth) return false;
  auto udi = std::dynamic_pointer_cast<model::UserDefinedInteraction>(interaction);
  if (!udi) return false;
  if (udi->originalTemplateId() == templateId) return true;
  const auto& steps = udi->embeddedItems();
  return std::any_of(steps.begin(), steps.end(), [&](const ToolboxItemPtr& step) {
    return referencesTemplate(step->interaction(), templateId, depth + 1);
  });
}

// Looks through all roots first, then the direct children of each; deeper steps are not found. For
// roots A and B, where B has children x and y, y is at root 1, child 1, and B is at root 1 with no
// child index.
std::optional<UserDefinedInstanceEditor::EmbeddedStepLocation> UserDefinedInstanceEditor::locateEmbeddedStep(
    const base::Uuid& stepId) const {
  auto udi = instance();
  if (!udi) return std::nullopt;
  const auto& steps = udi->embeddedItems();
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (steps[i]->id() == stepId) return EmbeddedStepLocation{i, std::nullopt};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& children = steps[i]->children();
    for (std::size_t j = 0; j < children.size(); ++j)
      if (children[j]->id() == stepId) return EmbeddedStepLocation{i, j};
  }
  return std::nullopt;
}

// Takes the step out of its old place first and then inserts the same object, not a copy, so it
// keeps its id. An unknown step changes nothing.
void UserDefinedInstanceEditor::moveEmbeddedStep(const ToolboxItemPtr& step, std::int64_t insertionIndex,
                                                 const std::optional<base::Uuid>& childListParentId) {
  auto udi = instance();
  auto location = locateEmbeddedStep(step->id());
  if (!udi || !location) return;
  auto steps = udi->embeddedItems();
  ToolboxItemPtr moved;
  if (location->childIndex) {
    auto children = steps[location->rootIndex]->children();
    moved = children[*location->childIndex];
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(*location->childIndex));
    steps[location->rootIndex]->setChildren(std::move(children));
  } else {
    moved = steps[location->rootIndex];
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(location->rootIndex));
  }
  // The parent is looked up after the removal, so a root step named as its own parent is no longer
  // found and goes back into the root list. An unknown parent id ends the same way.
  auto parent = childListParentId ? findRoot(steps, *childListParentId) : steps.end();
  if (parent != steps.end()) {
    auto children = (*parent)->children();
    // The index applies to the list without the moved step. Moving A to index 2 in A, B, C first
    // leaves B, C and then gives B, C, A.
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(clampedIndex(insertionIndex, children.size())), moved);
    (*parent)->setChildren(std::move(children));
  } else {
    // A child that becomes a root step loses its run-on-failure condition; a step that was already
    // a root keeps the condition it had.
    if (location->childIndex) moved->setPreviousStepCondition(PreviousStepCondition::previousSucceeded);
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(clampedIndex(insertionIndex, steps.size())), moved);
  }
  udi->setEmbeddedItems(std::move(steps));
  afterStructuralChange(false);
}

void UserDefinedInstanceEditor::removeEmbeddedStep(const ToolboxItemPtr& step, bool isChild,
                                                   const std::optional<base::Uuid>& parentId) {
  auto udi = instance();
  if (!udi) return;
  auto steps = udi->embeddedItems();
  // Matches by id, not by pointer, so a deferred removal still finds the step if the list now
  // holds another object with that id.
  auto sameId = [&](const ToolboxItemPtr& candidate) { return candidate->id() == step->id(); };
  if (isChild && parentId) {
    auto parent = findRoot(steps, *parentId);
    if (parent != steps.end()) {
      auto children = (*parent)->children();
      children.erase(std::remove_if(children.begin(), children.end(), sameId), children.end());
      (*parent)->setChildren(std::move(children));
    }
  } else {
    steps.erase(std::remove_if(steps.begin(), steps.end(), sameId), steps.end());
  }
  udi->setEmbeddedItems(std::move(steps));
  afterStructuralChange(false);
}

// The child lands right after its former parent. With A holding x and y, followed by B, extracting
// x gives A with y, then x, then B.
void UserDefinedInstanceEditor::extractFromParent(const ToolboxItemPtr& step) {
  auto udi = instance();
  auto location = locateEmbeddedStep(step->id());
  if (!udi || !location || !location->childIndex) return;
  auto steps = udi->embeddedItems();
  // A reference into `steps`, so it must not be used after the insert below, which may reallocate
  // the list.
  auto& parent = steps[location->rootIndex];
  auto children = parent->children();
  auto child = children[*location->childIndex];
  children.erase(children.begin() + static_cast<std::ptrdiff_t>(*location->childIndex));
  parent->setChildren(std::move(children));
  child->setPreviousStepCondition(PreviousStepCondition::previousSucceeded);
  child->setIsLocallyOverridden(true);
  steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(location->rootIndex + 1), child);
  udi->setEmbeddedItems(std::move(steps));
  afterStructuralChange(true);
}

void UserDefinedInstanceEditor::nestUnderPrevious(const ToolboxItemPtr& step, PreviousStepCondition condition) {
  auto udi = instance();
  if (!udi) return;
  auto steps = udi->embeddedItems();
  auto found = findRoot(steps, step->id());
  // Checked here again because the menu runs this a turn later, when the list may have changed.
  // The first root has no previous step to go under, and a step with children would put them a
  // level deeper than locateEmbeddedStep looks.
  if (found == steps.end() || found == steps.begin() || !(*found)->children().empty()) return;
  // Both pointers are copied out before the erase, which invalidates `found`. Nesting B in A, B, C
  // makes it the last child of A and leaves the roots A, C.
  auto moved = *found;
  auto parent = *(found - 1);
  steps.erase(found);
  moved->setPreviousStepCondition(condition);
  moved->setIsLocallyOverridden(true);
  auto children = parent->children();
  children.push_back(moved);
  parent->setChildren(std::move(children));
  udi->setEmbeddedItems(std::move(steps));
  afterStructuralChange(true);
}

// An entry that matches none of these, such as the divider, does nothing.
void UserDefinedInstanceEditor::chooseMenuEntry(const ToolboxItemPtr& step, std::string_view entry, bool isChild,
                                                const std::optional<base::Uuid>& parentId) {
  if (entry == kEditStepsEntry) {
    if (actions_.onEditNestedUserDefined) actions_.onEditNestedUserDefined(step);
  } else if (entry == kDeleteEntry) {
    removeEmbeddedStep(step, isChild, parentId);
  } else if (entry == kExtractEntry) {
    later([this, step] { extractFromParent(step); });
  } else if (entry == kOnTrueEntry || entry == kOnFalseEntry) {
    auto condition = entry == kOnTrueEntry ? PreviousStepCondition::previousSucceeded : PreviousStepCondition::previousFailed;
    later([this, step, condition] { nestUnderPrevious(step, condition); });
  }
}

void UserDefinedInstanceEditor::handleRowDragEnded(const ToolboxItemPtr& step, bool isChild,
                                                   const std::optional<base::Uuid>& parentId) {
  // Read before revertDrag or endDrag, since both end the drag. The result is a local copy, so the
  // move below can still use it after endDrag.
  auto target = dragSession_.insertionTarget();
  // Removal waits for the next main loop turn, after this handler has finished and the drag has
  // been reverted or committed.
  auto removeLater = [this, step, isChild, parentId] {
    later([this, step, isChild, parentId] { removeEmbeddedStep(step, isChild, parentId); });
  };
  if (!target) {
    // Let go over empty space: the step leaves the list, in both modes.
    dragSession_.revertDrag();
    removeLater();
  } else if (target->testId == editInstanceId_) {
    dragSession_.endDrag();
    // A drop within the panel moves the step, so it keeps its id and template link, unlike a drop
    // from elsewhere, which enters as a copy.
    moveEmbeddedStep(step, target->insertionIndex, target->childListParentId);
  } else if (mode_ == EditMode::instance && actions_.onDragCommit) {
    // The step landed in another column: the owner commits it there, and then the one here is
    // removed so that it does not stay in both places.
    actions_.onDragCommit();
    removeLater();
  } else {
    // In template mode, or with no commit handler, a drop on another column is undone and the step
    // stays here.
    dragSession_.revertDrag();
  }
  // Cleared on every outcome; a leftover id would block scrolling during the next drag, even one
  // from elsewhere.
  draggedItemId.reset();
}

}  // namespace quarnel::templates
