// The cost section at the end of a test's, a suite's and the project's analytics, and the cost
// dashboard's cards and breakdown, as QML reads them (see internal/row_field.hpp): typed gadgets
// filled from the Qt-free cost views.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/ui/qt/internal/row_field.hpp"

namespace quarnel::ui::qt {

// A stat box of the section; `coin`: the credits' coin glyph stands for its icon.
struct CostStatBoxRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, value)
  QUARNEL_ROW_FIELD(QString, icon)
  QUARNEL_ROW_FIELD(QString, colour)
  QUARNEL_ROW_FIELD(bool, coin)
};

// A row of one of the section's lists; `requestCount` "" below two requests.
struct CostRowView {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, id)
  QUARNEL_ROW_FIELD(QString, symbol)
  QUARNEL_ROW_FIELD(QString, symbolColour)
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(int, lineLimit)
  QUARNEL_ROW_FIELD(QString, requestCount)
  QUARNEL_ROW_FIELD(QString, value)
  QUARNEL_ROW_FIELD(QString, valueColour)
};

// The "Credit Usage" block: `emptyText` "" while it has figures; its stat boxes in `columns`
// columns; the last run's and the self-healing lists (a test's alone: a suite's and the
// project's leave them empty, and their titles and heights unset) with their titles and
// scrolling heights (0: grows with its rows), and the unscrolled list (`listTitle`,
// `listRows`). The lists hold CostRowViews, the boxes CostStatBoxRows.
struct CostSectionView {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, emptyText)
  QUARNEL_ROW_FIELD(QString, lastRunTitle)
  QUARNEL_ROW_FIELD(QString, selfHealingTitle)
  QUARNEL_ROW_FIELD(QString, selfHealingSubtitle)
  QUARNEL_ROW_FIELD(QString, listTitle)
  QUARNEL_ROW_FIELD(double, lastRunMaxHeight)
  QUARNEL_ROW_FIELD(double, selfHealingMaxHeight)
  QUARNEL_ROW_FIELD(int, columns)
  QUARNEL_ROW_FIELD(QVariantList, statBoxes)
  QUARNEL_ROW_FIELD(QVariantList, lastRunRows)
  QUARNEL_ROW_FIELD(QVariantList, selfHealingRows)
  QUARNEL_ROW_FIELD(QString, selfHealingTotal)
  QUARNEL_ROW_FIELD(QVariantList, listRows)
};

// A total card of the cost dashboard: its period, the credits spent in it, its icon.
struct CostSummaryCardRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, credits)
  QUARNEL_ROW_FIELD(QString, icon)
};

// A row of a breakdown group of the cost dashboard.
struct CostBreakdownRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, id)
  QUARNEL_ROW_FIELD(QString, label)
  QUARNEL_ROW_FIELD(QString, value)
  QUARNEL_ROW_FIELD(QString, colour)
};

// A breakdown group of the cost dashboard with its CostBreakdownRows.
struct CostBreakdownSectionRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, icon)
  QUARNEL_ROW_FIELD(QVariantList, rows)
};

}  // namespace quarnel::ui::qt
