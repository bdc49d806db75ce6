/*
 * Runs one step drag at a time, from pick-up to drop. beginDrag records the step, where it came
 * from and the order of its list. Columns then report their frames, and pointer moves are tested
 * against those frames to choose a column and slot. A changed slot first updates a live preview,
 * which reorders the source list or shows a placeholder elsewhere, and then becomes the insertion
 * target. finishDrag commits that target, cancelDrag restores the recorded order, and resetSession
 * ends the session without restoring. Frames are accepted only while a drag runs, so columns have
 * to report them afresh for each session.
 */
#include "app/ui/editor/drag_session.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/model/user_defined_interaction.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/editor/internal/step_order.hpp"

namespace quarnel::ui::editor {

using model::ToolboxItemPtr;
using model::ToolboxItems;
using internal::clampTo;
using internal::idsOf;
using internal::indexById;
using internal::restoredOrder;

namespace {

// Doubles as a type test: the result is null for a null item, for an item without an interaction
// and for another kind of interaction, so callers only need to check the returned pointer.
std::shared_ptr<model::UserDefinedInteraction> userDefined(const ToolboxItemPtr& item) {
  return item ? std::dynamic_pointer_cast<model::UserDefinedInteraction>(item->interaction()) : nullptr;
}

}  // namespace

// Rectangles that merely touch do not intersect. With x ranges 0 to 10 and 10 to 20, left and
// right both come out as 10 and the result is empty, so a returned rectangle has a positive width
// and height.
std::optional<CanvasRect> CanvasRect::intersection(const CanvasRect& other) const {
  double left = std::max(minX(), other.minX()), right = std::min(maxX(), other.maxX());
  double top = std::max(minY(), other.minY()), bottom = std::min(maxY(), other.maxY());
  if (right <= left || bottom <= top) return std::nullopt;
  return CanvasRect{left, top, right - left, bottom - top};
}

// The manager has to be owned by a shared_ptr, because beginDrag calls weak_from_this to guard its
// posted task.
std::shared_ptr<DragSessionManager> DragSessionManager::create(base::Executor& mainExecutor) {
  return std::shared_ptr<DragSessionManager>(new DragSessionManager(mainExecutor));
}

// The copy made for hovering over a foreign column comes first, then the copy taken at pick-up,
// then the live step. The reference points at a member, so it changes with the session and is null
// once clearItems has run.
const ToolboxItemPtr& DragSessionManager::ghostStep() const {
  if (ghostDisplayItem_) return ghostDisplayItem_;
  if (dragGhostRenderRoot_) return dragGhostRenderRoot_;
  return draggedItem_;
}

// A step without an interaction is treated as a tap and so still shows its children. The two
// excluded kinds give an empty fan even when they have children.
model::ToolboxItems DragSessionManager::ghostFan(const model::ToolboxItem& root) {
  const auto kind = root.interaction() ? root.interaction()->kind() : model::InteractionKind::tap;
  if (kind == model::InteractionKind::userDefined || kind == model::InteractionKind::runTest) return {};
  return root.children();
}

void DragSessionManager::setGhostContentHeight(double height) {
  // Ignoring changes of up to half a unit keeps small layout differences from announcing again and
  // again. From 40, a report of 40.4 is dropped and 40.6 is taken.
  if (height <= 1 || std::abs(height - ghostContentHeight_) <= 0.5) return;
  ghostContentHeight_ = height;
  announce();
}

// MARK: start and movement

void DragSessionManager::beginDrag(const ToolboxItemPtr& item, std::optional<base::Uuid> sourceTestId,
                                   const std::shared_ptr<DragDropViewModel>& viewModel,
                                   std::optional<base::Uuid> sourceEditColumnId, const ToolboxItemPtr& embeddedHost,
                                   CanvasPoint origin, double grabOffsetY, double grabOffsetX, double tileHeight,
                                   double tileWidth) {
  // A second begin during a running drag is ignored rather than replacing it, so the first
  // session's snapshots stay intact.
  if (isDragging_ || !item) return;
  if (viewModel && viewModel->isAnyTestActive()) return;
  draggedItem_ = item;
  ghostDisplayItem_ = nullptr;
  ghostContentHeight_ = 0;
  auto embedded = userDefined(item);
  const bool hasContent = !item->children().empty() || (embedded && !embedded->embeddedItems().empty());
  // Copied before the live preview can touch the step, so the ghost has a tree of its own. A step
  // without content needs no copy and ghostStep falls back to the dragged step.
  dragGhostRenderRoot_ = hasContent ? item->copy() : nullptr;
  sourceTestId_ = sourceTestId;
  sourceEditColumnId_ = sourceEditColumnId;
  embeddedReorderHost_ = embeddedHost;
  embeddedOrderSnapshot_.reset();
  if (auto host = userDefined(embeddedHost)) embeddedOrderSnapshot_ = idsOf(host->embeddedItems());
  viewModel_ = viewModel;
  dragGhostOrigin_ = origin;
  ghostPosition.set(origin);
  grabOffsetY_ = grabOffsetY;
  grabOffsetX_ = grabOffsetX;
  // Sizes of 1 or less count as unmeasured. A height of 0 lets the minimum in ghostHitRect win,
  // while the width needs a real fallback because ghostCenterPoint halves it.
  draggedTileHeight_ = tileHeight > 1 ? tileHeight : 0;
  draggedTileWidth_ = tileWidth > 1 ? tileWidth : kUnmeasuredTileWidth;
  setInsertionTarget(std::nullopt);
  dragChildListParentId_.reset();
  sourceOrderSnapshot_.reset();
  sourceChildOrderSnapshot_.reset();
  lastHitTestStackId_ = sourceTestId;
  dragPositionUpdateIndex_ = 0;
  // With no committed height yet, the first change of slot in this session is not held back by the
  // hysteresis in stabilizedIndex.
  lastCommitGhostY_.reset();
  // Frames from the previous session may describe columns that have since moved, scrolled or
  // closed, so hit testing starts from nothing until they are reported again.
  stackFrames_.clear();
  stackItemsScrollViewportFrames_.clear();
  stackRowFramesRoot_.clear();
  stackRowFramesChild_.clear();

  // Finds the step's starting slot in its test and makes it the first target, so a hit test that
  // yields the same slot changes nothing. A third root step starts at index 2 with no parent.
  // Otherwise the direct children of each root are searched, and the parent's id then confines
  // moves within this column to that child list. Only the list that holds the step is recorded.
  if (sourceTestId && viewModel) {
    for (const auto& test : viewModel->tests) {
      if (test->id() != *sourceTestId) continue;
      const auto& roots = test->toolboxItems();
      if (auto root = indexById(roots, item->id())) {
        sourceOrderSnapshot_ = idsOf(roots);
        setInsertionTarget(DropInsertionTarget{*sourceTestId, static_cast<std::int64_t>(*root), std::nullopt});
      } else {
        for (const auto& parent : roots) {
          auto child = indexById(parent->children(), item->id());
          if (!child) continue;
          dragChildListParentId_ = parent->id();
          sourceChildOrderSnapshot_ = idsOf(parent->children());
          setInsertionTarget(DropInsertionTarget{*sourceTestId, static_cast<std::int64_t>(*child), parent->id()});
          break;
        }
      }
      break;
    }
  }
  embeddedChildOrderSnapshot_.reset();
  // An edit column gets the same search one level down, but no starting target. The order of the
  // top-level embedded steps was already recorded above, so only the child list is added here.
  if (sourceEditColumnId) {
    if (auto host = userDefined(embeddedHost)) {
      for (const auto& step : host->embeddedItems()) {
        if (!indexById(step->children(), item->id())) continue;
        dragChildListParentId_ = step->id();
        embeddedChildOrderSnapshot_ = idsOf(step->children());
        break;
      }
    }
  }
  // Has to be set before the announcement, because registerFrame drops frames that arrive while no
  // drag is running.
  isDragging_ = true;
  announce();
  // Once the columns have reported their frames for this session.
  std::weak_ptr<DragSessionManager> weak = weak_from_this();
  // Capturing a weak pointer means a queued task does not keep the manager alive.
  main_.post([weak] {
    auto self = weak.lock();
    // A session that already ended (a quick click) has nothing to recompute.
    if (!self || !self->isDragging_) return;
    self->updateInsertionTarget();
    self->updateAutoScroll();
  });
}

void DragSessionManager::updateGhostPosition(double x, double y) {
  if (!isDragging_) return;
  ghostPosition.set(CanvasPoint{x, y});
  ++dragPositionUpdateIndex_;
  // The counter starts at 0 and is raised first, so the very first move is tested at once. With a
  // kHitTestEvery of 3, moves 1, 4 and 7 would be tested. The ghost itself follows each move, and
  // finishDrag tests once more for the moves skipped at the end.
  if (dragPositionUpdateIndex_ % kHitTestEvery != 1) return;
  updateInsertionTarget();
  updateAutoScroll();
}

// MARK: frames and the insertion target

void DragSessionManager::registerFrame(const base::Uuid& stackId, const DragDropFrameKind& kind, const CanvasRect& rect) {
  // A repeated report overwrites the earlier rectangle for the same column, row and parent. A
  // child row without a parent id is ignored, since it could not be found again.
  if (!isDragging_) return;
  switch (kind.kind) {
    case DragDropFrameKind::Case::rowRoot: stackRowFramesRoot_[stackId][kind.index] = rect; break;
    case DragDropFrameKind::Case::rowChild:
      if (kind.parentRootId) stackRowFramesChild_[stackId][*kind.parentRootId][kind.index] = rect;
      break;
    case DragDropFrameKind::Case::stack: stackFrames_[stackId] = rect; break;
    case DragDropFrameKind::Case::itemsScrollViewport: stackItemsScrollViewportFrames_[stackId] = rect; break;
  }
}

void DragSessionManager::trimRowFrames(const base::Uuid& stackId, std::size_t count) {
  if (!isDragging_) return;
  auto rows = stackRowFramesRoot_.find(stackId);
  if (rows == stackRowFramesRoot_.end()) return;
  // Row frames are sorted by index, so this cuts off the tail: a count of 3 keeps rows 0, 1 and 2.
  // A leftover frame would otherwise pass for the last row in insertionIndex and push the append
  // slot too far down.
  rows->second.erase(rows->second.lower_bound(static_cast<std::int64_t>(count)), rows->second.end());
}

// Works outside a drag too. An insertion target that names this column stays as it is until the
// next hit test.
void DragSessionManager::unregisterStack(const base::Uuid& stackId) {
  stackFrames_.erase(stackId);
  stackItemsScrollViewportFrames_.erase(stackId);
  stackRowFramesRoot_.erase(stackId);
  stackRowFramesChild_.erase(stackId);
}

void DragSessionManager::setInsertionTarget(std::optional<DropInsertionTarget> target) {
  insertionTarget_ = target;
  std::optional<base::Uuid> stack = target ? std::optional(target->testId) : std::nullopt;
  // Observers hear only about a change of column. A new index within the same column is stored
  // silently, and updateLivePreview is what makes it visible.
  if (activeTargetStackId_ != stack) {
    activeTargetStackId_ = stack;
    announce();
  }
}

// The column hit last time is tried first, so where columns overlap the pointer stays with the one
// it was in. The registration check matters because updateInsertionTarget looks up each returned
// id with at(), which throws on an unknown id.
std::vector<base::Uuid> DragSessionManager::hitTestStackOrder() const {
  // Ascending by the canonical upper-case text: the map's byte order is that order already,
  // since hexadecimal digits sort as their values and the hyphens sit at fixed places.
  std::vector<base::Uuid> order;
  order.reserve(stackFrames_.size());
  for (const auto& [id, frame] : stackFrames_) order.push_back(id);
  if (lastHitTestStackId_ && stackFrames_.count(*lastHitTestStackId_)) {
    std::erase(order, *lastHitTestStackId_);
    order.insert(order.begin(), *lastHitTestStackId_);
  }
  return order;
}

void DragSessionManager::updateInsertionTarget() {
  const CanvasPoint pointer = ghostPosition.value();
  std::optional<base::Uuid> hit;
  std::optional<DropInsertionTarget> target;
  for (const auto& id : hitTestStackOrder()) {
    // The first column that contains the pointer decides, even if it yields no slot; columns
    // behind it are not asked.
    if (!stackFrames_.at(id).contains(pointer)) continue;
    hit = id;
    target = insertionTargetInStack(id);
    break;
  }
  lastHitTestStackId_ = hit;
  auto same = [](const std::optional<DropInsertionTarget>& a, const std::optional<DropInsertionTarget>& b) {
    if (!a || !b) return !a && !b;
    return a->testId == b->testId && a->insertionIndex == b->insertionIndex && a->childListParentId == b->childListParentId;
  };
  // Stopping on an equal target avoids rewriting the lists and rebuilding the placeholder for each
  // tested move.
  if (same(target, insertionTarget_)) return;
  // The preview goes first, so by the time setInsertionTarget announces a new column, the list
  // changes for it have already been requested.
  updateLivePreview(target);
  setInsertionTarget(target);
}

// Height is the largest of the measured content, the tile and a minimum, and width is at least
// that of the row. With the pointer at x 300, a grab offset of 20 and a width of 200, the left
// edge is 300 - 20 - 100 = 180.
CanvasRect DragSessionManager::ghostHitRect(double rowWidth) const {
  const CanvasPoint pointer = ghostPosition.value();
  const double height = std::max({ghostContentHeight_, draggedTileHeight_, kMinimumGhostHeight});
  const double width = std::max(draggedTileWidth_, rowWidth);
  // Half a width left of the drawn ghost: the rows' overlap ratios, and so which slot wins
  // against the 0.15 floor, are measured against this rectangle.
  return CanvasRect{pointer.x - grabOffsetX_ - width * 0.5, pointer.y - grabOffsetY_, width, height};
}

std::optional<DropInsertionTarget> DragSessionManager::insertionTargetInStack(const base::Uuid& stackId) {
  auto frame = stackFrames_.find(stackId);
  if (frame == stackFrames_.end() || !frame->second.contains(ghostPosition.value())) return std::nullopt;
  static const std::map<std::int64_t, CanvasRect> kNoRows;
  const std::map<std::int64_t, CanvasRect>* rows = &kNoRows;
  std::optional<base::Uuid> parent;
  // A child step is matched against its siblings' rows only in the column it came from. In another
  // column it is matched against the root rows, and the target carries no parent.
  const bool ownStack = (sourceTestId_ && *sourceTestId_ == stackId) || (sourceEditColumnId_ && *sourceEditColumnId_ == stackId);
  if (dragChildListParentId_ && ownStack) {
    parent = dragChildListParentId_;
    if (auto byStack = stackRowFramesChild_.find(stackId); byStack != stackRowFramesChild_.end())
      if (auto byParent = byStack->second.find(*parent); byParent != byStack->second.end()) rows = &byParent->second;
  } else if (auto byStack = stackRowFramesRoot_.find(stackId); byStack != stackRowFramesRoot_.end()) {
    rows = &byStack->second;
  }
  auto index = insertionIndex(*rows, stackId, parent);
  // No clear slot, for instance in the gap between two rows, keeps the current target if it is in
  // this column, so the preview does not flicker there.
  if (!index) {
    if (insertionTarget_ && insertionTarget_->testId == stackId) return insertionTarget_;
    return std::nullopt;
  }
  return DropInsertionTarget{stackId, *index, parent};
}

std::optional<std::int64_t> DragSessionManager::insertionIndex(const std::map<std::int64_t, CanvasRect>& rows,
                                                               const base::Uuid& stackId,
                                                               const std::optional<base::Uuid>& parent) {
  // A column without reported rows takes the step at the top.
  if (rows.empty()) return 0;
  const auto& first = rows.begin()->second;
  const auto& last = *rows.rbegin();
  const CanvasRect ghost = ghostHitRect(first.width);
  const double ghostArea = ghost.width * ghost.height;
  const double centreY = ghost.y + ghost.height * 0.5;
  double best = kMinimumOverlap;
  std::optional<std::int64_t> bestRow;
  for (const auto& [index, row] : rows) {
    auto overlap = row.intersection(ghost);
    if (!overlap || overlap->isEmpty()) continue;
    // Dividing by the smaller area lets a short row under a tall ghost still reach a full score. A
    // 200 by 60 ghost covering 20 units of a 200 by 40 row scores 4000 / 8000 = 0.5, where the
    // ghost's own area would give only a third.
    const double denominator = std::min(ghostArea, row.width * row.height);
    if (denominator <= 0) continue;
    const double ratio = overlap->width * overlap->height / denominator;
    // The strict comparison gives a tie to the lower index, and a ratio exactly at the minimum
    // does not count.
    if (ratio > best) {
      best = ratio;
      bestRow = index;
    }
  }
  // Without a good enough overlap, only a ghost wholly above the first row or wholly below the
  // last gets a slot. The append slot comes from the last row's key, not the number of rows, so a
  // last row at index 4 gives 5. Anything between is left undecided for the caller.
  std::int64_t candidate;
  if (bestRow) {
    candidate = *bestRow;
  } else if (first.minY() >= ghost.maxY()) {
    candidate = 0;
  } else if (ghost.minY() >= last.second.maxY()) {
    candidate = last.first + 1;
  } else {
    return std::nullopt;
  }
  return stabilizedIndex(candidate, centreY, stackId, parent);
}

// Keeps the slot from flipping back and forth at a row border. A step to a neighbouring slot
// counts only once the ghost's centre has moved kHysteresis from where the last change was
// accepted. With a kHysteresis of 10 and a mark at 200, going from 2 to 3 needs a centre of 210 or
// more; if that happens at 210, returning to 2 needs 200 or less. Jumps of two or more slots, and
// targets in another list, pass at once.
std::int64_t DragSessionManager::stabilizedIndex(std::int64_t candidate, double centreY, const base::Uuid& stackId,
                                                 const std::optional<base::Uuid>& parent) {
  if (insertionTarget_ && insertionTarget_->testId == stackId && insertionTarget_->childListParentId == parent) {
    const std::int64_t current = insertionTarget_->insertionIndex;
    // Returns without moving the mark, so slow drift inside one slot still adds up towards the
    // threshold.
    if (candidate == current) return candidate;
    if (std::abs(candidate - current) == 1 && lastCommitGhostY_) {
      const double mark = *lastCommitGhostY_;
      if (current < candidate && centreY < mark + kHysteresis) return current;
      if (candidate < current && centreY > mark - kHysteresis) return current;
    }
  }
  lastCommitGhostY_ = centreY;
  return candidate;
}

// MARK: auto-scroll

CanvasPoint DragSessionManager::ghostCenterPoint() const {
  // Centre of the ghost as drawn, without the half-width shift that ghostHitRect applies, so the
  // two must not be swapped.
  const CanvasPoint pointer = ghostPosition.value();
  const double height = std::max({ghostContentHeight_, draggedTileHeight_, 44.0});
  const double halfWidth = draggedTileWidth_ > 1 ? draggedTileWidth_ / 2 : kUnmeasuredTileWidth / 2;
  return {pointer.x - grabOffsetX_ + halfWidth, pointer.y - grabOffsetY_ + height / 2};
}

// The current target's column is preferred while the point is within its margin, so a neighbour
// whose widened frame overlaps it cannot take over the scrolling. For both the target and the
// others, the scroll viewport is tried before the whole column.
std::optional<base::Uuid> DragSessionManager::autoScrollStackId(CanvasPoint p) const {
  auto within = [&](const std::map<base::Uuid, CanvasRect>& frames, const base::Uuid& id) {
    auto frame = frames.find(id);
    return frame != frames.end() && frame->second.widened(kAutoScrollMargin).contains(p);
  };
  if (insertionTarget_) {
    if (within(stackItemsScrollViewportFrames_, insertionTarget_->testId)) return insertionTarget_->testId;
    if (within(stackFrames_, insertionTarget_->testId)) return insertionTarget_->testId;
  }
  // Among the other columns the lowest id wins: the registry is ordered by id.
  for (const auto& [id, frame] : stackItemsScrollViewportFrames_)
    if (frame.widened(kAutoScrollMargin).contains(p)) return id;
  for (const auto& [id, frame] : stackFrames_)
    if (frame.widened(kAutoScrollMargin).contains(p)) return id;
  return std::nullopt;
}

void DragSessionManager::setAutoScroll(std::optional<base::Uuid> stackId, double speed) {
  // No column forces the speed to 0. Speed changes within one column are stored without an
  // announcement, so whatever drives the scrolling has to read the value itself.
  autoScrollSpeed_ = stackId ? speed : 0;
  if (autoScrollActiveStackId_ != stackId) {
    autoScrollActiveStackId_ = stackId;
    announce();
  }
}

void DragSessionManager::updateAutoScroll() {
  if (!isDragging_) return setAutoScroll(std::nullopt, 0);
  const CanvasPoint p = ghostCenterPoint();
  auto stack = autoScrollStackId(p);
  if (!stack || !stackFrames_.count(*stack)) return setAutoScroll(std::nullopt, 0);
  auto viewport = stackItemsScrollViewportFrames_.find(*stack);
  if (viewport == stackItemsScrollViewportFrames_.end()) return setAutoScroll(std::nullopt, 0);
  const CanvasRect& v = viewport->second;
  // Needed although a column was found, because autoScrollStackId may have matched the whole
  // column while the point is far from its scrolling part.
  if (!v.widened(kAutoScrollMargin).contains(p)) return setAutoScroll(std::nullopt, 0);
  const double zone = std::max(kAutoScrollZoneFraction * v.height, kAutoScrollMinimumZone);
  // A centre in the margin just outside the viewport counts as lying on the edge and so gets full
  // speed.
  const double y = std::clamp(p.y, v.minY(), v.maxY());
  double speed = 0;
  // Speed is negative near the top and grows with the square of the closeness to the edge, giving
  // a gentle start. With a zone of 80 and a distance of 20, t is 0.75 and the speed 0.5625 of the
  // maximum.
  if (double d = y - v.minY(); d >= 0 && d < zone) {
    const double t = (zone - d) / zone;
    speed = -kAutoScrollMaximumSpeed * t * t;
  }
  // Added rather than assigned, because both zones overlap in a short viewport. With a height of
  // 60 and a zone of 40, the middle gets t = 0.25 from each side and the two cancel out.
  if (double d = v.maxY() - y; d >= 0 && d < zone) {
    const double t = (zone - d) / zone;
    speed += kAutoScrollMaximumSpeed * t * t;
  }
  if (std::abs(speed) < kAutoScrollMinimumSpeed) return setAutoScroll(std::nullopt, 0);
  setAutoScroll(stack, speed);
}

// MARK: live preview

void DragSessionManager::updateLivePreview(const std::optional<DropInsertionTarget>& target) {
  auto viewModel = viewModel_.lock();
  // Earlier previews are withdrawn before a new one is shown, so two columns do not show a slot
  // for the same step.
  if (viewModel) viewModel->removeDragPlaceholders();
  // An empty index with a null step tells a column to clear its hover mark. A sink must not
  // unregister its own column during this call, as the loop still stands on that entry.
  for (const auto& [id, hover] : editColumnHoverSinks_)
    if (hover) hover(std::nullopt, nullptr);
  auto clearGhostCopy = [this] {
    if (!ghostDisplayItem_) return;
    ghostDisplayItem_ = nullptr;
    announce();
  };
  if (!target || !draggedItem_) return clearGhostCopy();
  const std::optional<base::Uuid> source = sourceTestId_ ? sourceTestId_ : sourceEditColumnId_;
  auto host = embeddedReorderHost_.lock();
  // Over its own column the real step is moved within the real list, so no placeholder is needed
  // and the ghost returns to its normal look.
  if (source && *source == target->testId) {
    clearGhostCopy();
    if (sourceTestId_ && viewModel) {
      if (target->childListParentId) {
        viewModel->moveChildStepLive(draggedItem_, target->testId, *target->childListParentId, target->insertionIndex);
      } else {
        viewModel->moveRootStepLive(draggedItem_, target->testId, target->insertionIndex);
      }
    } else if (sourceEditColumnId_ && *sourceEditColumnId_ == target->testId && host) {
      if (target->childListParentId) {
        moveEmbeddedChildStep(host, *target->childListParentId, draggedItem_, target->insertionIndex);
      } else {
        moveEmbeddedStep(host, draggedItem_, target->insertionIndex);
      }
    }
    return;
  }
  // Over a foreign column the source list goes back to its recorded order, undoing moves previewed
  // earlier in this drag.
  restoreOrderSnapshots(viewModel, host);
  // A step without a source column keeps its ordinary ghost. Otherwise one copy marked as part of
  // a test is made and reused until the pointer returns home or leaves the columns.
  if (!source) {
    clearGhostCopy();
  } else if (!ghostDisplayItem_) {
    ghostDisplayItem_ = draggedItem_->copy();
    ghostDisplayItem_->setPartOfTest(true);
    announce();
  }
  // A test column gets its placeholder from the view model, and the return keeps the hover sink
  // for targets that are not tests.
  if (viewModel) {
    for (const auto& test : viewModel->tests) {
      if (test->id() != target->testId) continue;
      viewModel->showDragPlaceholder(target->testId, target->insertionIndex, draggedItem_);
      return;
    }
  }
  if (auto hover = editColumnHoverSinks_.find(target->testId); hover != editColumnHoverSinks_.end() && hover->second)
    hover->second(target->insertionIndex, draggedItem_);
}

void DragSessionManager::restoreEmbeddedOrder(const ToolboxItemPtr& host, const std::vector<base::Uuid>& snapshot) {
  auto instance = userDefined(host);
  if (!instance) return;
  auto restored = restoredOrder(instance->embeddedItems(), snapshot);
  // Comparing ids first avoids writing back a list that is already in order.
  if (idsOf(restored) == idsOf(instance->embeddedItems())) return;
  instance->setEmbeddedItems(std::move(restored));
}

void DragSessionManager::restoreEmbeddedChildOrder(const ToolboxItemPtr& host, const base::Uuid& parentId,
                                                   const std::vector<base::Uuid>& snapshot) {
  auto instance = userDefined(host);
  if (!instance) return;
  auto parent = indexById(instance->embeddedItems(), parentId);
  // If the parent step has since left the host, there is nothing to restore and the call does
  // nothing.
  if (!parent) return;
  const auto& step = instance->embeddedItems()[*parent];
  auto restored = restoredOrder(step->children(), snapshot);
  if (idsOf(restored) == idsOf(step->children())) return;
  step->setChildren(std::move(restored));
}

void DragSessionManager::moveEmbeddedStep(const ToolboxItemPtr& host, const ToolboxItemPtr& item, std::int64_t index) {
  auto instance = userDefined(host);
  if (!instance || !item) return;
  auto steps = instance->embeddedItems();
  auto from = indexById(steps, item->id());
  if (!from) return;
  auto moved = steps[*from];
  steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(*from));
  // The index counts positions after the step has been taken out. Moving A to 2 in A, B, C, D
  // leaves B, C, D and then gives B, C, A, D. The append slot 4 exceeds the three remaining steps
  // and is clamped to the end.
  steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(clampTo(index, steps.size())), moved);
  instance->setEmbeddedItems(std::move(steps));
  instance->setIsModified(true);
}

