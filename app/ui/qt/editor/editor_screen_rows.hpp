// The rows the editor screen hands QML (see internal/row_field.hpp), filled from the Qt-free
// editor screen.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/ui/qt/internal/row_field.hpp"

namespace quarnel::ui::qt {

// An entry of a step's or a template's context menu: `title` "" for a divider; `action` is what
// the menu's run call takes back.
struct EditorMenuRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, symbol)
  QUARNEL_ROW_FIELD(int, action)
  QUARNEL_ROW_FIELD(bool, enabled)
  QUARNEL_ROW_FIELD(bool, destructive)
};

// A test column's Run/Stop control: `nested` while another test runs and this column is neither
// it nor the first of the run, when the header shows the title only.
struct RunControlRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(bool, shown)
  QUARNEL_ROW_FIELD(bool, stops)
  QUARNEL_ROW_FIELD(bool, enabled)
  QUARNEL_ROW_FIELD(bool, nested)
};

// A tab of the suite bar, its look from the suite tab bar's model: `id` "" for the "All" tab;
// `chevron` "" unless the suite has sub-suites; `isParentChip` for the "All <parent>" chip that
// leads the sub-suite row. A suite tab's `targeted…` fields are its border and scale while a
// dragged test is over it, so that the hover changes no list.
struct SuiteTabRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, id)
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(int, count)
  QUARNEL_ROW_FIELD(bool, semibold)
  QUARNEL_ROW_FIELD(double, contentOpacity)
  QUARNEL_ROW_FIELD(QString, fill)
  QUARNEL_ROW_FIELD(QString, border)
  QUARNEL_ROW_FIELD(double, borderWidth)
  QUARNEL_ROW_FIELD(QString, countPill)
  QUARNEL_ROW_FIELD(double, scale)
  QUARNEL_ROW_FIELD(QString, chevron)
  QUARNEL_ROW_FIELD(bool, enabled)
  QUARNEL_ROW_FIELD(bool, isParentChip)
  QUARNEL_ROW_FIELD(QString, targetedBorder)
  QUARNEL_ROW_FIELD(double, targetedBorderWidth)
  QUARNEL_ROW_FIELD(double, targetedScale)
  // The suite's colour for its dot; "" on "All".
  QUARNEL_ROW_FIELD(QString, dot)
};

// An entry of a test's suite-membership menu: `kind` "entry", "submenu" (a parent with sub-suites:
// its `entries` are the parent's own entry, a divider and the sub-suites' entries), "divider" or
// "none" (the project has no suites; `name` says so); `colour` "" without a dot.
struct SuiteMembershipRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, kind)
  QUARNEL_ROW_FIELD(QString, suiteId)
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(QString, colour)
  QUARNEL_ROW_FIELD(bool, member)
  QUARNEL_ROW_FIELD(QVariantList, entries)
};

// A suite badge under a test's header: `parentName` "" for a top-level suite.
struct SuiteBadgeRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, suiteId)
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(QString, parentName)
  QUARNEL_ROW_FIELD(QString, colour)
  QUARNEL_ROW_FIELD(bool, removable)
};

}  // namespace quarnel::ui::qt
