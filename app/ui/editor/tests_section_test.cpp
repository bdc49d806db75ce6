#include "app/ui/editor/tests_section.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/model/pointer_interactions.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::editor {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

struct Strip : ::testing::Test {
  Strip()
      : files([this] { return home.root() / "Projects"; }, nullptr), library([this] { return home.root(); }) {
    model = DragDropViewModel::create({.mainExecutor = &main, .files = &files, .userDefinedManager = &library});
    fs::create_directories(home.root() / "Projects" / "Shop");
    model->currentProject = projects::Project{base::Uuid::random(), "Shop", home.root() / "Projects" / "Shop", {}};
    for (const auto* name : {"A", "B", "C", "D"})
      model->tests.push_back(model::Test::make(base::Uuid::random(), name, {}, static_cast<std::int64_t>(model->tests.size())));
  }
  model::TestPtr test(const std::string& name) const {
    for (const auto& each : model->tests)
      if (each->name() == name) return each;
    return nullptr;
  }
  static Names names(const std::vector<model::TestPtr>& tests) {
    Names out;
    for (const auto& each : tests) out.push_back(each->name());
    return out;
  }

  testing::TemporaryHome home;
  testing::ManualExecutor main;
  projects::ProjectFileManager files;
  templates::UserDefinedInteractionManager library;
  std::shared_ptr<DragDropViewModel> model;
};

TEST_F(Strip, ARunOrAnAuthoringSessionNarrowsTheStripToTheTestsTakingPart) {
  struct Case {
    std::string name;
    std::string running;
    Names stack;
    std::string healing;
    std::string authoring;  // "?" for an id that names no test
    Names displayed, columns;
  };
  const std::vector<Case> cases{
      {"nothing under way: every filtered test", "", {}, "", "", {"A", "B", "C", "D"}, {"A", "B", "C", "D"}},
      {"a plain run: its test alone", "B", {}, "", "", {"B"}, {"B"}},
      {"a plain run that heals: the healing test last", "B", {}, "D", "", {"B", "D"}, {"B", "D"}},
      {"a nested run: the stack, outermost first", "C", {"A", "C"}, "", "", {"A", "C"}, {"A", "C"}},
      {"authoring a test of the stack: it comes once, first", "", {"A", "C"}, "", "C", {"C", "A"}, {"C", "A"}},
      {"authoring an unknown test: only the tests taking part keep columns", "", {"B"}, "", "?",
       {"A", "B", "C", "D"}, {"B"}},
  };
  for (const auto& c : cases) {
    model->currentRunningTest = c.running.empty() ? nullptr : test(c.running);
    model->executingTestStack.clear();
    for (const auto& name : c.stack) model->executingTestStack.push_back(test(name));
    model->healingTest = c.healing.empty() ? nullptr : test(c.healing);
    std::optional<base::Uuid> authoring;
    if (c.authoring == "?") authoring = base::Uuid::random();
    else if (!c.authoring.empty()) authoring = test(c.authoring)->id();
    EXPECT_EQ(names(displayedTests(*model, authoring)), c.displayed) << c.name;
    EXPECT_EQ(names(stripColumns(*model, authoring)), c.columns) << c.name;
  }
}

TEST_F(Strip, TheFollowerScrollsOnChangesOnlyToWhereTheRunWent) {
  using Align = StripFollower::Align;
  using Scrolls = std::vector<StripFollower::Scroll>;
  StripFollower follower;
  model->currentRunningTest = test("B");
  EXPECT_TRUE(follower.update(*model).empty()) << "the first look scrolls nothing";

  model->currentRunningTest = nullptr;
  EXPECT_TRUE(follower.update(*model).empty()) << "a run that ended scrolls nothing";
  model->currentRunningTest = test("C");
  EXPECT_EQ(follower.update(*model), (Scrolls{{test("C")->id(), Align::center}})) << "a plain run centres its test";
  EXPECT_TRUE(follower.update(*model).empty()) << "no change, no scroll";

  model->executingTestStack = {test("C"), test("A")};
  model->currentRunningTest = test("A");
  EXPECT_EQ(follower.update(*model), (Scrolls{{test("A")->id(), Align::trailing}})) << "a nested test at the trailing edge";
  model->healingTest = test("D");
  EXPECT_EQ(follower.update(*model), (Scrolls{{test("D")->id(), Align::trailing}}));
}

TEST(DropScroll, TheLastStepScrollsToTheBottomRuleAndAnyOtherToItself) {
  auto step = [](const std::string& title) {
    return model::ToolboxItem::make(title, std::make_shared<model::TapInteraction>());
  };
  auto first = step("first"), last = step("last");
  auto test = model::Test::make(base::Uuid::random(), "T", {first, last}, 0);
  EXPECT_EQ(dropScrollTarget(*test, last->id()), "bottom");
  EXPECT_EQ(dropScrollTarget(*test, first->id()), first->id().string());
}

}  // namespace
}  // namespace quarnel::ui::editor