void DragSessionManager::moveEmbeddedChildStep(const ToolboxItemPtr& host, const base::Uuid& parentId,
                                               const ToolboxItemPtr& item, std::int64_t index) {
  auto instance = userDefined(host);
  if (!instance || !item) return;
  auto parent = indexById(instance->embeddedItems(), parentId);
  if (!parent) return;
  const auto& step = instance->embeddedItems()[*parent];
  auto children = step->children();
  auto from = indexById(children, item->id());
  if (!from) return;
  // The limit is one less than the full list, which is its size once the step is removed. Staying
  // in place then returns early, without marking the host as modified.
  const std::size_t to = clampTo(index, children.empty() ? 0 : children.size() - 1);
  if (to == *from) return;
  auto moved = children[*from];
  children.erase(children.begin() + static_cast<std::ptrdiff_t>(*from));
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(to), moved);
  step->setChildren(std::move(children));
  instance->setIsModified(true);
}

// MARK: ends

void DragSessionManager::finishDrag(const std::shared_ptr<DragDropViewModel>& viewModel) {
  if (!isDragging_ || !draggedItem_) return;
  if (viewModel && viewModel->isAnyTestActive()) return cancelDrag();
  // Repeats the hit test at the release point, because updateGhostPosition skips some moves.
  updateInsertionTarget();
  // Copied, because commitDrop clears insertionTarget_ while it still holds a reference to the
  // target it was given.
  const auto target = insertionTarget_;
  const CanvasPoint end = ghostPosition.value();
  const double travelled = std::hypot(end.x - dragGhostOrigin_.x, end.y - dragGhostOrigin_.y);
  // A release without a target removes the step from its test, so it must be deliberate. It is
  // cancelled if no column has reported a frame or if the pointer barely moved. Ending 30 across
  // and 40 down from the start counts as 50 travelled.
  if (!target && (stackFrames_.empty() || travelled < kClickDistance)) return cancelDrag();
  commitDrop(target, draggedItem_, viewModel, sourceTestId_);
  grabOffsetY_ = grabOffsetX_ = 0;
  sourceOrderSnapshot_.reset();
  sourceChildOrderSnapshot_.reset();
  dragChildListParentId_.reset();
  viewModel_.reset();
  lastHitTestStackId_.reset();
  dragPositionUpdateIndex_ = 0;
}

