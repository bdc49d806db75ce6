// The schedule event editor's two menus as the window draws them: the test menu, grouped the
// way the project's suites group its tests, and the suite menu, a parent suite opening onto
// itself and its children. Each entry says what choosing it selects; the window only draws.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/test.hpp"
#include "app/projects/window_services.hpp"
#include "base/uuid.hpp"

namespace quarnel::suites {
class SuiteService;
}

namespace quarnel::scheduler {

inline constexpr std::string_view kSelectSuiteText = "Select a suite...";

struct EditorMenuEntry {
  enum class Kind { choice, submenu, divider, note };
  Kind kind = Kind::choice;
  std::string title;
  std::optional<std::string> colorHex;   // a suite's dot before the title
  std::optional<std::string> symbol;     // an image before the title
  std::optional<std::string> detail;     // secondary text after the title, "(3 params)"
  bool checked = false;                  // the current choice: a checkmark at the end
  std::optional<base::Uuid> value;       // what a choice selects; none clears the selection
  std::vector<EditorMenuEntry> entries;  // a submenu's own

  bool operator==(const EditorMenuEntry&) const = default;
};

// "— None —", then the tests flat when the project has no top-level suite (or there is no suite
// service to group by), else one submenu per top-level suite (its sub-suites' submenus, then its
// direct tests after a divider) and, after a divider, "Unassigned" for the tests in no suite.
// Also the run-test step editor's menu of the test it runs.
std::vector<EditorMenuEntry> testMenuEntries(const suites::SuiteService* suites, std::vector<model::TestPtr> tests,
                                             const std::optional<base::Uuid>& selectedTestId);

// "Select a suite...", then each top-level suite: a choice when it has no children, else a
// submenu of the suite itself, a divider and its children. The chosen suite is checked.
std::vector<EditorMenuEntry> suiteMenuEntries(const std::vector<projects::Suite>& suites,
                                              const std::optional<base::Uuid>& selectedSuiteId);

// The closed suite menu: the chosen suite (at any level) with its dot, or the placeholder.
struct SuiteMenuLabel {
  std::string text;
  std::optional<std::string> colorHex;
  bool isPlaceholder = true;
};
SuiteMenuLabel suiteMenuLabel(const std::vector<projects::Suite>& suites, const std::optional<base::Uuid>& selectedSuiteId);

}  // namespace quarnel::scheduler
