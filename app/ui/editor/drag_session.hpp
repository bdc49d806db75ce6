// The editor screen's own drag of steps and toolbox tiles: where the ghost is, which column and
// slot it would drop into (from the frames the columns report), the live preview of that drop,
// auto-scroll near a column's edge, and the commit, cancel or reset at the end. One per editor
// screen, main executor only; every position is in the editor's "dragCanvas" space, in points.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/model/toolbox_item.hpp"
#include "app/templates/instance_editor.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::ui::editor {

class DragDropViewModel;
using templates::DropInsertionTarget;

struct CanvasPoint {
  double x = 0;
  double y = 0;
  bool operator==(const CanvasPoint&) const = default;
};

struct CanvasRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  bool isEmpty() const { return width <= 0 || height <= 0; }
  // Half-open, as the platform tests containment: the right and bottom edges are outside.
  bool contains(CanvasPoint p) const { return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  CanvasRect widened(double by) const { return {x - by, y - by, width + 2 * by, height + 2 * by}; }
  // The overlap, or nothing when the two do not overlap.
  std::optional<CanvasRect> intersection(const CanvasRect& other) const;
  bool operator==(const CanvasRect&) const = default;
};

// The frame a column or row reports, by what it is.
struct DragDropFrameKind {
  enum class Case { rowRoot, rowChild, stack, itemsScrollViewport };
  Case kind = Case::stack;
  std::int64_t index = 0;
  std::optional<base::Uuid> parentRootId;

  static DragDropFrameKind rowRoot(std::int64_t index) { return {Case::rowRoot, index, std::nullopt}; }
  static DragDropFrameKind rowChild(base::Uuid parent, std::int64_t index) { return {Case::rowChild, index, parent}; }
  static DragDropFrameKind stack() { return {Case::stack, 0, std::nullopt}; }
  static DragDropFrameKind itemsScrollViewport() { return {Case::itemsScrollViewport, 0, std::nullopt}; }

  // The same kind with the same row (and, for a nested row, the same parent); the frameless
  // kinds carry neither, so `stack` equals `stack`.
  bool operator==(const DragDropFrameKind&) const = default;
};