// finishDrag passes members by reference as the step and source test, and clearItems empties both.
// They must therefore be used before the clean-up at the end.
void DragSessionManager::commitDrop(const std::optional<DropInsertionTarget>& target, const ToolboxItemPtr& item,
                                    const std::shared_ptr<DragDropViewModel>& viewModel,
                                    const std::optional<base::Uuid>& sourceTest) {
  if (target) {
    auto sink = editColumnDropSinks_.find(target->testId);
    // A column with its own drop sink handles the drop itself, and the view model is used only
    // where there is none.
    if (sink != editColumnDropSinks_.end() && sink->second) {
      sink->second(item, target->insertionIndex);
    } else if (viewModel) {
      viewModel->dropStep(item, sourceTest, target->testId, target->insertionIndex, target->childListParentId);
    }
  } else if (sourceTest && viewModel) {
    // Released outside every column, well away from where it started: out of its test.
    viewModel->removeDraggedStep(item, *sourceTest);
  }
  // Recorded before the clean-up announces, so an observer reacting to the end of the drag can
  // already tell how it ended.
  lastEnd_ = End::commit;
  clearDragState();
  clearItems();
  draggedTileHeight_ = 0;
  draggedTileWidth_ = kUnmeasuredTileWidth;
}

void DragSessionManager::clearItems() {
  draggedItem_ = nullptr;
  ghostDisplayItem_ = nullptr;
  dragGhostRenderRoot_ = nullptr;
  ghostContentHeight_ = 0;
  sourceTestId_.reset();
  sourceEditColumnId_.reset();
  embeddedReorderHost_.reset();
  embeddedOrderSnapshot_.reset();
  embeddedChildOrderSnapshot_.reset();
  // Announced last, when the fields are consistently empty.
  announce();
}

