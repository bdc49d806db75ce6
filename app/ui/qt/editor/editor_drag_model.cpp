/*
 * Connects the editor's drag session to the Qt view in both directions. Pointer calls from the
 * view turn ids or a tile index into an item, start the session with it, move its ghost and finish
 * it, while the getters read the session afresh at each call, so the signals tell the view when to
 * read again. The view also registers the frames of its stacks and rows with the session. A drag
 * has to be begun first: moves, ghost heights and ends that arrive with no drag running are
 * ignored.
 */
#include "app/ui/qt/editor/editor_drag_model.hpp"

#include <QVariantMap>
#include <algorithm>

#include "app/templates/instance_editor.hpp"
#include "app/ui/editor/drag_session.hpp"
#include "app/ui/editor/edit_columns.hpp"
#include "app/ui/editor/editor_screen.hpp"
#include "app/ui/qt/editor/editor_columns_model.hpp"
#include "app/ui/qt/editor/platform_drag.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

using editor::DragDropFrameKind;

EditorDragModel::EditorDragModel(editor::EditorScreen& screen, editor::EditColumns& editColumns, QObject* parent)
    : QObject(parent), screen_(screen), editColumns_(editColumns) {
  subscriptions_.push_back(screen_.dragSession()->changes.subscribe([this](const auto&) {
    // The drag's contents first: what a begun drag shows is in place when the ghost appears.
    emit dragChanged();
    // The session announces more than starts and ends, so the last seen state is compared and
    // draggingChanged goes out once per flip. wasDragging_ is updated before the emit, so a slot
    // that sets off another change is compared with the new state.
    if (const bool dragging = screen_.dragSession()->isDragging(); dragging != wasDragging_) {
      wasDragging_ = dragging;
      emit draggingChanged();
    }
  }));
  // The position has its own signal, so a ghost that merely moves does not make the view read the
  // drag's contents again.
  subscriptions_.push_back(screen_.dragSession()->ghostPosition.subscribe([this](const auto&) { emit ghostMoved(); }));
}

bool EditorDragModel::isDragging() const { return screen_.dragSession()->isDragging(); }
QString EditorDragModel::lastEnd() const {
  switch (screen_.dragSession()->lastEnd()) {
    case editor::DragSessionManager::End::commit: return QStringLiteral("commit");
    case editor::DragSessionManager::End::cancel: return QStringLiteral("cancel");
    case editor::DragSessionManager::End::reset: return QStringLiteral("reset");
    case editor::DragSessionManager::End::none: break;
  }
  return {};
}
double EditorDragModel::ghostX() const { return screen_.dragSession()->ghostPosition.value().x; }
double EditorDragModel::ghostY() const { return screen_.dragSession()->ghostPosition.value().y; }

double EditorDragModel::ghostWidth() const {
  auto width = screen_.dragSession()->draggedTileWidth();
  // A width of 1 or less counts as not measured: 0 gives the fallback width, 240 stays 240.
  return width > 1 ? width : editor::DragSessionManager::kUnmeasuredTileWidth;
}

double EditorDragModel::grabOffsetX() const { return screen_.dragSession()->grabOffsetX(); }
double EditorDragModel::grabOffsetY() const { return screen_.dragSession()->grabOffsetY(); }

double EditorDragModel::ghostHeight() const {
  const auto& session = *screen_.dragSession();
  // With neither a render root nor a display item, a measured tile keeps the height it was picked
  // up with, even if its content reports more. Otherwise the larger height wins: a tile of 40 with
  // content of 64 gives 64.
  if (!session.dragGhostRenderRoot() && !session.ghostDisplayItem() && session.draggedTileHeight() > 1)
    return session.draggedTileHeight();
  return std::max(session.draggedTileHeight(), session.ghostContentHeight());
}

// The same least gap as in an edit column's list.
double EditorDragModel::placeholderHeight() const {
  return std::max(templates::UserDefinedInstanceEditor::kMinimumGapHeight, screen_.dragSession()->draggedTileHeight());
}