class DragSessionManager final : public templates::EditColumnDragSession,
                                 public std::enable_shared_from_this<DragSessionManager> {
 public:
  static constexpr double kUnmeasuredTileWidth = 230;
  static constexpr double kClickDistance = 40;
  static constexpr double kMinimumOverlap = 0.15;
  static constexpr double kMinimumGhostHeight = 40;
  static constexpr double kHysteresis = 20;
  static constexpr double kAutoScrollMargin = 56;
  static constexpr double kAutoScrollMinimumZone = 24;
  static constexpr double kAutoScrollZoneFraction = 0.2;
  static constexpr double kAutoScrollMaximumSpeed = 676;
  static constexpr double kAutoScrollMinimumSpeed = 0.35;
  static constexpr int kHitTestEvery = 3;
  // How far a press must move before it drags: a step of a column after 4 points, so that its
  // clicks and double-clicks stay clicks; a toolbox tile at the press itself.
  static constexpr double kStepDragMinimumDistance = 4;
  static constexpr double kTileDragMinimumDistance = 0;
  static bool dragBegins(CanvasPoint pressedAt, CanvasPoint now, double minimumDistance) {
    return std::hypot(now.x - pressedAt.x, now.y - pressedAt.y) >= minimumDistance;
  }

  static std::shared_ptr<DragSessionManager> create(base::Executor& mainExecutor);

  // Published: announced on each change of the session's observed fields (not the ghost position,
  // which lives in its own store, nor the auto-scroll speed).
  base::Observable<std::uint64_t> changes{0};
  // The pointer during a drag; the ghost's view observes only this.
  base::Observable<CanvasPoint> ghostPosition;

  // --- Session state ----------------------------------------------------------------------------
  bool isDragging() const override { return isDragging_; }
  // How the last drag ended: its drop committed, or the drag cancelled, or its session reset. The
  // ghost and the rows settle on that end's spring.
  enum class End { none, commit, cancel, reset };
  End lastEnd() const { return lastEnd_; }
  const model::ToolboxItemPtr& draggedItem() const { return draggedItem_; }
  const model::ToolboxItemPtr& ghostDisplayItem() const { return ghostDisplayItem_; }
  const model::ToolboxItemPtr& dragGhostRenderRoot() const { return dragGhostRenderRoot_; }
  const std::optional<base::Uuid>& sourceTestId() const { return sourceTestId_; }
  const std::optional<base::Uuid>& sourceEditColumnId() const { return sourceEditColumnId_; }
  std::optional<DropInsertionTarget> insertionTarget() const override { return insertionTarget_; }
  std::optional<base::Uuid> activeTargetStackId() const override { return activeTargetStackId_; }
  double autoScrollSpeed() const { return autoScrollSpeed_; }
  const std::optional<base::Uuid>& autoScrollActiveStackId() const { return autoScrollActiveStackId_; }
  double draggedTileHeight() const override { return draggedTileHeight_; }
  double draggedTileWidth() const { return draggedTileWidth_; }
  double ghostContentHeight() const { return ghostContentHeight_; }
  double grabOffsetX() const { return grabOffsetX_; }
  double grabOffsetY() const { return grabOffsetY_; }
  CanvasPoint dragGhostOrigin() const { return dragGhostOrigin_; }
  const std::optional<std::vector<base::Uuid>>& sourceOrderSnapshot() const { return sourceOrderSnapshot_; }
  const std::optional<std::vector<base::Uuid>>& sourceChildOrderSnapshot() const { return sourceChildOrderSnapshot_; }
  const std::optional<base::Uuid>& dragChildListParentId() const { return dragChildListParentId_; }
  bool hasDragSource() const { return sourceTestId_.has_value() || sourceEditColumnId_.has_value(); }
  // The dragged step's own row, in the column it was taken from, while the ghost is over that
  // column: drawn fully transparent and deaf to the pointer, keeping its place.
  bool hidesRow(const base::Uuid& stackId, const base::Uuid& stepId) const {
    return isDragging_ && draggedItem_ && draggedItem_->id() == stepId && activeTargetStackId_ == stackId &&
           (sourceTestId_ == stackId || sourceEditColumnId_ == stackId);
  }
  // The ghost view's measurement of its content; kept when it exceeds 1 point and moved by more
  // than half a point.
  void setGhostContentHeight(double height);
  // The step the ghost draws: the display item, else the render root, else the dragged step;
  // none without a drag.
  const model::ToolboxItemPtr& ghostStep() const;
  // The cards fanned out behind the ghost's tile, front first: the step's children, but none for
  // a run-test or user-defined step, whose tile alone stands for what it holds.
  static model::ToolboxItems ghostFan(const model::ToolboxItem& root);
  // How each fan card sits against the ghost's tile.
  static constexpr double kFanIndent = 24;
  static constexpr double kFanStep = 10;
  static constexpr double kFanCardHeight = 50;

  // --- Drag start and movement ------------------------------------------------------------------
  void beginDrag(const model::ToolboxItemPtr& item, std::optional<base::Uuid> sourceTestId,
                 const std::shared_ptr<DragDropViewModel>& viewModel, std::optional<base::Uuid> sourceEditColumnId,
                 const model::ToolboxItemPtr& embeddedHost, CanvasPoint origin, double grabOffsetY, double grabOffsetX,
                 double tileHeight, double tileWidth);
  void updateGhostPosition(double x, double y);

  // --- Frames and the insertion target ----------------------------------------------------------
  void registerFrame(const base::Uuid& stackId, const DragDropFrameKind& kind, const CanvasRect& rect);
  void trimRowFrames(const base::Uuid& stackId, std::size_t count);
  // A column whose view is gone (scrolled out of the strip's built range, or removed) takes its
  // frames with it: left behind, they would still catch the pointer where the column last stood,
  // over whatever column is drawn there now.
  void unregisterStack(const base::Uuid& stackId);
  void updateInsertionTarget();
  // The rectangle hit-tested against the rows: the ghost as it is drawn, its left edge at the
  // pointer less the grab offset (not a further half width to the left), as wide as the wider
  // of the tile and the row, at least 40 high.
  CanvasRect ghostHitRect(double rowWidth) const;

  // --- Auto-scroll ------------------------------------------------------------------------------
  void updateAutoScroll();
  CanvasPoint ghostCenterPoint() const;

  // --- Ends -------------------------------------------------------------------------------------
  void finishDrag(const std::shared_ptr<DragDropViewModel>& viewModel);
  void cancelDrag();
  void resetSession();

  // --- The edit column of a user-defined step ---------------------------------------------------
  void registerEditColumn(const base::Uuid& panel, DropSink drop, HoverSink hover) override;
  void unregisterEditColumn(const base::Uuid& panel) override;
  void editColumnCountChanged(const base::Uuid& panel, std::size_t count) override { trimRowFrames(panel, count); }
  void revertDrag() override { cancelDrag(); }
  void endDrag() override { resetSession(); }

  static void restoreEmbeddedOrder(const model::ToolboxItemPtr& host, const std::vector<base::Uuid>& snapshot);
  static void restoreEmbeddedChildOrder(const model::ToolboxItemPtr& host, const base::Uuid& parentId,
                                        const std::vector<base::Uuid>& snapshot);
  static void moveEmbeddedStep(const model::ToolboxItemPtr& host, const model::ToolboxItemPtr& item, std::int64_t index);
  static void moveEmbeddedChildStep(const model::ToolboxItemPtr& host, const base::Uuid& parentId,
                                    const model::ToolboxItemPtr& item, std::int64_t index);

 private:
  explicit DragSessionManager(base::Executor& mainExecutor) : main_(mainExecutor) {}

  void announce() { changes.set(changes.value() + 1); }
  void setInsertionTarget(std::optional<DropInsertionTarget> target);
  void setAutoScroll(std::optional<base::Uuid> stackId, double speed);
  std::vector<base::Uuid> hitTestStackOrder() const;
  std::optional<DropInsertionTarget> insertionTargetInStack(const base::Uuid& stackId);
  std::optional<std::int64_t> insertionIndex(const std::map<std::int64_t, CanvasRect>& rows, const base::Uuid& stackId,
                                             const std::optional<base::Uuid>& parent);
  std::int64_t stabilizedIndex(std::int64_t candidate, double ghostCenterY, const base::Uuid& stackId,
                               const std::optional<base::Uuid>& parent);
  std::optional<base::Uuid> autoScrollStackId(CanvasPoint p) const;
  void updateLivePreview(const std::optional<DropInsertionTarget>& target);
  void commitDrop(const std::optional<DropInsertionTarget>& target, const model::ToolboxItemPtr& item,
                  const std::shared_ptr<DragDropViewModel>& viewModel, const std::optional<base::Uuid>& sourceTest);
  // Puts the dragged step's list (a test's or an embedded host's) back in its order from before the drag.
  void restoreOrderSnapshots(const std::shared_ptr<DragDropViewModel>& viewModel, const model::ToolboxItemPtr& host);
  void clearDragState();
  void clearItems();

  base::Executor& main_;
  bool isDragging_ = false;
  model::ToolboxItemPtr draggedItem_;
  model::ToolboxItemPtr ghostDisplayItem_;
  model::ToolboxItemPtr dragGhostRenderRoot_;
  std::optional<base::Uuid> sourceTestId_;
  std::optional<DropInsertionTarget> insertionTarget_;
  std::optional<base::Uuid> activeTargetStackId_;
  double autoScrollSpeed_ = 0;
  std::optional<base::Uuid> autoScrollActiveStackId_;
  double draggedTileHeight_ = 0;
  double ghostContentHeight_ = 0;
  CanvasPoint dragGhostOrigin_;
  double grabOffsetY_ = 0;
  double grabOffsetX_ = 0;
  double draggedTileWidth_ = kUnmeasuredTileWidth;
  std::map<base::Uuid, CanvasRect> stackFrames_;
  std::map<base::Uuid, CanvasRect> stackItemsScrollViewportFrames_;
  std::map<base::Uuid, std::map<std::int64_t, CanvasRect>> stackRowFramesRoot_;
  std::map<base::Uuid, std::map<base::Uuid, std::map<std::int64_t, CanvasRect>>> stackRowFramesChild_;
  std::weak_ptr<DragDropViewModel> viewModel_;
  std::optional<std::vector<base::Uuid>> sourceOrderSnapshot_;
  std::optional<std::vector<base::Uuid>> sourceChildOrderSnapshot_;
  std::optional<base::Uuid> dragChildListParentId_;
  std::optional<base::Uuid> sourceEditColumnId_;
  std::weak_ptr<model::ToolboxItem> embeddedReorderHost_;
  std::optional<std::vector<base::Uuid>> embeddedOrderSnapshot_;
  std::optional<std::vector<base::Uuid>> embeddedChildOrderSnapshot_;
  std::map<base::Uuid, DropSink> editColumnDropSinks_;
  std::map<base::Uuid, HoverSink> editColumnHoverSinks_;
  std::optional<base::Uuid> lastHitTestStackId_;
  std::int64_t dragPositionUpdateIndex_ = 0;
  End lastEnd_ = End::none;
  std::optional<double> lastCommitGhostY_;
};

}  // namespace quarnel::ui::editor
