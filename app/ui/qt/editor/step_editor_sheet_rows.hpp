// The records the step editor's sheet and the prompt enhancer's popover hand QML (see
// internal/row_field.hpp), filled from the Qt-free step editor and enhancer; every field empty
// (or zero) while its sheet is closed. The step editor's rows are a list model of their own
// (step_editor_rows.hpp).
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/ui/qt/internal/row_field.hpp"

namespace quarnel::ui::qt {

// The open step editor: `unsupported` with the text shown instead of rows for a step no editor
// edits; otherwise the editor's name, its width and the width its rows are laid out at inside
// its own margin. `margin` is the sheet's inset around its content (an editor's rows stand in by
// it twice: the sheet's and the editor's own). `shown` false (and the rest empty) while no step
// editor is open.
struct StepEditorSheetRecord {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(bool, shown)
  QUARNEL_ROW_FIELD(bool, unsupported)
  QUARNEL_ROW_FIELD(QString, text)
  QUARNEL_ROW_FIELD(QString, editor)
  QUARNEL_ROW_FIELD(qreal, maxWidth)
  QUARNEL_ROW_FIELD(qreal, rowsWidth)
  QUARNEL_ROW_FIELD(qreal, margin)
};

// The enhancer's popover over the wand it was opened from: the middle of the wand's top edge
// (`anchorX`, `anchorY`) and its bottom edge (`anchorBottom`), in window points. `state`
// "loading", "ready" or "failed" ("" while closed); `improved`, `reasoning` and `applyEnabled`
// belong to "ready" (`reasoning` "" where none shows), `message` to "failed"; each is empty in
// the other states.
struct EnhancerPopoverRecord {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(bool, shown)
  QUARNEL_ROW_FIELD(qreal, anchorX)
  QUARNEL_ROW_FIELD(qreal, anchorY)
  QUARNEL_ROW_FIELD(qreal, anchorBottom)
  QUARNEL_ROW_FIELD(QString, state)
  QUARNEL_ROW_FIELD(QString, original)
  QUARNEL_ROW_FIELD(QString, loadingText)
  QUARNEL_ROW_FIELD(QString, improved)
  QUARNEL_ROW_FIELD(QString, reasoning)
  QUARNEL_ROW_FIELD(bool, applyEnabled)
  QUARNEL_ROW_FIELD(QString, message)
};

}  // namespace quarnel::ui::qt
