#include "app/ui/editor/tests_section.hpp"

#include "app/ui/editor/drag_drop_view_model.hpp"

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
    if (running != running_ && running && model.executingTestStack.empty()) scrolls.push_back({*running, Align::center});
    if (healing != healing_ && healing) scrolls.push_back({*healing, Align::trailing});
  }
  seen_ = true;
  lastStackTop_ = stackTop;
  running_ = running;
  healing_ = healing;
  return scrolls;
}

}  // namespace quarnel::ui::editor
