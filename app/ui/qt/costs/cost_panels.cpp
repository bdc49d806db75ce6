#include "app/ui/qt/costs/cost_panels.hpp"

#include <utility>

#include "app/costs/cost_sections.hpp"
#include "app/costs/credits_text.hpp"
#include "app/ui/qt/history/history_panels.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

namespace {


QVariantList statBoxes(const std::vector<costs::StatBox>& boxes) {
  QVariantList list;
  for (const auto& box : boxes)
    list.push_back(QVariantMap{{"title", QString::fromStdString(box.title)},
                               {"value", QString::fromStdString(box.value)},
                               {"icon", QString::fromStdString(box.icon)},
                               {"colour", costColour(box.colour)},
                               {"coin", box.drawsCoinGlyph()}});
  return list;
}

QVariantList rows(const std::vector<costs::CostRow>& rows) {
  QVariantList list;
  for (const auto& row : rows)
    list.push_back(QVariantMap{{"id", QString::fromStdString(row.id)},
                               {"symbol", QString::fromStdString(row.symbol)},
                               {"symbolColour", costColour(row.symbolColour)},
                               {"title", QString::fromStdString(row.title)},
                               {"lineLimit", row.titleLineLimit},
                               {"requestCount", QString::fromStdString(row.requestCount.value_or(""))},
                               {"value", QString::fromStdString(row.value)},
                               {"valueColour", costColour(row.valueColour)}});
  return list;
}

}  // namespace

QString costColour(std::string_view name) {
  if (name == costs::cost_colours::cyanAccent) return QStringLiteral("#22d3ee");
  return systemColour(name);
}

QVariantMap testCostSection(const history::TestCostAnalytics& analytics) {
  using Section = costs::CostAnalyticsSection;
  Section section(analytics);
  return {{"title", qs(costs::kCostSectionTitle)},
          {"emptyText", qs(section.emptyText().value_or(""))},
          {"lastRunTitle", qs(Section::kLastRunTitle)},
          {"selfHealingTitle", qs(Section::kSelfHealingTitle)},
          {"selfHealingSubtitle", qs(Section::kSelfHealingSubtitle)},
          {"listTitle", qs(Section::kAveragesTitle)},
          {"lastRunMaxHeight", Section::kLastRunListMaxHeight},
          {"selfHealingMaxHeight", Section::kSelfHealingListMaxHeight},
          {"columns", 2},
          {"statBoxes", statBoxes(section.statBoxes())},
          {"lastRunRows", rows(section.lastRunRows())},
          {"selfHealingRows", rows(section.selfHealingRows())},
          {"selfHealingTotal", QString::fromStdString(section.selfHealingTotalText().value_or(""))},
          {"listRows", rows(section.averageRows())}};
}

QVariantMap suiteCostSection(const history::SuiteCostAnalytics& analytics) {
  using Section = costs::SuiteCostAnalyticsSection;
  Section section(analytics);
  return {{"title", qs(costs::kCostSectionTitle)},
          {"emptyText", qs(section.emptyText().value_or(""))},
          {"listTitle", qs(Section::kByTestTitle)},
          {"columns", 3},
          {"statBoxes", statBoxes(section.statBoxes())},
          {"lastRunRows", QVariantList{}},
          {"selfHealingRows", QVariantList{}},
          {"selfHealingTotal", QString()},
          {"listRows", rows(section.testRows())}};
}

// --- The dashboard -------------------------------------------------------------------------

CostDashboardModel::CostDashboardModel(costs::GlobalCostDashboardViewModel::Dependencies dependencies,
                                       costs::CostDashboardModalOverlay::Actions actions, QObject* parent)
    : QObject(parent), overlay_(std::move(dependencies), std::move(actions)) {
  auto& model = overlay_.view().viewModel();
  subscriptions_.push_back(model.analytics.subscribe([this](const auto&) {
    emit figuresChanged();
    emit stateChanged();
  }));
  subscriptions_.push_back(model.isLoading.subscribe([this](const auto&) { emit stateChanged(); }));
}

CostDashboardModel::~CostDashboardModel() = default;

QString CostDashboardModel::state() const {
  switch (overlay_.view().state()) {
    case costs::GlobalCostDashboardView::State::loading: return QStringLiteral("loading");
    case costs::GlobalCostDashboardView::State::figures: return QStringLiteral("figures");
    case costs::GlobalCostDashboardView::State::empty: break;
  }
  return QStringLiteral("empty");
}

QVariantList CostDashboardModel::summaryCards() const {
  QVariantList cards;
  for (const auto& card : overlay_.view().summaryCards())
    cards.push_back(QVariantMap{{"title", QString::fromStdString(card.title)},
                                {"credits", QString::fromStdString(card.credits)},
                                {"icon", QString::fromStdString(card.icon)}});
  return cards;
}

QString CostDashboardModel::legendText() const { return QString::fromStdString(overlay_.view().legendText()); }

QVariantList CostDashboardModel::breakdownSections() const {
  QVariantList sections;
  for (const auto& section : overlay_.view().breakdownSections()) {
    QVariantList rows;
    for (const auto& row : section.rows)
      rows.push_back(QVariantMap{{"id", QString::fromStdString(row.id)},
                                 {"label", QString::fromStdString(row.label)},
                                 {"value", QString::fromStdString(row.value)},
                                 {"colour", costColour(row.colour)}});
    sections.push_back(QVariantMap{{"title", QString::fromStdString(section.title)},
                                   {"icon", QString::fromStdString(section.icon)},
                                   {"rows", rows}});
  }
  return sections;
}

QVariantMap CostDashboardModel::texts() const {
  using View = costs::GlobalCostDashboardView;
  return {{"title", qs(View::kTitle)},
          {"titleSymbol", qs(View::kTitleSymbol)},
          {"refreshSymbol", qs(View::kRefreshSymbol)},
          {"refreshTooltip", qs(View::kRefreshTooltip)},
          {"loading", qs(View::kLoadingText)},
          {"totalsTitle", qs(View::kTotalsTitle)},
          {"emptySymbol", qs(View::kEmptySymbol)},
          {"emptyTitle", qs(View::kEmptyTitle)},
          {"emptyText", qs(View::kEmptyText)}};
}

CostDashboardHost::CostDashboardHost(Seams seams, QObject* parent) : QObject(parent), seams_(std::move(seams)) {}

CostDashboardHost::~CostDashboardHost() = default;

QObject* CostDashboardHost::open() {
  if (current_) current_.release()->deleteLater();
  costs::GlobalCostDashboardViewModel::Dependencies dependencies{seams_.mainExecutor, seams_.clock,
                                                                 seams_.globalAnalytics};
  current_ = std::make_unique<CostDashboardModel>(std::move(dependencies),
                                                  costs::CostDashboardModalOverlay::Actions{seams_.trackView, seams_.dismiss},
                                                  this);  // a parent: QML never takes it for its own
  return current_.get();
}

void CostDashboardHost::release(QObject* dashboard) {
  // QML may still be inside the model that asked to close.
  if (current_ && current_.get() == dashboard) current_.release()->deleteLater();
}

}  // namespace quarnel::ui::qt
