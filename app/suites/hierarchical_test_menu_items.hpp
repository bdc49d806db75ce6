// The entries of a menu that picks one test, or none, grouped the way the suites group them:
// a submenu per top-level suite, sub-suites inside it, and "Unassigned" last.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/test.hpp"
#include "app/suites/suite_service.hpp"

namespace quarnel::suites {

class HierarchicalTestMenuItems {
 public:
  static constexpr std::string_view kNoneText = "\u2014 None \u2014";
  static constexpr std::string_view kNoTestsText = "No tests";
  static constexpr std::string_view kUnassignedText = "Unassigned";
  static constexpr std::string_view kUnassignedIcon = "tray";

  struct TestRow {
    base::Uuid testId;
    std::string name;
    std::optional<std::string> parameterText;  // "(3 params)"
    bool checked = false;
  };
  // One submenu: its rows, or sub-submenus then (after a divider) the parent's direct tests.
  struct Submenu {
    std::optional<Suite> suite;  // none: "Unassigned"
    std::vector<Submenu> subSuites;
    std::vector<TestRow> rows;
    bool dividerBeforeRows = false;
    bool showsNoTests = false;
  };
  struct Entries {
    std::vector<TestRow> flat;       // the form without top-level suites
    std::vector<Submenu> submenus;   // the grouped form
    std::optional<Submenu> unassigned;  // after a divider
  };

  HierarchicalTestMenuItems(const SuiteService& suites, std::vector<model::TestPtr> tests, std::optional<base::Uuid> selectedTestId);

  Entries entries() const;
  // The flat form over tests without any suite service: by index, stable.
  static std::vector<TestRow> flatRows(std::vector<model::TestPtr> tests, const std::optional<base::Uuid>& selectedTestId);

  // By index, stable.
  std::vector<model::TestPtr> suiteTests(const Suite& suite) const;
  std::vector<model::TestPtr> directTests(const Suite& parent) const;
  std::vector<model::TestPtr> unassignedTests() const;

 private:
  std::vector<model::TestPtr> sortedWhere(const std::function<bool(const base::Uuid&)>& keep) const;
  std::vector<TestRow> rows(const std::vector<model::TestPtr>& tests) const;

  const SuiteService& suites_;
  std::vector<model::TestPtr> tests_;
  std::optional<base::Uuid> selected_;
};

}  // namespace quarnel::suites
