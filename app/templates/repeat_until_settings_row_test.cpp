/*
 * Drives the settings row through changes of the underlying interaction and the sheet through its
 * public fields, then checks what reached the interaction or the callback. No view is involved.
 */
#include "app/templates/repeat_until_settings_row.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/model/pointer_interactions.hpp"

namespace quarnel::templates {
namespace {

model::ToolboxItemPtr stepOf(model::InteractionPtr interaction) { return model::ToolboxItem::make("S", std::move(interaction)); }

TEST(RepeatUntilSettingsRowTest, TheLastStepDecidesWhetherTheLoopCanBeSwitchedOn) {
  auto udi = std::make_shared<model::UserDefinedInteraction>();
  RepeatUntilSettingsRow row(udi);
  EXPECT_FALSE(row.toggleEnabled());  // no steps

  // A wait step is present but not last, so it does not count: position decides, not mere
  // presence.
  udi->setEmbeddedItems({stepOf(std::make_shared<model::WaitToLoadInteraction>()),
                         stepOf(std::make_shared<model::TapInteraction>())});
  EXPECT_FALSE(row.toggleEnabled());
  EXPECT_EQ(row.caption(), RepeatUntilSettingsRow::kNeedsExitStepCaption);
  EXPECT_FALSE(row.showsStepper());

  for (auto exit : std::vector<model::InteractionPtr>{std::make_shared<model::WaitToLoadInteraction>(),
                                                      std::make_shared<model::VisualAssertInteraction>()}) {
    udi->setEmbeddedItems({stepOf(exit)});
    EXPECT_TRUE(row.toggleEnabled());
  }
  // The loop is still off here, and with an exit step in place that leaves nothing to say.
  EXPECT_TRUE(row.caption().empty());
  row.setToggleOn(true);
  EXPECT_TRUE(udi->repeatUntilLastStepPasses());
  EXPECT_TRUE(row.showsStepper());
  // The test sets no cap, so 5 is what a new interaction starts with.
  EXPECT_EQ(row.stepperLabel(), "Max rounds: 5");
  EXPECT_EQ(row.caption(), RepeatUntilSettingsRow::kLoopCaption);
  // From 5, twenty steps reach 25 and the remaining ten are clamped; on the way down 24 steps
  // reach 1 and the last six stay there.
  for (int i = 0; i < 30; ++i) row.incrementRounds();
  EXPECT_EQ(udi->maxRepeatIterations(), 25);
  for (int i = 0; i < 30; ++i) row.decrementRounds();
  EXPECT_EQ(udi->maxRepeatIterations(), 1);

  // Removing the exit step disables the toggle but leaves the stored flag alone.
  udi->setEmbeddedItems({});
  EXPECT_FALSE(row.toggleEnabled());
  EXPECT_TRUE(udi->repeatUntilLastStepPasses());
  EXPECT_FALSE(row.showsStepper());
  EXPECT_EQ(row.caption(), RepeatUntilSettingsRow::kNeedsExitStepCaption);
}

TEST(SaveAsUserDefinedSheetTest, SavesTheTrimmedNameOnceAndCancelSavesNothing) {
  bool presented = true;
  std::vector<std::pair<std::string, bool>> saved;
  SaveAsUserDefinedSheet sheet(presented, "Checkout", [&](const std::string& name, bool replace) {
    saved.emplace_back(name, replace);
  });
  EXPECT_TRUE(sheet.name.empty());
  EXPECT_TRUE(sheet.replaceTestContent);
  sheet.nameFieldAppeared();
  EXPECT_EQ(sheet.name, "Checkout");

  // Spaces and a line break trim to nothing, so save() returns before the callback and the sheet
  // stays open.
  sheet.name = "  \n ";
  EXPECT_FALSE(sheet.saveEnabled());
  sheet.save();
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(presented);

  sheet.name = "  Log in\n";
  sheet.replaceTestContent = false;
  sheet.save();
  EXPECT_EQ(saved, (std::vector<std::pair<std::string, bool>>{{"Log in", false}}));
  EXPECT_FALSE(presented);

  // The sheet holds a reference to this flag, so it must outlive the sheet, and cancel() shows up
  // here directly.
  bool again = true;
  bool called = false;
  SaveAsUserDefinedSheet other(again, "x", [&](const std::string&, bool) { called = true; });
  other.name = "edited";
  other.cancel();
  EXPECT_FALSE(called);
  EXPECT_FALSE(again);
}

}  // namespace
}  // namespace quarnel::templates