QString EditorDragModel::ghostTitle() const {
  const auto& item = screen_.dragSession()->ghostStep();
  // Built by the same function as the list's rows, so the ghost reads like the step's own row. The
  // parent and index are fillers, as just the title is taken.
  return item ? StepRowsModel::rowOf(*item, false, {}, 0).title : QString();
}
QString EditorDragModel::ghostColor() const {
  const auto& item = screen_.dragSession()->ghostStep();
  return item ? StepRowsModel::rowOf(*item, false, {}, 0).color : QString();
}
QString EditorDragModel::ghostDescription() const {
  const auto& item = screen_.dragSession()->ghostStep();
  return item ? StepRowsModel::rowOf(*item, false, {}, 0).description : QString();
}
QVariantMap EditorDragModel::ghostCard() const {
  const auto& item = screen_.dragSession()->ghostStep();
  if (!item) return {};
  const auto row = StepRowsModel::rowOf(*item, false, {}, 0);
  return QVariantMap{{"status", row.status},
                     {"isUserDefined", row.isUserDefined},
                     {"modifiedBadge", row.modifiedBadge},
                     {"memoryBadge", row.memoryBadge},
                     {"descriptionVerbatim", row.descriptionVerbatim}};
}
QVariantList EditorDragModel::ghostFan() const {
  QVariantList cards;
  const auto& item = screen_.dragSession()->ghostStep();
  if (!item) return cards;
  // Each child is built as a child row, so its card takes the color that such a row would have.
  for (const auto& child : editor::DragSessionManager::ghostFan(*item))
    cards.push_back(QVariantMap{{"color", StepRowsModel::rowOf(*child, true, {}, 0).color}});
  return cards;
}
void EditorDragModel::setGhostContentHeight(double height) {
  auto& session = *screen_.dragSession();
  if (!session.isDragging()) return;
  session.setGhostContentHeight(height);  // a change is announced, and rings dragChanged
}
QString EditorDragModel::activeTargetStackId() const {
  auto id = screen_.dragSession()->activeTargetStackId();
  return id ? qs(*id) : QString();
}
bool EditorDragModel::showsRemovalBadge() const {
  const auto& session = *screen_.dragSession();
  // Three conditions together: a drag is running, it has a source, and no stack is the current
  // target.
  return session.isDragging() && session.hasDragSource() && !session.activeTargetStackId();
}
QString EditorDragModel::autoScrollStackId() const {
  const auto& id = screen_.dragSession()->autoScrollActiveStackId();
  return id ? qs(*id) : QString();
}
double EditorDragModel::autoScrollSpeed() const { return screen_.dragSession()->autoScrollSpeed(); }
void EditorDragModel::beginTileDrag(int tileIndex, double x, double y, double grabX, double grabY, double width,
                                      double height) {
  const auto& tiles = screen_.viewModel()->toolboxItems();
  // Checked while still signed: cast first, -1 would become a huge index. With five tiles, 0 to 4
  // pass.
  if (tileIndex < 0 || tileIndex >= static_cast<int>(tiles.size())) return;
  auto dragged = editor::EditorScreen::makeDraggedTile(*tiles[static_cast<std::size_t>(tileIndex)]);
  // The first nullopt stands where beginStepDrag passes its source test, as a toolbox tile comes
  // from none. Mind the order: beginDrag takes the grab offset as y then x and the height before
  // the width, the reverse of this method's own parameters.
  screen_.dragSession()->beginDrag(dragged, std::nullopt, screen_.viewModel(), std::nullopt, nullptr, {x, y}, grabY,
                                   grabX, height, screen_.tileGhostWidth(width));
}

void EditorDragModel::beginTemplateDrag(const QString& templateId, double x, double y, double grabX, double grabY,
                                          double width, double height) {
  auto id = uuidOf(templateId);
  if (!id) return;
  // Only a tile the toolbox lists can start a drag: one of another project stays out of reach.
  for (const auto& saved : screen_.projectFilteredTemplates()) {
    if (saved.id != *id) continue;
    auto dragged = editor::DragDropViewModel::makeToolboxItem(saved);
    screen_.dragSession()->beginDrag(dragged, std::nullopt, screen_.viewModel(), std::nullopt, nullptr, {x, y}, grabY,
                                     grabX, height, screen_.tileGhostWidth(width));
    return;
  }
}