void DragSessionManager::clearDragState() {
  // Cleared first, since the two calls below may announce and their observers should already see
  // the drag as over.
  isDragging_ = false;
  setInsertionTarget(std::nullopt);
  setAutoScroll(std::nullopt, 0);
  announce();
}

void DragSessionManager::restoreOrderSnapshots(const std::shared_ptr<DragDropViewModel>& viewModel,
                                               const model::ToolboxItemPtr& host) {
  if (host) {
    // A drag inside a child list has both embedded snapshots, but only the child list was
    // reordered, so that one takes precedence.
    if (dragChildListParentId_ && embeddedChildOrderSnapshot_) {
      restoreEmbeddedChildOrder(host, *dragChildListParentId_, *embeddedChildOrderSnapshot_);
    } else if (embeddedOrderSnapshot_) {
      restoreEmbeddedOrder(host, *embeddedOrderSnapshot_);
    }
  }
  if (sourceTestId_ && viewModel) {
    if (sourceChildOrderSnapshot_ && dragChildListParentId_) {
      viewModel->restoreChildOrder(*sourceTestId_, *dragChildListParentId_, *sourceChildOrderSnapshot_);
    } else if (sourceOrderSnapshot_) {
      viewModel->restoreRootOrder(*sourceTestId_, *sourceOrderSnapshot_);
    }
  }
}

