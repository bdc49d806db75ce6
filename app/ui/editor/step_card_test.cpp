/*
 * Checks the looks derived for a step from its kind, its place and its run status, then the path
 * from the pencil to the screen's list of edit columns. The first two tests need only steps held
 * in memory; the last builds a view model and a screen over a temporary home, and calls the same
 * function with one condition changed at a time.
 */
#include "app/ui/editor/step_card.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/ui/editor/editor_screen.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::editor {
namespace {

namespace fs = std::filesystem;

// Makes a user-defined step from a fresh template with a random id, so no two calls share a
// template. The two flags are the ones the looks depend on: the first picks the badge, the second
// decides on the pencil button.
model::ToolboxItemPtr instanceStep(bool modified, bool inTest) {
  model::UserDefinedTemplate source;
  source.id = base::Uuid::random();
  source.name = "Sign in";
  auto instance = std::make_shared<model::UserDefinedInteraction>(source);
  instance->setIsModified(modified);
  auto step = model::ToolboxItem::make("SIGN IN", instance);
  step->setPartOfTest(inTest);
  return step;
}

TEST(StepCard, BadgesAndButtonsFollowTheStepsKindAndPlace) {
  auto remembered = std::make_shared<model::TapInteraction>();
  remembered->setMemoryEnabled(true);
  auto forgetful = std::make_shared<model::TapInteraction>();
  forgetful->setMemoryEnabled(false);
  struct Case {
    std::string name;
    model::ToolboxItemPtr step;
    StepCardLooks looks;
  };
  // Each case names only the looks that are on. The comparison covers the whole struct, so a badge
  // that appears where it isn't listed fails the case too.
  const std::vector<Case> cases{
      {"an instance in a test", instanceStep(false, true), {.templateBadge = true, .editUserDefinedButton = true}},
      {"a changed instance: the pencil badge alone", instanceStep(true, true),
       {.modifiedBadge = true, .editUserDefinedButton = true}},
      {"a template tile in the toolbox", instanceStep(false, false), {.templateBadge = true}},
      {"a tap remembered", model::ToolboxItem::make("TAP", remembered), {.memoryBadge = true}},
      {"a tap not remembered", model::ToolboxItem::make("TAP", forgetful), {}},
      {"a delay, which nothing remembers", model::ToolboxItem::make("DELAY", std::make_shared<model::DelayInteraction>()), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(stepCardLooks(*c.step), c.looks) << c.name;
}

TEST(StepCard, OnlyARunningStepsGlowPulses) {
  auto step = model::ToolboxItem::make("TAP", std::make_shared<model::TapInteraction>());
  for (auto [status, pulses] : std::vector<std::pair<model::RunningStatus, bool>>{{model::RunningStatus::notRunning, false},
                                                                                  {model::RunningStatus::running, true},
                                                                                  {model::RunningStatus::success, false},
                                                                                  {model::RunningStatus::failed, false}}) {
    // One step goes through all four states, so the glow must follow the present status and can't
    // stick after the step has run.
    step->setRunningStatus(status);
    EXPECT_EQ(stepCardLooks(*step).glowPulses, pulses);
  }
}

TEST(StepCard, ThePencilOpensTheInstanceColumnUnlessATestIsActive) {
  // The home, executors and managers are declared before the model and the screen, which receive
  // pointers to them, so they are destroyed after those locals.
  testing::TemporaryHome home;
  testing::ManualExecutor main, background;
  projects::ProjectFileManager files([&] { return home.root() / "Projects"; }, nullptr);
  templates::UserDefinedInteractionManager library([&] { return home.root(); });
  auto model = DragDropViewModel::create({.mainExecutor = &main, .files = &files, .userDefinedManager = &library});
  fs::create_directories(home.root() / "Projects" / "Shop");
  model->currentProject = projects::Project{base::Uuid::random(), "Shop", home.root() / "Projects" / "Shop", {}};
  EditorScreen screen({.mainExecutor = &main, .background = &background, .viewModel = model});
  auto instance = instanceStep(false, true);
  auto tap = model::ToolboxItem::make("TAP", std::make_shared<model::TapInteraction>());
  tap->setPartOfTest(true);
  auto test = model::Test::make(base::Uuid::random(), "Shop", {tap, instance}, 0);
  model->tests.push_back(test);

  // The tap belongs to the test and no test is running, so only its kind can keep the column
  // closed.
  editUserDefinedSteps(screen, test->id(), tap->id());
  EXPECT_TRUE(screen.editingUserDefinedInstances().empty()) << "a tap has no embedded steps";

  // This step would otherwise qualify; the same call succeeds below once the running test is
  // cleared, which pins the refusal on that field.
  model->currentRunningTest = test;
  editUserDefinedSteps(screen, test->id(), instance->id());
  EXPECT_TRUE(screen.editingUserDefinedInstances().empty()) << "not while a test runs";

  model->currentRunningTest = nullptr;
  editUserDefinedSteps(screen, test->id(), instance->id());
  // An assertion rather than an expectation, because the lines below index the first entry.
  ASSERT_EQ(screen.editingUserDefinedInstances().size(), 1u);
  // Compares pointers: the column must hold the very step of the test, not an equal copy.
  EXPECT_EQ(screen.editingUserDefinedInstances()[0].item, instance);
  EXPECT_EQ(screen.editingUserDefinedInstances()[0].testId, test->id());
}

}  // namespace
}  // namespace quarnel::ui::editor
