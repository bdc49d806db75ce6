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

// An entry of the editor's test or suite menu: `kind` "choice", "submenu", "divider" or "note";
// `color` "" without a dot; `value` "" clears the choice; a submenu's own `entries` are
// ScheduleMenuEntryRows too.
struct ScheduleMenuEntryRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, kind)
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, color)
  QUARNEL_ROW_FIELD(QString, symbol)
  QUARNEL_ROW_FIELD(QString, detail)
  QUARNEL_ROW_FIELD(bool, checked)
  QUARNEL_ROW_FIELD(QString, value)
  QUARNEL_ROW_FIELD(QVariantList, entries)
};

// The event editor's form as the sheet reads it. `devices` are {key, label} with the "Any" entry
// first (key ""), `tests` {id, name}, `days` {day, label, selected}; `testMenu` and `suiteMenu`
// ScheduleMenuEntryRows; `suiteLabel` "" for the placeholder. Empty while no editor is open.
struct ScheduleEditorForm {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, saveTitle)
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(bool, enabled)
  QUARNEL_ROW_FIELD(QString, platform)
  QUARNEL_ROW_FIELD(QString, deviceTitle)
  QUARNEL_ROW_FIELD(bool, loading)
  QUARNEL_ROW_FIELD(bool, devicePickerEnabled)
  QUARNEL_ROW_FIELD(QVariantList, devices)
  QUARNEL_ROW_FIELD(QString, deviceKey)
  QUARNEL_ROW_FIELD(QString, targetType)
  QUARNEL_ROW_FIELD(QVariantList, tests)
  QUARNEL_ROW_FIELD(QString, testLabel)
  QUARNEL_ROW_FIELD(QVariantList, testMenu)
  QUARNEL_ROW_FIELD(bool, hasSuites)
  QUARNEL_ROW_FIELD(QVariantList, suiteMenu)
  QUARNEL_ROW_FIELD(QString, suiteLabel)
  QUARNEL_ROW_FIELD(QString, suiteLabelColor)
  QUARNEL_ROW_FIELD(QString, triggerType)
  QUARNEL_ROW_FIELD(QString, interval)
  QUARNEL_ROW_FIELD(int, hour)
  QUARNEL_ROW_FIELD(int, minute)
  QUARNEL_ROW_FIELD(QVariantList, days)
  QUARNEL_ROW_FIELD(bool, valid)
};

// The progress overlay's header: `countdown` "" while none.
struct ProgressHeaderRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, detail)
  QUARNEL_ROW_FIELD(QColor, color)
  QUARNEL_ROW_FIELD(QString, symbol)
  QUARNEL_ROW_FIELD(bool, pulses)
  QUARNEL_ROW_FIELD(QString, countdown)
};

// The progress overlay's footer: the build status (`hasBuildStatus` false: none), the button
// ("" for none), whether it is the prominent one and whether it cancels the run.
struct ProgressFooterRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(bool, hasBuildStatus)
  QUARNEL_ROW_FIELD(QString, statusSymbol)
  QUARNEL_ROW_FIELD(QColor, statusColor)
  QUARNEL_ROW_FIELD(QString, statusText)
  QUARNEL_ROW_FIELD(bool, statusPulses)
  QUARNEL_ROW_FIELD(QString, button)
  QUARNEL_ROW_FIELD(bool, prominent)
  QUARNEL_ROW_FIELD(bool, cancels)
};

}  // namespace quarnel::ui::qt
