/*
 * Turns the Qt-free cost views into what QML can read, and runs the dashboard's openings. The
 * section builders make a local section from the analytics, copy its texts and rows into typed
 * gadgets and return them by value, so a section is a snapshot. The dashboard model instead keeps
 * its overlay for its whole life: each property read asks the overlay's view afresh, and
 * subscriptions to the view model tell QML when to read again. The host owns at most one current
 * model and hands out a raw pointer to it, which ends with the next opening or a matching release.
 */
#include "app/ui/qt/costs/cost_panels.hpp"

#include <utility>

#include "app/costs/cost_sections.hpp"
#include "app/costs/credits_text.hpp"
#include "app/ui/qt/history/history_panels.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

namespace {


// Colour names are resolved here, so QML receives a colour it can use rather than a name;
// `rowList` then wraps the typed rows for a QVariantList property.
QVariantList statBoxes(const std::vector<costs::StatBox>& boxes) {
  std::vector<CostStatBoxRow> list;
  for (const auto& box : boxes) {
    auto& row = list.emplace_back();
    row.title = QString::fromStdString(box.title);
    row.value = QString::fromStdString(box.value);
    row.icon = QString::fromStdString(box.icon);
    row.colour = costColour(box.colour);
    row.coin = box.drawsCoinGlyph();
  }
  return rowList(list);
}

QVariantList rows(const std::vector<costs::CostRow>& rows) {
  std::vector<CostRowView> list;
  for (const auto& cost : rows) {
    auto& row = list.emplace_back();
    row.id = QString::fromStdString(cost.id);
    row.symbol = QString::fromStdString(cost.symbol);
    row.symbolColour = costColour(cost.symbolColour);
    row.title = QString::fromStdString(cost.title);
    row.lineLimit = cost.titleLineLimit;
    // A missing count becomes "", since the row's field is a plain QString with no null state of
    // its own for QML to test.
    row.requestCount = QString::fromStdString(cost.requestCount.value_or(""));
    row.value = QString::fromStdString(cost.value);
    row.valueColour = costColour(cost.valueColour);
  }
  return rowList(list);
}

}  // namespace

// The accent is tested first, so `systemColour` is not asked for that name from here.
QString costColour(std::string_view name) {
  if (name == costs::cost_colours::cyanAccent) return QStringLiteral("#22d3ee");
  return systemColour(name);
}

CostSectionView testCostSection(const history::TestCostAnalytics& analytics) {
  using Section = costs::CostAnalyticsSection;
  Section section(analytics);
  CostSectionView view;
  view.title = qs(costs::kCostSectionTitle);
  view.emptyText = qs(section.emptyText().value_or(""));
  view.lastRunTitle = qs(Section::kLastRunTitle);
  view.selfHealingTitle = qs(Section::kSelfHealingTitle);
  view.selfHealingSubtitle = qs(Section::kSelfHealingSubtitle);
  view.listTitle = qs(Section::kAveragesTitle);
  view.lastRunMaxHeight = Section::kLastRunListMaxHeight;
  view.selfHealingMaxHeight = Section::kSelfHealingListMaxHeight;
  view.columns = 2;
  view.statBoxes = statBoxes(section.statBoxes());
  view.lastRunRows = rows(section.lastRunRows());
  view.selfHealingRows = rows(section.selfHealingRows());
  view.selfHealingTotal = QString::fromStdString(section.selfHealingTotalText().value_or(""));
  view.listRows = rows(section.averageRows());
  return view;
}

// Fields not set here keep their defaults, which is how QML tells a suite's section from a test's;
// a field added for tests needs a default that reads as absent.
CostSectionView suiteCostSection(const history::SuiteCostAnalytics& analytics) {
  using Section = costs::SuiteCostAnalyticsSection;
  Section section(analytics);
  CostSectionView view;
  view.title = qs(costs::kCostSectionTitle);
  view.emptyText = qs(section.emptyText().value_or(""));
  view.listTitle = qs(Section::kByTestTitle);
  view.columns = 3;
  view.statBoxes = statBoxes(section.statBoxes());
  view.listRows = rows(section.testRows());
  return view;
}

// --- The dashboard -------------------------------------------------------------------------

