/*
 * Checks the toolbox tiles against a second, handwritten table, so a changed title, colour, order
 * or default in the real table shows up here. The built-in tiles are made twice to prove that
 * calls share no identities. A further test follows a reusable template into its tile.
 */
#include "app/model/builtin_tiles.hpp"

#include <gtest/gtest.h>

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"

namespace quarnel::model {
namespace {

TEST(BuiltInTiles, TheTenTilesInOrderWithTheirTitlesColoursAndInteractions) {
  struct Expected {
    const char* title;
    const char* hex;
    const char* interactionTitle;
  };
  // In toolbox order, since tiles are compared by index. The tile title and its interaction's
  // title can differ: "WAIT" carries "Delay" and "KEYBOARD TYPE" carries "Input".
  const Expected expected[] = {
      {"VISUAL ASSERT", "#3F7FA7", "Visual Assert"}, {"TAP", "#C47A44", "Tap"},
      {"SCROLL", "#1F766E", "Scroll"},               {"DRAG", "#B2914E", "Drag"},
      {"BUILT IN", "#B34E3D", "Built In"},           {"RUN TEST", "#2E9E5B", "Run Test"},
      {"KEYBOARD TYPE", "#7E74C6", "Input"},         {"WAIT", "#527535", "Delay"},
      {"WAIT UNTIL", "#384146", "Wait Until"},       {"CONDITION", "#A11D1D", "Condition"},
  };
  auto first = makeBuiltInTiles();
  auto second = makeBuiltInTiles();
  // Fatal on purpose: the loop indexes expected by the tile count, so a longer list would read
  // past its end.
  ASSERT_EQ(first.size(), 10u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(first[i]->title(), expected[i].title);
    EXPECT_EQ(first[i]->color().color(), Color::fromHex(expected[i].hex));
    EXPECT_EQ(first[i]->displayColor(), Color::fromHex(expected[i].hex));
    ASSERT_TRUE(first[i]->interaction());
    EXPECT_EQ(first[i]->interaction()->title(), expected[i].interactionTitle);
    // Holds for the wait-until tile too, whose constructor writes a prompt that
    // makeTileInteraction clears.
    EXPECT_EQ(first[i]->interaction()->prompt(), "");
    EXPECT_FALSE(first[i]->isPartOfTest());
    EXPECT_TRUE(first[i]->children().empty());
    // Made anew: equal settings, different identities.
    EXPECT_EQ(second[i]->title(), first[i]->title());
    EXPECT_NE(second[i]->id(), first[i]->id());
    EXPECT_NE(second[i]->interaction()->id(), first[i]->interaction()->id());
  }
  // Indexes 7 and 8 are the WAIT and WAIT UNTIL rows above.
  auto wait = std::dynamic_pointer_cast<DelayInteraction>(first[7]->interaction());
  ASSERT_TRUE(wait);
  EXPECT_EQ(wait->seconds(), 0);
  auto until = std::dynamic_pointer_cast<WaitToLoadInteraction>(first[8]->interaction());
  ASSERT_TRUE(until);
  EXPECT_EQ(until->totalSeconds(), 5.0);
  EXPECT_TRUE(until->until().empty());
}

TEST(BuiltInTiles, ATemplateTileIsItsNameInCapitalsInItsColour) {
  UserDefinedTemplate source;
  source.id = base::Uuid::random();
  source.name = "Sign in flow";
  source.color = CodableColor(0.1, 0.2, 0.3, 1);
  source.toolboxItems = {ToolboxItem::make("TAP", std::make_shared<TapInteraction>())};
  auto tile = makeTemplateTile(source);
  EXPECT_EQ(tile->title(), "SIGN IN FLOW");
  EXPECT_EQ(tile->color().color(), (Color{0.1, 0.2, 0.3, 1}));
  auto instance = std::dynamic_pointer_cast<UserDefinedInteraction>(tile->interaction());
  ASSERT_TRUE(instance);
  ASSERT_EQ(instance->embeddedItems().size(), 1u);
  // The instance holds its own item, not the template's, so the two are different objects.
  EXPECT_NE(instance->embeddedItems()[0], source.toolboxItems[0]);
  // The capitals belong to the tile's title; the instance keeps the name as written.
  EXPECT_EQ(instance->originalTemplateName(), "Sign in flow");
}

}  // namespace
}  // namespace quarnel::model
