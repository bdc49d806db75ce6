/*
 * Builds the suite bar's rows for QML and carries out its taps, menu choices and drops. A
 * SuiteTabBar is made afresh for each read or action, so whatever must last between calls lives in
 * the suite service, the view model or dropTargeted_. A change in the service or the view model
 * rings suiteBarChanged, after which QML reads the rows again. Without a suite service the bar
 * hides, its rows are empty and its actions do nothing.
 */
#include "app/ui/qt/editor/editor_suite_bar_model.hpp"

#include <QVariantMap>
#include <string>
#include <utility>

#include "app/suites/suite_service.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/editor/editor_screen.hpp"
#include "app/ui/qt/internal/qt_text.hpp"
#include "app/ui/qt/suites/suite_panels.hpp"

namespace quarnel::ui::qt {

namespace {

// The optional parts of a look, chevron and dot, become empty strings when absent, so QML tests
// for an empty string.
SuiteTabRow suiteTabOf(const suites::SuiteTabBar::TabLook& look, const QString& id, const std::string& suiteHex) {
  return {.id = id,
          .title = qs(look.title),
          .count = look.count,
          .semibold = look.semibold,
          .contentOpacity = look.contentOpacity,
          .fill = tintColour(look.fill, suiteHex),
          .border = tintColour(look.border, suiteHex),
          .borderWidth = look.borderWidth,
          .countPill = tintColour(look.countPill, suiteHex),
          .scale = look.scale,
          .chevron = look.chevron ? qs(*look.chevron) : QString(),
          .enabled = look.enabled,
          .dot = look.dot ? tintColour(*look.dot, suiteHex) : QString()};
}

// Suites store their colour as six hex digits without the mark.
std::string suiteHexOf(const suites::Suite& suite) { return "#" + suite.colorHex; }

// A suite tab as it looks now and, in its targeted fields, while a drag is over it.
SuiteTabRow suiteTab(suites::SuiteTabBar& bar, const suites::Suite& suite) {
  const auto hex = suiteHexOf(suite);
  auto row = suiteTabOf(bar.suiteTabLook(suite), qs(suite.id), hex);
  // The targeted look is sampled by marking the suite as targeted, reading its look and putting
  // the old value back. Without the restore, the mark would carry over to the next suite, since
  // tabs and subTabs use one bar for the whole row.
  const auto untargeted = bar.isDropTargeted;
  bar.setTargeted(suite, true);
  const auto targeted = bar.suiteTabLook(suite);
  bar.isDropTargeted = untargeted;
  row.targetedBorder = tintColour(targeted.border, hex);
  row.targetedBorderWidth = targeted.borderWidth;
  row.targetedScale = targeted.scale;
  return row;
}

}  // namespace

EditorSuiteBarModel::EditorSuiteBarModel(editor::EditorScreen& screen, base::Executor& main, QObject* parent)
    : QObject(parent), screen_(screen), main_(main) {
  // The generic parameter lets one lambda serve observables of different value types; the value is
  // ignored because QML reads everything again.
  auto notify = [this](const auto&) { emit suiteBarChanged(); };
  // The counts follow the editor's tests and the bar hides while one runs.
  subscriptions_.push_back(screen_.viewModel()->changes.subscribe(notify));
  // The service is looked up once here, so the four subscriptions exist only if it is present when
  // this model is made.
  if (auto* service = screen_.viewModel()->suiteService()) {
    subscriptions_.push_back(service->suitesList.subscribe(notify));
    subscriptions_.push_back(service->memberships.subscribe(notify));
    subscriptions_.push_back(service->selectedSuiteId.subscribe(notify));
    subscriptions_.push_back(service->storageNotice.subscribe(notify));
  }
}

// Carries no actions, so it suits the looks and those taps and drops that need nothing from the
// window.
std::optional<suites::SuiteTabBar> EditorSuiteBarModel::bar() const {
  auto* service = screen_.viewModel()->suiteService();
  if (!service) return std::nullopt;
  std::optional<suites::SuiteTabBar> made(std::in_place, *service, main_, screen_.viewModel()->tests,
                                         suites::SuiteTabBar::Actions{});
  return made;
}

// For the actions that open something elsewhere: the bar's callbacks become signals carrying the
// suite's id. They capture this, which is fine as the bar lives only for the calling method.
std::optional<suites::SuiteTabBar> EditorSuiteBarModel::barCalling() {
  auto* service = screen_.viewModel()->suiteService();
  if (!service) return std::nullopt;
  suites::SuiteTabBar::Actions actions;
  actions.onCreateSuite = [this] { emit createSuiteRequested(); };
  actions.onEditSuite = [this](const suites::Suite& suite) { emit editSuiteRequested(qs(suite.id)); };
  actions.onDeleteSuite = [this](const suites::Suite& suite) { emit deleteSuiteRequested(qs(suite.id)); };
  actions.onShowSuiteAnalytics = [this](const suites::Suite& suite) { emit suiteAnalyticsRequested(qs(suite.id)); };
  std::optional<suites::SuiteTabBar> made(std::in_place, *service, main_, screen_.viewModel()->tests,
                                         std::move(actions));
  return made;
}

// A storage notice shows the bar even with no suites, so the message has a place to appear. A
// running test hides the bar whatever else holds.
bool EditorSuiteBarModel::shows() const {
  auto* service = screen_.viewModel()->suiteService();
  return service && !screen_.viewModel()->currentRunningTest &&
         (!service->suitesList.value().empty() || service->storageNotice.value());
}

QString EditorSuiteBarModel::storageNotice() const {
  auto* service = screen_.viewModel()->suiteService();
  if (!service || !service->storageNotice.value()) return {};
  return QString::fromStdString(*service->storageNotice.value());
}

SuiteTabRow EditorSuiteBarModel::allTab() const {
  // This tab belongs to no suite, hence the empty id and the empty suite colour.
  auto tabBar = bar();
  // Without a bar the row is hidden and the empty look is never drawn.
  return tabBar ? suiteTabOf(tabBar->allTabLook(), QString(), {}) : SuiteTabRow{};
}

QVariantList EditorSuiteBarModel::tabs() const {
  QVariantList tabs;
  auto tabBar = bar();
  if (!tabBar) return tabs;
  for (const auto& suite : tabBar->firstRowSuites()) tabs.push_back(QVariant::fromValue(suiteTab(*tabBar, suite)));
  return tabs;
}

// The second row exists only while a parent suite is expanded. The parent's chip comes first, so
// two suites from secondRowSuites give three entries; isParentChip lets QML tell it from the tabs.
QVariantList EditorSuiteBarModel::subTabs() const {
  QVariantList tabs;
  auto tabBar = bar();
  if (!tabBar) return tabs;
  auto parent = tabBar->expandedParentSuite();
  if (!parent) return tabs;
  auto chip = suiteTabOf(tabBar->parentChipLook(*parent), qs(parent->id), suiteHexOf(*parent));
  chip.isParentChip = true;
  tabs.push_back(QVariant::fromValue(chip));
  for (const auto& suite : tabBar->secondRowSuites()) tabs.push_back(QVariant::fromValue(suiteTab(*tabBar, suite)));
  return tabs;
}

// Entries keep contextMenu's order, because chooseMenu passes an entry's index straight back to
// the bar.
QVariantList EditorSuiteBarModel::menu() {
  QVariantList entries;
  for (const auto& item : suites::SuiteTabBar::contextMenu())
    entries.push_back(QVariantMap{{"title", qs(item.title)},
                                  {"symbol", qs(item.icon)},
                                  {"destructive", item.destructive},
                                  {"dividerBefore", item.dividerBefore}});
  return entries;
}

void EditorSuiteBarModel::tapAll() {
  if (auto tabBar = bar()) tabBar->tapAll();
}

void EditorSuiteBarModel::tapSuite(const QString& suiteId) {
  auto tabBar = bar();
  auto id = uuidOf(suiteId);
  if (!tabBar || !id) return;
  // The suite is looked up anew by id, so a tap on one that has since gone does nothing. The
  // service pointer needs no test, as bar returned a value only because it exists.
  if (auto suite = screen_.viewModel()->suiteService()->suite(*id)) tabBar->tapSuite(*suite);
}

void EditorSuiteBarModel::tapChip(const QString& parentId) {
  auto tabBar = bar();
  auto id = uuidOf(parentId);
  if (!tabBar || !id) return;
  if (auto suite = screen_.viewModel()->suiteService()->suite(*id)) tabBar->tapParentChip(*suite);
}

void EditorSuiteBarModel::tapCreate() {
  if (auto tabBar = barCalling()) tabBar->tapCreate();
}

void EditorSuiteBarModel::chooseMenu(const QString& suiteId, int index) {
  auto id = uuidOf(suiteId);
  auto tabBar = barCalling();
  // Negative indexes are turned away before the cast, where -1 would become the largest
  // std::size_t.
  if (!tabBar || !id || index < 0) return;
  if (auto suite = screen_.viewModel()->suiteService()->suite(*id))
    tabBar->chooseFromContextMenu(static_cast<std::size_t>(index), *suite);
}

void EditorSuiteBarModel::setDropTargeted(const QString& suiteId, bool targeted) {
  auto tabBar = bar();
  auto id = uuidOf(suiteId);
  if (!tabBar || !id) return;
  auto suite = screen_.viewModel()->suiteService()->suite(*id);
  if (!suite) return;
  // The new bar knows nothing of the drag so far. It is given the remembered target, decides what
  // entering or leaving this suite means, and the result is read back.
  tabBar->isDropTargeted = dropTargeted_;
  tabBar->setTargeted(*suite, targeted);
  // Repeated events over the same tab leave the target unchanged and ring no signal.
  if (tabBar->isDropTargeted == dropTargeted_) return;
  dropTargeted_ = tabBar->isDropTargeted;
  emit dropTargetChanged();
}

// An empty string means that no suite is targeted.
QString EditorSuiteBarModel::dropTargetId() const { return dropTargeted_ ? qs(*dropTargeted_) : QString(); }

// False covers a missing service, a malformed id and an unknown suite, as well as a drop the bar
// itself turns down.
bool EditorSuiteBarModel::dropOnSuite(const QString& suiteId, const QStringList& payloads) {
  auto tabBar = bar();
  auto id = uuidOf(suiteId);
  if (!tabBar || !id) return false;
  auto suite = screen_.viewModel()->suiteService()->suite(*id);
  if (!suite) return false;
  std::vector<std::string> read;
  for (const auto& payload : payloads) read.push_back(payload.toStdString());
  return tabBar->handleDrop(*suite, read);
}

}  // namespace quarnel::ui::qt
