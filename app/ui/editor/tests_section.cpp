/*
 * Decides, from the view model and the id of a test being authored, which tests appear in the
 * strip and where it scrolls. stripColumns takes the list from displayedTests and filters it
 * through shouldShowTest. The two followers compare the current state with what they stored at
 * their last update, so several changes between two calls are seen as one.
 */
#include "app/ui/editor/tests_section.hpp"

#include "app/ui/editor/drag_drop_view_model.hpp"

#include "app/exploration/round_support.hpp"
#include "app/model/annotation_interactions.hpp"

namespace quarnel::ui::editor {
namespace {

std::optional<base::Uuid> idOf(const model::TestPtr& test) {
  return test ? std::optional(test->id()) : std::nullopt;
}

}  // namespace

bool sectionIsBusy(const DragDropViewModel& model, const std::optional<base::Uuid>& authoringTestId) {
  return model.currentRunningTest != nullptr || authoringTestId.has_value();
}

std::vector<model::TestPtr> displayedTests(const DragDropViewModel& model,
                                           const std::optional<base::Uuid>& authoringTestId) {
  std::vector<model::TestPtr> list;
  if (model.currentRunningTest) {
    if (!model.executingTestStack.empty()) {
      list = model.executingTestStack;
    } else {
      list.push_back(model.currentRunningTest);
    }
    if (model.healingTest) list.push_back(model.healingTest);
    return list;
  }
  // The authored test leads, and its own entry in the execution stack is skipped so that it gets
  // one column. An id that matches no test falls through to the filtered list.
  if (authoringTestId) {
    for (const auto& test : model.tests) {
      if (test->id() != *authoringTestId) continue;
      list.push_back(test);
      for (const auto& executing : model.executingTestStack)
        if (executing && executing->id() != test->id()) list.push_back(executing);
      if (model.healingTest) list.push_back(model.healingTest);
      return list;
    }
  }
  return model.filteredTests();
}

bool takesPartInRun(const model::Test& test, const DragDropViewModel& model,
                    const std::optional<base::Uuid>& authoringTestId) {
  if (model.currentRunningTest && model.currentRunningTest->id() == test.id()) return true;
  for (const auto& executing : model.executingTestStack)
    if (executing && executing->id() == test.id()) return true;
  return authoringTestId && *authoringTestId == test.id();
}

bool shouldShowTest(const model::Test& test, const DragDropViewModel& model,
                    const std::optional<base::Uuid>& authoringTestId) {
  if (!sectionIsBusy(model, authoringTestId)) return true;
  if (model.healingTest && model.healingTest->id() == test.id()) return true;
  return takesPartInRun(test, model, authoringTestId);
}

std::vector<model::TestPtr> stripColumns(const DragDropViewModel& model,
                                         const std::optional<base::Uuid>& authoringTestId) {
  std::vector<model::TestPtr> shown;
  // Execution stack entries may be null, so they are dropped here. If the authoring id matched no
  // test, this filter also removes the filtered tests that take no part.
  for (const auto& test : displayedTests(model, authoringTestId))
    if (test && shouldShowTest(*test, model, authoringTestId)) shown.push_back(test);
  return shown;
}

std::string dropScrollTarget(const model::Test& test, const base::Uuid& itemId) {
  const auto& steps = test.toolboxItems();
  if (!steps.empty() && steps.back()->id() == itemId) return "bottom";
  return itemId.string();
}

std::vector<StripFollower::Scroll> StripFollower::update(const DragDropViewModel& model) {
  auto stackTop = model.executingTestStack.empty() ? std::nullopt : idOf(model.executingTestStack.back());
  auto running = idOf(model.currentRunningTest);
  auto healing = idOf(model.healingTest);
  std::vector<Scroll> scrolls;
  if (seen_) {
    if (stackTop != lastStackTop_ && stackTop) scrolls.push_back({*stackTop, Align::trailing});
    // With a stack present, its top already asks for a scroll, so the running test adds none.
    if (running != running_ && running && model.executingTestStack.empty()) scrolls.push_back({*running, Align::center});
    if (healing != healing_ && healing) scrolls.push_back({*healing, Align::trailing});
  }
  // The state is stored even when nothing scrolls; otherwise the first look would never end and
  // old changes would fire later.
  seen_ = true;
  lastStackTop_ = stackTop;
  running_ = running;
  healing_ = healing;
  return scrolls;
}

std::optional<base::Uuid> authoringScrollTarget(const model::Test& test) {
  const auto& steps = test.toolboxItems();
  if (steps.empty()) return std::nullopt;
  // Searched from the end, so the newest reasoning step wins even when other steps follow it.
  for (auto step = steps.rbegin(); step != steps.rend(); ++step)
    if (dynamic_cast<const model::ExplorationReasoningInteraction*>((*step)->interaction().get())) return (*step)->id();
  // For the steps tap, scroll, terminate the target is scroll; a lone terminate step is its own
  // target.
  if (steps.size() >= 2 && exploration::isTerminateAppStep(*steps.back())) return steps[steps.size() - 2]->id();
  return steps.back()->id();
}

std::vector<ColumnFollower::Scroll> ColumnFollower::update(const DragDropViewModel& model,
                                                           const std::optional<base::Uuid>& authoringTestId) {
  std::vector<Scroll> scrolls;
  auto running = idOf(model.currentRunningTest);
  // Going from A to B yields a scroll for B only; going from A to nothing yields one for A, which
  // is why the old id is read before it is overwritten.
  if (seen_ && running != running_) {
    if (running) scrolls.push_back({*running, "top"});
    else if (running_) scrolls.push_back({*running_, "top"});
  }
  running_ = running;

  model::TestPtr authored;
  if (authoringTestId)
    for (const auto& test : model.tests)
      if (test && test->id() == *authoringTestId) authored = test;
  const std::size_t count = authored ? authored->toolboxItems().size() : 0;
  // Growth counts only within the same authored test: 3 steps becoming 4 scrolls, but a switch to
  // another test with 5 steps just records the 5.
  const bool grew = seen_ && authored && authored_ == authoringTestId && count > authoredSteps_;
  const bool dropAsks = model.lastDropScrollTarget && authoringTestId && model.lastDropScrollTarget->testId == *authoringTestId;
  if (grew && !dropAsks)
    if (auto target = authoringScrollTarget(*authored)) scrolls.push_back({*authoringTestId, target->string(), Scroll::Anchor::bottom});
  // The count is stored even when a drop held the scroll back, so that step is not scrolled to
  // later. A test not found clears the id, and its return counts as a first look.
  authored_ = authored ? authoringTestId : std::nullopt;
  authoredSteps_ = count;
  seen_ = true;
  return scrolls;
}

}  // namespace quarnel::ui::editor
