// Which tests get a column in the editor's strip, and how the strip follows a run, without Qt.
// While a run or an authoring session is under way the strip narrows to the tests taking part
// (the running test or its execution stack, outermost first, the healing test last, the
// authored test first); otherwise it shows the filtered tests. The follower tells which column
// to bring into view when the run enters a test, a nested test or a healing round.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/model/test.hpp"
#include "base/uuid.hpp"

namespace quarnel::ui::editor {

class DragDropViewModel;

// A run is under way, or an authoring session writes a test.
bool sectionIsBusy(const DragDropViewModel& model, const std::optional<base::Uuid>& authoringTestId);
// The tests of the strip, in order.
std::vector<model::TestPtr> displayedTests(const DragDropViewModel& model, const std::optional<base::Uuid>& authoringTestId);
// Whether a test is the running one, in the run's execution stack, or the one being authored
// (the test a Stop or a running look belongs to; the healing test is not counted).
bool takesPartInRun(const model::Test& test, const DragDropViewModel& model,
                    const std::optional<base::Uuid>& authoringTestId);
// Whether a test of that list gets its column: always while nothing is busy; otherwise only a
// test taking part (execution stack, running, healing or authored).
bool shouldShowTest(const model::Test& test, const DragDropViewModel& model,
                    const std::optional<base::Uuid>& authoringTestId);
// The columns the strip draws: the displayed tests that show.
std::vector<model::TestPtr> stripColumns(const DragDropViewModel& model, const std::optional<base::Uuid>& authoringTestId);

// Where a test column scrolls after a drop: "bottom" (the rule after its last step, with the
// bottom anchor) when the dropped step is the test's last step, else the step's id.
std::string dropScrollTarget(const model::Test& test, const base::Uuid& itemId);

// Brings the column a run moves to into view: the innermost test of the execution stack and the
// healing test at the trailing edge, a plain run's test in the centre. Fires on changes only,
// never for the first look and never for a value that became empty.
class StripFollower {
 public:
  enum class Align { trailing, center };
  struct Scroll {
    base::Uuid testId;
    Align align = Align::center;
    bool operator==(const Scroll&) const = default;
  };
  std::vector<Scroll> update(const DragDropViewModel& model);

 private:
  bool seen_ = false;
  std::optional<base::Uuid> lastStackTop_, running_, healing_;
};

// Where a column that an authoring session writes follows its new steps to (with the list's
// lower edge): the newest reasoning step; without one, the step before a closing terminate-app
// step when there is one before it, else the last step. None for a test without steps.
std::optional<base::Uuid> authoringScrollTarget(const model::Test& test);

// A column's own scrolls, beside the strip's: to its top as its test's run starts, and again as
// that run ends with nothing else running (a run that passes on to another test moves only the
// other's column); and to the authoring target each time the authored test gains steps, unless
// a drop into it asks for its own scroll. Fires on changes only, never for the first look.
class ColumnFollower {
 public:
  struct Scroll {
    base::Uuid testId;
    std::string to;  // "top", or a step's id
    enum class Anchor { top, bottom } anchor = Anchor::top;
    bool operator==(const Scroll&) const = default;
  };
  std::vector<Scroll> update(const DragDropViewModel& model, const std::optional<base::Uuid>& authoringTestId);

 private:
  bool seen_ = false;
  std::optional<base::Uuid> running_;
  std::optional<base::Uuid> authored_;
  std::size_t authoredSteps_ = 0;
};

}  // namespace quarnel::ui::editor
