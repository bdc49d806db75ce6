#include "app/suites/hierarchical_test_menu_items.hpp"

#include <algorithm>

namespace quarnel::suites {

HierarchicalTestMenuItems::HierarchicalTestMenuItems(const SuiteService& suites, std::vector<model::TestPtr> tests,
                                           std::optional<base::Uuid> selectedTestId)
    : suites_(suites), tests_(std::move(tests)), selected_(selectedTestId) {}

std::vector<model::TestPtr> HierarchicalTestMenuItems::sortedWhere(const std::function<bool(const base::Uuid&)>& keep) const {
  std::vector<model::TestPtr> kept;
  for (const auto& test : tests_)
    if (keep(test->id())) kept.push_back(test);
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a->index() < b->index(); });
  return kept;
}

std::vector<model::TestPtr> HierarchicalTestMenuItems::suiteTests(const Suite& suite) const {
  auto ids = suites_.testIds(suite.id);
  return sortedWhere([&](const base::Uuid& id) { return ids.contains(id); });
}

std::vector<model::TestPtr> HierarchicalTestMenuItems::directTests(const Suite& parent) const {
  auto ids = suites_.testIds(parent.id);
  for (const auto& sub : suites_.subSuites(parent.id))
    for (const auto& id : suites_.testIds(sub.id)) ids.erase(id);
  return sortedWhere([&](const base::Uuid& id) { return ids.contains(id); });
}

std::vector<model::TestPtr> HierarchicalTestMenuItems::unassignedTests() const {
  std::set<base::Uuid> all;
  for (const auto& test : tests_) all.insert(test->id());
  auto unassigned = suites_.unassignedTestIds(all);
  return sortedWhere([&](const base::Uuid& id) { return unassigned.contains(id); });
}

namespace {

std::vector<HierarchicalTestMenuItems::TestRow> rowsOf(const std::vector<model::TestPtr>& tests,
                                                  const std::optional<base::Uuid>& selected) {
  std::vector<HierarchicalTestMenuItems::TestRow> rows;
  for (const auto& test : tests) {
    auto parameters = test->parameterNames().size();
    std::optional<std::string> parameterText;
    if (parameters > 0) parameterText = "(" + std::to_string(parameters) + " params)";
    rows.push_back({test->id(), test->name(), parameterText, selected == test->id()});
  }
  return rows;
}

}  // namespace

std::vector<HierarchicalTestMenuItems::TestRow> HierarchicalTestMenuItems::rows(const std::vector<model::TestPtr>& tests) const {
  return rowsOf(tests, selected_);
}

std::vector<HierarchicalTestMenuItems::TestRow> HierarchicalTestMenuItems::flatRows(std::vector<model::TestPtr> tests,
                                                                          const std::optional<base::Uuid>& selectedTestId) {
  std::stable_sort(tests.begin(), tests.end(), [](const auto& a, const auto& b) { return a->index() < b->index(); });
  return rowsOf(tests, selectedTestId);
}

HierarchicalTestMenuItems::Entries HierarchicalTestMenuItems::entries() const {
  Entries entries;
  auto topLevel = suites_.topLevelSuites();
  if (topLevel.empty()) {
    entries.flat = rows(sortedWhere([](const base::Uuid&) { return true; }));
    return entries;
  }
  for (const auto& suite : topLevel) {
    Submenu menu;
    menu.suite = suite;
    auto subs = suites_.subSuites(suite.id);
    if (subs.empty()) {
      menu.rows = rows(suiteTests(suite));
      menu.showsNoTests = menu.rows.empty();
    } else {
      for (const auto& sub : subs) {
        Submenu subMenu;
        subMenu.suite = sub;
        subMenu.rows = rows(suiteTests(sub));
        subMenu.showsNoTests = subMenu.rows.empty();
        menu.subSuites.push_back(std::move(subMenu));
      }
      menu.rows = rows(directTests(suite));
      menu.dividerBeforeRows = !menu.rows.empty();
    }
    entries.submenus.push_back(std::move(menu));
  }
  auto unassigned = unassignedTests();
  if (!unassigned.empty()) {
    Submenu menu;
    menu.rows = rows(unassigned);
    entries.unassigned = std::move(menu);
  }
  return entries;
}

}  // namespace quarnel::suites
