/*
 * Builds both editor menus as trees of plain EditorMenuEntry values, kept nowhere between calls.
 * For the test menu, HierarchicalTestMenuItems does the grouping and the code here only translates
 * its rows and submenus, recursing through nested suites. The suite menu and its closed label work
 * straight from the flat suite list, where parent links decide what is nested. In both menus the
 * first entry carries no value, so choosing it clears the selection.
 */
#include "app/scheduler/schedule_editor_menus.hpp"

#include "app/scheduler/schedule_event_editor.hpp"
#include "app/suites/hierarchical_test_menu_items.hpp"

namespace quarnel::scheduler {
namespace {

using MenuKind = EditorMenuEntry::Kind;
using TestMenu = suites::HierarchicalTestMenuItems;

EditorMenuEntry divider() { return {.kind = MenuKind::divider}; }

EditorMenuEntry testChoice(const TestMenu::TestRow& row) {
  return {.kind = MenuKind::choice, .title = row.name, .detail = row.parameterText, .checked = row.checked, .value = row.testId};
}

void addRows(std::vector<EditorMenuEntry>& into, const std::vector<TestMenu::TestRow>& rows) {
  for (const auto& row : rows) into.push_back(testChoice(row));
}

// Recurses through the sub-suites, so the menu nests as deep as the groups do. The append order is
// the display order: sub-suites, the note, the divider, then the direct tests.
EditorMenuEntry submenu(const TestMenu::Submenu& group) {
  EditorMenuEntry entry{.kind = MenuKind::submenu};
  if (group.suite) {
    entry.title = group.suite->name;
    entry.colorHex = group.suite->colorHex;
  } else {
    entry.title = std::string(TestMenu::kUnassignedText);
    entry.symbol = std::string(TestMenu::kUnassignedIcon);
  }
  for (const auto& sub : group.subSuites) entry.entries.push_back(submenu(sub));
  if (group.showsNoTests) entry.entries.push_back({.kind = MenuKind::note, .title = std::string(TestMenu::kNoTestsText)});
  if (group.dividerBeforeRows) entry.entries.push_back(divider());
  addRows(entry.entries, group.rows);
  return entry;
}

// An empty selection never equals a suite's id, so with nothing selected no suite is checked.
EditorMenuEntry suiteChoice(const projects::Suite& suite, const std::optional<base::Uuid>& selected) {
  return {.kind = MenuKind::choice, .title = suite.name, .colorHex = suite.colorHex, .checked = selected == suite.id,
          .value = suite.id};
}

}  // namespace

std::vector<EditorMenuEntry> testMenuEntries(const suites::SuiteService* suites, std::vector<model::TestPtr> tests,
                                             const std::optional<base::Uuid>& selectedTestId) {
  std::vector<EditorMenuEntry> entries{{.kind = MenuKind::choice, .title = std::string(TestMenu::kNoneText)}};
  if (!suites) {
    addRows(entries, TestMenu::flatRows(std::move(tests), selectedTestId));
    return entries;
  }
  auto menu = TestMenu(*suites, std::move(tests), selectedTestId).entries();
  // Each part is added without asking which layout was chosen, since an empty list adds nothing.
  addRows(entries, menu.flat);
  for (const auto& group : menu.submenus) entries.push_back(submenu(group));
  if (menu.unassigned) {
    entries.push_back(divider());
    entries.push_back(submenu(*menu.unassigned));
  }
  return entries;
}

std::vector<EditorMenuEntry> suiteMenuEntries(const std::vector<projects::Suite>& suites,
                                              const std::optional<base::Uuid>& selectedSuiteId) {
  std::vector<EditorMenuEntry> entries{{.kind = MenuKind::choice, .title = std::string(kSelectSuiteText)}};
  for (const auto& top : topLevelSuites(suites)) {
    auto children = childSuites(suites, top.id);
    if (children.empty()) {
      entries.push_back(suiteChoice(top, selectedSuiteId));
      continue;
    }
    EditorMenuEntry group{.kind = MenuKind::submenu, .title = top.name, .colorHex = top.colorHex};
    // A submenu entry has no value of its own, so the parent is repeated inside it; without this
    // line a suite with children could not be chosen.
    group.entries.push_back(suiteChoice(top, selectedSuiteId));
    group.entries.push_back(divider());
    for (const auto& child : children) group.entries.push_back(suiteChoice(child, selectedSuiteId));
    entries.push_back(std::move(group));
  }
  return entries;
}

// Searches the whole flat list, so a sub-suite is found without its parent. A selected id that is
// not in the list gives the placeholder, just as no selection does.
SuiteMenuLabel suiteMenuLabel(const std::vector<projects::Suite>& suites, const std::optional<base::Uuid>& selectedSuiteId) {
  if (selectedSuiteId)
    for (const auto& suite : suites)
      if (suite.id == *selectedSuiteId) return {suite.name, suite.colorHex, false};
  return {std::string(kSelectSuiteText), std::nullopt, true};
}

}  // namespace quarnel::scheduler
