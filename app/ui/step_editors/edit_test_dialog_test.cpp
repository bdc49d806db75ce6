/*
 * Drives the edit-test dialog through its public fields and checks what reaches the save and close
 * callbacks. A small wrapper records both, so a test can tell a save from a cancel and an open
 * dialog from a closed one.
 */
#include "app/ui/step_editors/edit_test_dialog.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "app/model/pointer_interactions.hpp"

namespace quarnel::ui::step_editors {
namespace {

// Each prompt becomes a tap step, since parameters are found in the "$name" references of a test's
// name and prompts.
model::TestPtr testWithSteps(const std::string& name, const std::vector<std::string>& prompts) {
  model::ToolboxItems steps;
  for (const auto& prompt : prompts) {
    auto tap = std::make_shared<model::TapInteraction>();
    tap->setPrompt(prompt);
    steps.push_back(model::ToolboxItem::make("TAP", tap));
  }
  return model::Test::make(base::Uuid::random(), name, std::move(steps), 0);
}

// The callbacks capture this wrapper and write to members declared after the dialog. That works
// because they run only on save or cancel, after construction is complete.
struct Dialog {
  explicit Dialog(model::TestPtr test)
      : dialog(std::move(test), [this](const EditTestDialog::Edited& edited) { saved = edited; },
               [this] { presented = false; }) {
    dialog.appear();
  }
  EditTestDialog dialog;
  std::optional<EditTestDialog::Edited> saved;
  bool presented = true;
};

TEST(EditTestDialog, CopiesTheReferencedParametersAndHandsBackEveryField) {
  auto test = testWithSteps("Login $env", {"Type $user", "Tap $user again"});
  // Nothing in the name or the prompts refers to "dropped", so its value must stay out of the
  // dialog.
  test->setParameterValues({{"user", "ana"}, {"dropped", "x"}});
  test->setRunCount(3);
  test->setTestDescription("Signs in");
  Dialog world(test);
  auto& dialog = world.dialog;
  // "env" comes from the test's name and "user" from the steps, where it occurs twice but is
  // listed once.
  EXPECT_EQ(dialog.parameterNames(), (std::vector<std::string>{"env", "user"}));
  EXPECT_EQ(dialog.parameterValues, (model::ParameterValues{{"env", ""}, {"user", "ana"}}));
  EXPECT_EQ(dialog.runCount, 3);
  EXPECT_EQ(dialog.testDescription, "Signs in");

  test->setName("Renamed elsewhere");
  EXPECT_EQ(dialog.name, "Login $env") << "the fields hold what the test had when shown";
  dialog.autoScaffold = true;
  dialog.parameterValues["env"] = "staging";
  dialog.save();
  ASSERT_TRUE(world.saved);
  EXPECT_EQ(world.saved->name, "Login $env");
  EXPECT_EQ(world.saved->parameterValues, (model::ParameterValues{{"env", "staging"}, {"user", "ana"}}));
  EXPECT_TRUE(world.saved->autoScaffold);
  EXPECT_FALSE(world.presented);
  EXPECT_EQ(test->parameterValues().count("dropped"), 1u) << "the dialog never writes the test";
}

TEST(EditTestDialog, AnEmptyNameKeepsItOpenAndCancelReportsNothing) {
  Dialog world(testWithSteps("Checkout", {}));
  EXPECT_TRUE(world.dialog.parameterNames().empty());
  world.dialog.name = "";
  world.dialog.save();
  EXPECT_FALSE(world.saved);
  EXPECT_TRUE(world.presented);
  world.dialog.name = "  ";
  world.dialog.cancel();
  EXPECT_FALSE(world.saved);
  EXPECT_FALSE(world.presented);
  // The first dialog has been cancelled, so the name of spaces is tried on a new one.
  Dialog spaces(testWithSteps("Checkout", {}));
  spaces.dialog.name = " ";
  spaces.dialog.save();
  EXPECT_TRUE(spaces.saved) << "a name of spaces is a name";
}

}  // namespace
}  // namespace quarnel::ui::step_editors
