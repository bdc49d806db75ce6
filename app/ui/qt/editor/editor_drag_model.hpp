// The editor's drag as QML reads and drives it (`editorScreen.drag.ghostX`): the ghost under the
// pointer, the column it targets, the auto-scroll, and the pointer events and frames the QML
// reports in the screen's "dragCanvas" space. Every decision stays in the Qt-free drag session;
// a row of an edit column drags through its panel. Three signals, so that each binding is asked
// again only when what it reads moves: the drag begun or ended, its contents and targets, the
// ghost's position. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <vector>

class QQuickItem;

#include "base/observable.hpp"

namespace quarnel::ui::editor {
class EditorScreen;
class EditColumns;
}  // namespace quarnel::ui::editor

namespace quarnel::ui::qt {

class EditorDragModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor screen's model makes its drag.")
  // Rings only when a drag begins or ends: the ghost shows by it, and its measured height goes
  // back to the session while it shows.
  Q_PROPERTY(bool isDragging READ isDragging NOTIFY draggingChanged)
  // How the drag that just ended ended ("commit", "cancel", "reset"; "" before any): the ghost
  // and the rows settle on that end's spring.
  Q_PROPERTY(QString lastEnd READ lastEnd NOTIFY draggingChanged)
  Q_PROPERTY(double ghostX READ ghostX NOTIFY ghostMoved)
  Q_PROPERTY(double ghostY READ ghostY NOTIFY ghostMoved)
  Q_PROPERTY(double ghostWidth READ ghostWidth NOTIFY dragChanged)
  Q_PROPERTY(double grabOffsetX READ grabOffsetX NOTIFY dragChanged)
  Q_PROPERTY(double grabOffsetY READ grabOffsetY NOTIFY dragChanged)
  Q_PROPERTY(double ghostHeight READ ghostHeight NOTIFY dragChanged)
  // The gap a test's placeholder row leaves for the dragged step: as tall as its tile, 48 at least.
  Q_PROPERTY(double placeholderHeight READ placeholderHeight NOTIFY dragChanged)
  Q_PROPERTY(QString ghostTitle READ ghostTitle NOTIFY dragChanged)
  Q_PROPERTY(QString ghostColor READ ghostColor NOTIFY dragChanged)
  Q_PROPERTY(QString ghostDescription READ ghostDescription NOTIFY dragChanged)
  // What else the ghost's card shows, as the step's card does: {status, isUserDefined,
  // modifiedBadge, memoryBadge, descriptionVerbatim}; empty without a dragged step.
  Q_PROPERTY(QVariantMap ghostCard READ ghostCard NOTIFY dragChanged)
  // The cards fanned out behind the ghost, front first: each {color}.
  Q_PROPERTY(QVariantList ghostFan READ ghostFan NOTIFY dragChanged)
  Q_PROPERTY(QString activeTargetStackId READ activeTargetStackId NOTIFY dragChanged)
  Q_PROPERTY(bool showsRemovalBadge READ showsRemovalBadge NOTIFY dragChanged)
  Q_PROPERTY(QString autoScrollStackId READ autoScrollStackId NOTIFY dragChanged)
  Q_PROPERTY(double autoScrollSpeed READ autoScrollSpeed NOTIFY dragChanged)

 public:
  // The screen and the edit columns outlive this model (the editor screen model owns all three).
  EditorDragModel(editor::EditorScreen& screen, editor::EditColumns& editColumns, QObject* parent = nullptr);

  bool isDragging() const;
  QString lastEnd() const;
  double ghostX() const;
  double ghostY() const;
  double ghostWidth() const;
  double grabOffsetX() const;
  double grabOffsetY() const;
  double ghostHeight() const;
  double placeholderHeight() const;
  QString ghostTitle() const;
  QString ghostColor() const;
  QString ghostDescription() const;
  QVariantMap ghostCard() const;
  QVariantList ghostFan() const;
  QString activeTargetStackId() const;
  bool showsRemovalBadge() const;
  QString autoScrollStackId() const;
  double autoScrollSpeed() const;

  // The ghost's measured height goes back to the drag session, which places and hit-tests by it.
  Q_INVOKABLE void setGhostContentHeight(double height);
  // A press on a tile or a step row begins a drag with where the press was, the grab point
  // inside the item and the item's size.
  Q_INVOKABLE void beginTileDrag(int tileIndex, double x, double y, double grabX, double grabY, double width,
                                 double height);
  // A template tile's drag carries a new instance of the template.
  Q_INVOKABLE void beginTemplateDrag(const QString& templateId, double x, double y, double grabX, double grabY,
                                     double width, double height);
  Q_INVOKABLE void beginStepDrag(const QString& testId, const QString& stepId, double x, double y, double grabX,
                                 double grabY, double width, double height);
  Q_INVOKABLE void moveDrag(double x, double y);
  Q_INVOKABLE void endDrag();
  // The pointer at (x, y) of `item` during a drag: once it is outside the window the editor's
  // drag ends and the platform's drag carries the step on to other windows and programs. True
  // when it did.
  Q_INVOKABLE bool leaveWindow(QQuickItem* item, double x, double y);
  // kind: "stack", "viewport", "row" (index) or "child" (parent id, index).
  Q_INVOKABLE void registerFrame(const QString& stackId, const QString& kind, int index, const QString& parentId,
                                 double x, double y, double width, double height);
  Q_INVOKABLE void trimRows(const QString& stackId, int count);
  // A column's view destroyed during a drag: its frames go with it.
  Q_INVOKABLE void unregisterStack(const QString& stackId);
  // The session's auto-scroll speed (points a second) for that column now; 0 for another.
  Q_INVOKABLE double autoScrollSpeedFor(const QString& stackId) const;
  // The dragged step's own row while the ghost is over its column.
  Q_INVOKABLE bool hidesRow(const QString& stackId, const QString& stepId) const;
  // Whether the step being dragged was taken from that edit column: only then does the column's
  // list stop scrolling, a step dragged in from elsewhere leaves it scrollable.
  Q_INVOKABLE bool dragsFromEditColumn(const QString& stackId) const;
  // Whether the step being dragged was taken from that test's column.
  Q_INVOKABLE bool dragsFromTest(const QString& stackId) const;

 signals:
  void draggingChanged();
  void dragChanged();
  void ghostMoved();

 private:
  editor::EditorScreen& screen_;
  editor::EditColumns& editColumns_;
  std::vector<base::Subscription> subscriptions_;
  bool wasDragging_ = false;
};

}  // namespace quarnel::ui::qt
