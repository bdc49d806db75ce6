// The cost dashboard's fixed texts and symbols as QML reads them: a typed gadget, one line per
// text over the Qt-free constant.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/costs/cost_dashboard.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

struct CostDashboardTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using View = costs::GlobalCostDashboardView;
  QUARNEL_LOOK(QString, title, qs(View::kTitle))
  QUARNEL_LOOK(QString, titleSymbol, qs(View::kTitleSymbol))
  QUARNEL_LOOK(QString, refreshSymbol, qs(View::kRefreshSymbol))
  QUARNEL_LOOK(QString, refreshTooltip, qs(View::kRefreshTooltip))
  QUARNEL_LOOK(QString, loading, qs(View::kLoadingText))
  QUARNEL_LOOK(QString, totalsTitle, qs(View::kTotalsTitle))
  QUARNEL_LOOK(QString, emptySymbol, qs(View::kEmptySymbol))
  QUARNEL_LOOK(QString, emptyTitle, qs(View::kEmptyTitle))
  QUARNEL_LOOK(QString, emptyText, qs(View::kEmptyText))
};

}  // namespace quarnel::ui::qt
