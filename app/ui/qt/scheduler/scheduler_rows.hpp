// The rows the scheduler's panels hand QML (see internal/row_field.hpp): each a plain value the
// adapter fills from the Qt-free scheduler looks. Rows compare by value: the modal redraws
// only when a row reads differently.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/ui/qt/internal/row_field.hpp"

namespace quarnel::ui::qt {

// An event of the scheduler's list; `badge` empty: none; `pinnedName`, `nextRun` empty: none.
struct ScheduleEventRowView {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, id)
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(bool, enabled)
  QUARNEL_ROW_FIELD(bool, executing)
  QUARNEL_ROW_FIELD(QString, badge)
  QUARNEL_ROW_FIELD(QColor, badgeColor)
  QUARNEL_ROW_FIELD(QString, targetSymbol)
  QUARNEL_ROW_FIELD(QString, targetText)
  QUARNEL_ROW_FIELD(QString, platformSymbol)
  QUARNEL_ROW_FIELD(QString, platformText)
  QUARNEL_ROW_FIELD(QString, pinnedName)
  QUARNEL_ROW_FIELD(QString, triggerSymbol)
  QUARNEL_ROW_FIELD(QString, triggerText)
  QUARNEL_ROW_FIELD(QString, lastRun)
  QUARNEL_ROW_FIELD(QString, nextRun)
  QUARNEL_ROW_FIELD(bool, canRun)

 public:
  friend bool operator==(const ScheduleEventRowView&, const ScheduleEventRowView&) = default;
};

// A step of a run's progress: done, the current one, or where it failed.
struct ProgressStepRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(bool, completed)
  QUARNEL_ROW_FIELD(bool, active)
  QUARNEL_ROW_FIELD(bool, failed)
};

// A line of a run's log: its time ("HH:mm:ss", local) and colour.
struct ProgressLogRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, id)
  QUARNEL_ROW_FIELD(QString, time)
  QUARNEL_ROW_FIELD(QString, message)
  QUARNEL_ROW_FIELD(QColor, color)
};

// What the due-run card names: the project, the schedule and its target; empty texts and
// "questionmark.circle" without a prompt.
struct DueRunRows {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, project)
  QUARNEL_ROW_FIELD(QString, schedule)
  QUARNEL_ROW_FIELD(QString, target)
  QUARNEL_ROW_FIELD(QString, targetSymbol)
};

}  // namespace quarnel::ui::qt
