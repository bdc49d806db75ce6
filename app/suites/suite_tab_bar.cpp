/*
 * Derives everything the suite tabs show from the service's selected suite id and suite tree, and
 * turns taps and drops into changes on that service. The step everything hangs on is which
 * top-level suite counts as expanded: highlighting, the second row and the chevrons follow from
 * it, so a tap only has to set or clear the selected id. Counts match the tests given at
 * construction against the ids the service holds. A drop is answered at once, but its change is
 * posted to the main executor.
 */
#include "app/suites/suite_tab_bar.hpp"

#include <algorithm>

namespace quarnel::suites {

SuiteTabBar::SuiteTabBar(SuiteService& suites, base::Executor& mainExecutor, std::vector<model::TestPtr> tests, Actions actions)
    : suites_(suites), mainExecutor_(mainExecutor), tests_(std::move(tests)), actions_(std::move(actions)) {}

int SuiteTabBar::testCount(const Suite& suite) const {
  // Counting the bar's own tests against a set counts a test once even if it is in the parent and
  // a sub-suite. Member ids without a test in the list add nothing.
  auto ids = suites_.testIdsIncludingSubSuitesSet(suite.id);
  return static_cast<int>(std::count_if(tests_.begin(), tests_.end(), [&](const auto& test) { return ids.contains(test->id()); }));
}

// A selected sub-suite expands its parent; a selected top-level suite expands itself, but only if
// it has sub-suites. An id the service does not find expands nothing.
std::optional<Suite> SuiteTabBar::expandedParentSuite() const {
  const auto& selected = suites_.selectedSuiteId.value();
  if (!selected) return std::nullopt;
  auto suite = suites_.suite(*selected);
  if (!suite) return std::nullopt;
  if (suite->parentId) return suites_.suite(*suite->parentId);
  if (suites_.hasSubSuites(suite->id)) return suite;
  return std::nullopt;
}

bool SuiteTabBar::isHighlighted(const Suite& suite) const {
  if (suites_.selectedSuiteId.value() == suite.id) return true;
  auto expanded = expandedParentSuite();
  // Keeps the parent lit while one of its sub-suites is the selected one.
  return expanded && expanded->id == suite.id && suites_.hasSubSuites(suite.id);
}

std::vector<Suite> SuiteTabBar::secondRowSuites() const {
  auto parent = expandedParentSuite();
  return parent ? suites_.subSuites(parent->id) : std::vector<Suite>{};
}

SuiteTabBar::TabLook SuiteTabBar::allTabLook() const {
  bool selected = !suites_.selectedSuiteId.value();
  TabLook look;
  look.title = "All";
  look.count = static_cast<int>(tests_.size());
  look.semibold = selected;
  look.contentOpacity = selected ? 1.0 : 0.5;
  look.fill = {Tint::Colour::white, selected ? 0.25 : 0.06};
  look.border = selected ? Tint{Tint::Colour::white, 0.4} : Tint{Tint::Colour::clear, 1};
  look.countPill = {Tint::Colour::white, 0.2};
  return look;
}

SuiteTabBar::TabLook SuiteTabBar::suiteTabLook(const Suite& suite) const {
  bool highlighted = isHighlighted(suite);
  int count = testCount(suite);
  bool empty = count == 0;
  bool targeted = isTargeted(suite);
  TabLook look;
  look.title = suite.name;
  look.count = count;
  look.semibold = highlighted;
  // Highlight wins over emptiness: an empty suite that is highlighted still gets 1.0, not 0.3.
  look.contentOpacity = highlighted ? 1.0 : empty ? 0.3 : 0.5;
  look.fill = {Tint::Colour::suite, highlighted ? 0.4 : empty ? 0.04 : 0.09};
  // The drop marker replaces the highlight's border; the fill still shows the highlight.
  if (targeted) {
    look.border = {Tint::Colour::white, 1};
    look.borderWidth = 2;
  } else {
    look.border = highlighted ? Tint{Tint::Colour::suite, 0.65} : Tint{Tint::Colour::clear, 1};
  }
  look.countPill = {Tint::Colour::suite, 0.3};
  look.dot = Tint{Tint::Colour::suite, 1};
  look.scale = targeted ? 1.05 : 1.0;
  if (suites_.hasSubSuites(suite.id)) {
    auto expanded = expandedParentSuite();
    look.chevron = expanded && expanded->id == suite.id ? "chevron.down" : "chevron.right";
  }
  look.enabled = !empty;
  return look;
}

SuiteTabBar::TabLook SuiteTabBar::parentChipLook(const Suite& parent) const {
  bool selected = suites_.selectedSuiteId.value() == parent.id;
  TabLook look;
  look.title = "All " + parent.name;
  look.count = testCount(parent);
  look.semibold = selected;
  look.contentOpacity = selected ? 1.0 : 0.5;
  look.fill = {Tint::Colour::suite, selected ? 0.4 : 0.09};
  look.border = selected ? Tint{Tint::Colour::suite, 0.65} : Tint{Tint::Colour::clear, 1};
  look.countPill = {Tint::Colour::suite, 0.3};
  look.dot = Tint{Tint::Colour::suite, 1};
  return look;
}

std::vector<SuiteTabBar::ContextMenuItem> SuiteTabBar::contextMenu() {
  return {{"Edit Suite", "pencil", false, false},
          {"View Analytics", "chart.line.uptrend.xyaxis", false, false},
          {"Delete Suite", "trash", true, true}};
}

// The item is an index into the list contextMenu returns, so the two orders must change together.
// Another index or an unset callback does nothing.
void SuiteTabBar::chooseFromContextMenu(std::size_t item, const Suite& suite) const {
  const std::function<void(const Suite&)>* action = nullptr;
  if (item == 0) action = &actions_.onEditSuite;
  if (item == 1) action = &actions_.onShowSuiteAnalytics;
  if (item == 2) action = &actions_.onDeleteSuite;
  if (action && *action) (*action)(suite);
}

void SuiteTabBar::tapSuite(const Suite& suite) {
  if (testCount(suite) == 0) return;
  // This also holds while a sub-suite is selected, so tapping its parent goes to "All" rather than
  // to the parent. Without sub-suites, a second tap keeps the selection.
  if (suites_.hasSubSuites(suite.id) && isHighlighted(suite)) {
    suites_.selectedSuiteId.set(std::nullopt);
    return;
  }
  suites_.selectedSuiteId.set(suite.id);
}

bool SuiteTabBar::handleDrop(const Suite& suite, const std::vector<std::string>& payloads) {
  if (payloads.empty()) return false;
  std::optional<model::TestDragObject> dragged;
  try {
    dragged = model::TestDragObject::fromPayload(payloads.front());
  } catch (const Error&) {
    return true;  // accepted already; an unreadable payload changes nothing
  }
  auto* service = &suites_;
  // Captures ids by value and the service by pointer, so the task needs neither this bar nor the
  // suite reference when it runs. The service must still exist then.
  mainExecutor_.post([service, testId = dragged->testId, suiteId = suite.id] { service->addTests(testId, suiteId); });
  return true;
}

}  // namespace quarnel::suites