void DragSessionManager::cancelDrag() {
  lastEnd_ = End::cancel;
  auto viewModel = viewModel_.lock();
  if (viewModel) viewModel->removeDragPlaceholders();
  // Has to run before clearItems and the resets below, which drop the host, the source ids and the
  // snapshots it reads. A host or view model that no longer exists is skipped.
  restoreOrderSnapshots(viewModel, embeddedReorderHost_.lock());
  clearDragState();
  clearItems();
  ghostPosition.set(CanvasPoint{});
  dragGhostOrigin_ = CanvasPoint{};
  grabOffsetY_ = grabOffsetX_ = 0;
  draggedTileHeight_ = 0;
  draggedTileWidth_ = kUnmeasuredTileWidth;
  sourceOrderSnapshot_.reset();
  sourceChildOrderSnapshot_.reset();
  dragChildListParentId_.reset();
  viewModel_.reset();
  lastHitTestStackId_.reset();
  dragPositionUpdateIndex_ = 0;
}

// Unlike cancelDrag, this leaves the lists in whatever order the live preview last gave them and
// only removes the placeholders.
void DragSessionManager::resetSession() {
  lastEnd_ = End::reset;
  if (auto viewModel = viewModel_.lock()) viewModel->removeDragPlaceholders();
  clearDragState();
  clearItems();
  draggedTileHeight_ = 0;
  draggedTileWidth_ = kUnmeasuredTileWidth;
  grabOffsetY_ = grabOffsetX_ = 0;
  sourceOrderSnapshot_.reset();
  sourceChildOrderSnapshot_.reset();
  dragChildListParentId_.reset();
  viewModel_.reset();
  lastHitTestStackId_.reset();
  dragPositionUpdateIndex_ = 0;
}

// Registering a panel again replaces both sinks. They outlive single drags, unlike the frames, and
// an empty sink is allowed because callers test it before use.
void DragSessionManager::registerEditColumn(const base::Uuid& panel, DropSink drop, HoverSink hover) {
  editColumnDropSinks_[panel] = std::move(drop);
  editColumnHoverSinks_[panel] = std::move(hover);
}

// Removes only the sinks; the column's frames are dropped separately through unregisterStack.
void DragSessionManager::unregisterEditColumn(const base::Uuid& panel) {
  editColumnDropSinks_.erase(panel);
  editColumnHoverSinks_.erase(panel);
}

}  // namespace quarnel::ui::editor
