// What the QML of the cost views reads and calls: the "Credit Usage" sections of the test,
// suite and project-wide analytics as plain maps, and the global cost dashboard over its
// Qt-free overlay, with a fresh view model at every opening. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <string_view>

#include "app/costs/cost_dashboard.hpp"
#include "app/history/cost_figures.hpp"
#include "app/ui/qt/costs/cost_looks.hpp"
#include "app/ui/qt/costs/cost_rows.hpp"

namespace quarnel::ui::qt {

// The QML colour of a cost view's colour name: the cyan accent, or a system colour.
QString costColour(std::string_view name);

// A section as QML draws it: a test's (its last run, self-healing and averages by type) or a
// suite's (the credits by test; the project's analytics show the same).
CostSectionView testCostSection(const history::TestCostAnalytics& analytics);
CostSectionView suiteCostSection(const history::SuiteCostAnalytics& analytics);

// One opening of the dashboard: the overlay reports its view once the QML calls `appear`.
class CostDashboardModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The cost dashboards' host makes a dashboard.")
  Q_PROPERTY(QString state READ state NOTIFY stateChanged)
  Q_PROPERTY(QVariantList summaryCards READ summaryCards NOTIFY figuresChanged)
  Q_PROPERTY(QString legendText READ legendText NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList breakdownSections READ breakdownSections NOTIFY figuresChanged)
  Q_PROPERTY(quarnel::ui::qt::CostDashboardTextLooks texts READ texts CONSTANT)

 public:
  CostDashboardModel(costs::GlobalCostDashboardViewModel::Dependencies dependencies,
                     costs::CostDashboardModalOverlay::Actions actions, QObject* parent = nullptr);
  ~CostDashboardModel() override;

  // "loading", "figures" or "empty".
  QString state() const;
  // CostSummaryCardRows.
  QVariantList summaryCards() const;
  QString legendText() const;
  // CostBreakdownSectionRows.
  QVariantList breakdownSections() const;
  // The screen's fixed texts and symbols.
  CostDashboardTextLooks texts() const { return {}; }

  Q_INVOKABLE void appear() const { overlay_.onAppear(); }
  Q_INVOKABLE void refresh() { overlay_.view().pressRefresh(); }
  Q_INVOKABLE void close() const { overlay_.view().pressClose(); }
  Q_INVOKABLE void tapBackdrop() const { overlay_.tapBackdrop(); }

 signals:
  // Loading, figures or empty: it follows both the loading flag and the figures.
  void stateChanged();
  // The cards, the legend and the breakdown: they follow the figures alone.
  void figuresChanged();

 private:
  mutable costs::CostDashboardModalOverlay overlay_;
  std::vector<base::Subscription> subscriptions_;
};

// Makes the dashboard's model for each opening; the window's overlay host asks for one when
// the dashboard comes on screen and gives it back when it goes.
class CostDashboardHost : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the cost dashboards' host.")
 public:
  struct Seams {
    base::Executor* mainExecutor = nullptr;
    std::shared_ptr<const base::Clock> clock;
    std::function<costs::GlobalCostAnalytics()> globalAnalytics;
    std::function<void(std::string_view)> trackView;
    // Clears the window's flag of the dashboard.
    std::function<void()> dismiss;
  };
  explicit CostDashboardHost(Seams seams, QObject* parent = nullptr);
  ~CostDashboardHost() override;

  // A new model with empty figures and its first refresh queued; the host keeps it until
  // `release`. A model asked for before is let go.
  Q_INVOKABLE QObject* open();
  Q_INVOKABLE void release(QObject* dashboard);

 private:
  Seams seams_;
  std::unique_ptr<CostDashboardModel> current_;
};

}  // namespace quarnel::ui::qt