CostDashboardModel::CostDashboardModel(costs::GlobalCostDashboardViewModel::Dependencies dependencies,
                                       costs::CostDashboardModalOverlay::Actions actions, QObject* parent)
    : QObject(parent), overlay_(std::move(dependencies), std::move(actions)) {
  // The callbacks capture `this`. `subscriptions_` is declared after `overlay_`, so it is
  // destroyed first, while the overlay it was made from still stands; keep that order.
  auto& model = overlay_.view().viewModel();
  subscriptions_.push_back(model.analytics.subscribe([this](const auto&) {
    // The figures are announced before the state, so bindings on the cards are told to read again
    // before the state can switch the screen to them.
    emit figuresChanged();
    emit stateChanged();
  }));
  // A change of the loading flag alone leaves the cards and breakdown unannounced, so starting a
  // refresh does not make QML rebuild them.
  subscriptions_.push_back(model.isLoading.subscribe([this](const auto&) { emit stateChanged(); }));
}

CostDashboardModel::~CostDashboardModel() = default;

QString CostDashboardModel::state() const {
  switch (overlay_.view().state()) {
    case costs::GlobalCostDashboardView::State::loading: return QStringLiteral("loading");
    case costs::GlobalCostDashboardView::State::figures: return QStringLiteral("figures");
    // Empty leaves the switch and shares the final return, which also gives every path a value.
    case costs::GlobalCostDashboardView::State::empty: break;
  }
  return QStringLiteral("empty");
}

QVariantList CostDashboardModel::summaryCards() const {
  std::vector<CostSummaryCardRow> cards;
  for (const auto& card : overlay_.view().summaryCards()) {
    auto& row = cards.emplace_back();
    row.title = QString::fromStdString(card.title);
    row.credits = QString::fromStdString(card.credits);
    row.icon = QString::fromStdString(card.icon);
  }
  return rowList(cards);
}

QString CostDashboardModel::legendText() const { return QString::fromStdString(overlay_.view().legendText()); }

QVariantList CostDashboardModel::breakdownSections() const {
  std::vector<CostBreakdownSectionRow> sections;
  for (const auto& section : overlay_.view().breakdownSections()) {
    // This local hides the file's `rows` helper inside the loop.
    std::vector<CostBreakdownRow> rows;
    for (const auto& entry : section.rows) {
      auto& row = rows.emplace_back();
      row.id = QString::fromStdString(entry.id);
      row.label = QString::fromStdString(entry.label);
      row.value = QString::fromStdString(entry.value);
      row.colour = costColour(entry.colour);
    }
    auto& shown = sections.emplace_back();
    shown.title = QString::fromStdString(section.title);
    shown.icon = QString::fromStdString(section.icon);
    // The inner list is wrapped before the outer one, as a section's field holds a QVariantList
    // and not typed rows.
    shown.rows = rowList(rows);
  }
  return rowList(sections);
}

CostDashboardHost::CostDashboardHost(Seams seams, QObject* parent) : QObject(parent), seams_(std::move(seams)) {}

CostDashboardHost::~CostDashboardHost() = default;

QObject* CostDashboardHost::open() {
  // `release` comes before `deleteLater`, so the pointer no longer owns the model and cannot
  // delete it a second time. The old model stays a child of the host until the event loop deletes
  // it, so it also goes if the host is destroyed first.
  if (current_) current_.release()->deleteLater();
  // The seams are copied, not moved, because the next opening needs them again.
  costs::GlobalCostDashboardViewModel::Dependencies dependencies{seams_.mainExecutor, seams_.clock,
                                                                 seams_.globalAnalytics};
  current_ = std::make_unique<CostDashboardModel>(std::move(dependencies),
                                                  costs::CostDashboardModalOverlay::Actions{seams_.trackView, seams_.dismiss},
                                                  this);  // a parent: QML never takes it for its own
  return current_.get();
}

// Only the current model is let go. If A is opened, then B, a late release of A matches nothing
// and B stays; a null pointer or a second release of the same model does nothing either.
void CostDashboardHost::release(QObject* dashboard) {
  // QML may still be inside the model that asked to close.
  if (current_ && current_.get() == dashboard) current_.release()->deleteLater();
}

}  // namespace quarnel::ui::qt