void EditorDragModel::beginStepDrag(const QString& testId, const QString& stepId, double x, double y, double grabX,
                                      double grabY, double width, double height) {
  auto test = uuidOf(testId);
  auto step = uuidOf(stepId);
  if (!test || !step) return;
  // A row of an edit column drags out of its panel.
  if (editColumns_.beginDrag(*test, *step, {x, y}, grabY, grabX, height, width)) return;
  // Reached when the edit columns did not take the drag. A step that the test does not hold starts
  // nothing.
  auto item = screen_.viewModel()->findStep(*test, *step);
  if (!item) return;
  screen_.dragSession()->beginDrag(item, *test, screen_.viewModel(), std::nullopt, nullptr, {x, y}, grabY, grabX,
                                   height, width);
}

void EditorDragModel::moveDrag(double x, double y) {
  auto& session = *screen_.dragSession();
  if (!session.isDragging()) return;
  session.updateGhostPosition(x, y);
}

void EditorDragModel::endDrag() {
  if (!screen_.dragSession()->isDragging()) return;
  // An edit column gets the first say; when it takes the end, finishDrag must not handle the same
  // drop a second time.
  if (editColumns_.endDrag()) return;
  screen_.dragSession()->finishDrag(screen_.viewModel());
}

bool EditorDragModel::leaveWindow(QQuickItem* item, double x, double y) {
  auto& session = *screen_.dragSession();
  if (!session.isDragging() || !session.draggedItem() || !outsideWindow(item, x, y)) return false;
  // The payload is taken out before handleEscape, so the platform drag does not depend on the
  // session still holding the item. Returning true tells the caller that the drag has left the
  // window.
  const QString payload = qs(session.draggedItem()->dragPayload());
  screen_.handleEscape();
  startPlatformDrag(item, stepDragMimeData(payload));
  return true;
}

void EditorDragModel::registerFrame(const QString& stackId, const QString& kind, int index, const QString& parentId,
                                      double x, double y, double width, double height) {
  auto stack = uuidOf(stackId);
  if (!stack) return;
  // The default for a kind not matched below. A "row" uses the index and ignores parentId; a
  // "child" needs both, so index 2 becomes rowChild(parent, 2), and an unreadable parent id
  // registers nothing.
  DragDropFrameKind frame = DragDropFrameKind::stack();
  if (kind == "viewport") {
    frame = DragDropFrameKind::itemsScrollViewport();
  } else if (kind == "row") {
    frame = DragDropFrameKind::rowRoot(index);
  } else if (kind == "child") {
    auto parent = uuidOf(parentId);
    if (!parent) return;
    frame = DragDropFrameKind::rowChild(*parent, index);
  }
  screen_.dragSession()->registerFrame(*stack, frame, {x, y, width, height});
}

void EditorDragModel::trimRows(const QString& stackId, int count) {
  // Clamped before the cast, since -1 as a size_t would be the largest count there is.
  if (auto stack = uuidOf(stackId)) screen_.dragSession()->trimRowFrames(*stack, static_cast<std::size_t>(std::max(count, 0)));
}

void EditorDragModel::unregisterStack(const QString& stackId) {
  if (auto stack = uuidOf(stackId)) screen_.dragSession()->unregisterStack(*stack);
}

double EditorDragModel::autoScrollSpeedFor(const QString& stackId) const {
  // Lets each stack ask for its own speed: the one being scrolled gets the session's value,
  // another gets 0.
  return autoScrollStackId() == stackId ? autoScrollSpeed() : 0;
}

bool EditorDragModel::hidesRow(const QString& stackId, const QString& stepId) const {
  auto stack = uuidOf(stackId);
  auto step = uuidOf(stepId);
  // An id that does not parse hides nothing.
  return stack && step && screen_.dragSession()->hidesRow(*stack, *step);
}

bool EditorDragModel::dragsFromEditColumn(const QString& stackId) const {
  const auto& session = *screen_.dragSession();
  auto stack = uuidOf(stackId);
  return stack && session.isDragging() && session.draggedItem() && session.sourceEditColumnId() == *stack;
}

bool EditorDragModel::dragsFromTest(const QString& stackId) const {
  auto stack = uuidOf(stackId);
  // The stack id is compared directly with the source test's id. Unlike dragsFromEditColumn, this
  // does not ask whether a drag is running; the answer rests on sourceTestId alone.
  return stack && screen_.dragSession()->sourceTestId() == *stack;
}


}  // namespace quarnel::ui::qt
