/*
 * Checks the labels at their edges: names made only of the removed word, blank prompts, and
 * prompts of exactly 40 and 41 characters.
 */
#include "app/costs/interaction_label.hpp"

#include <gtest/gtest.h>

namespace quarnel::costs {
namespace {

TEST(InteractionLabel, TypeLabelsDropEveryInteractionWord) {
  EXPECT_EQ(interactionTypeLabel("TapInteraction"), "Tap");
  EXPECT_EQ(interactionTypeLabel("VisualAssertInteraction"), "VisualAssert");
  EXPECT_EQ(interactionTypeLabel("HealingAnnotationInteraction"), "HealingAnnotation");
  // The word is removed wherever it occurs, not just once at the end, so this name leaves nothing.
  EXPECT_EQ(interactionTypeLabel("InteractionInteraction"), "");
}

// Repeats a piece of several bytes, which the fill constructor of std::string cannot do. The
// accented "e" used below is a letter plus a combining mark: three bytes, two code points, one
// visible character.
std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(InteractionLabel, TitlesKeepFortyCharactersOfThePromptAndCutLongerOnes) {
  const std::string forty(40, 'a');
  const std::string fortyOne(41, 'b');
  struct Case {
    std::string prompt, title;
  };
  for (const auto& [prompt, title] : std::vector<Case>{
           {"  Login button \n", "Tap (Login button)"},
           {" \n\t ", "Tap"},
           {"", "Tap"},
           {forty, "Tap (" + forty + ")"},
           {fortyOne, "Tap (" + std::string(37, 'b') + "...)"},
           // Accented letters count once each: 41 of them are cut, by characters not bytes.
           {repeated("e\xCC\x81", 41), "Tap (" + repeated("e\xCC\x81", 37) + "...)"},
       }) {
    SCOPED_TRACE(prompt);
    EXPECT_EQ(interactionTitle("Tap", prompt), title);
  }
}

}  // namespace
}  // namespace quarnel::costs
