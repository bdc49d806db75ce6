/*
 * Checks how planned steps become interactions and toolbox items: title, kind and colour by type,
 * the types that give nothing, the prompt's precedence over derived text, and the defaults of
 * absent settings. The steps are written with designated initializers, so a row names just what it
 * sets, in the order the fields are declared.
 */
#include "app/model/planned_step.hpp"

#include <gtest/gtest.h>

#include "app/model/action_interactions.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/pointer_interactions.hpp"

namespace quarnel::model {
namespace {

using core::InteractionType;

// The cast to a reference throws std::bad_cast if the step holds another kind, so a wrong type
// fails the test instead of giving a null. The result refers to an object owned by the step, which
// is why callers keep the step in a local variable first.
template <class T>
const T& interactionOf(const ToolboxItemPtr& step) {
  return dynamic_cast<const T&>(*step->interaction());
}

TEST(PlannedStep, TakesItsKindsTitleAndTileColourAndTheStepDefaults) {
  struct Case {
    InteractionType type;
    InteractionKind kind;
    const char* title;
  };
  // One row for each type that makes a step. User-defined and reuse-steps have no row, since they
  // give null.
  for (auto [type, kind, title] : std::vector<Case>{
           {InteractionType::tap, InteractionKind::tap, "TAP"},
           {InteractionType::input, InteractionKind::input, "KEYBOARD TYPE"},
           {InteractionType::visualAssert, InteractionKind::visualAssert, "VISUAL ASSERT"},
           {InteractionType::scroll, InteractionKind::scroll, "SCROLL"},
           {InteractionType::builtIn, InteractionKind::builtIn, "BUILT IN"},
           {InteractionType::delay, InteractionKind::delay, "WAIT"},
           {InteractionType::waitToLoad, InteractionKind::waitToLoad, "WAIT UNTIL"},
           {InteractionType::drag, InteractionKind::drag, "DRAG"},
           {InteractionType::runTest, InteractionKind::runTest, "RUN TEST"}}) {
    SCOPED_TRACE(title);
    auto step = makePlannedStep({.type = type});
    // Stops the test here on null, before the lines below dereference the step.
    ASSERT_TRUE(step);
    EXPECT_EQ(step->interaction()->kind(), kind);
    EXPECT_EQ(step->title(), title);
    EXPECT_EQ(step->color().color(), tileColor(kind));
    EXPECT_FALSE(step->isPartOfTest());
    EXPECT_TRUE(step->children().empty());
    EXPECT_EQ(step->previousStepCondition(), PreviousStepCondition::previousSucceeded);
  }
}

TEST(PlannedStep, MakesNothingForStepsThatComeFromATemplateOrAnotherTest) {
  // Both types are given a prompt to show that a prompt alone does not make a step. One goes
  // through makePlannedStep and the other straight through makePlannedInteraction, so the null is
  // checked at both levels.
  EXPECT_FALSE(makePlannedStep({.type = InteractionType::userDefined, .prompt = "Log in"}));
  EXPECT_FALSE(makePlannedInteraction({.type = InteractionType::reuseSteps, .prompt = "Steps 2-4"}));
}

// The prompt goes on last: it replaces what the command, the seconds or the referenced test
// derived; without one the derived text stays.
TEST(PlannedStep, APromptReplacesTheTextASettingDerived) {
  struct Case {
    const char* name;
    PlannedStep step;
    std::string prompt;
  };
  // A random id will do, because the derived text says only whether a test is chosen and does not
  // contain the id.
  const auto id = base::Uuid::random();
  // Most kinds come once without a prompt, to show the derived text, and once with one. The
  // backspace row expects "1", so a command's derived prompt need not be its title. "run by id"
  // has no name and falls back to the general wording.
  for (const auto& [name, step, prompt] : std::vector<Case>{
           {"command", {.type = InteractionType::builtIn, .command = core::BuiltInCommand::goHome}, "Go Home"},
           {"command and prompt",
            {.type = InteractionType::builtIn, .prompt = "home now", .command = core::BuiltInCommand::goHome},
            "home now"},
           {"backspace", {.type = InteractionType::builtIn, .command = core::BuiltInCommand::hitBackspaceKey}, "1"},
           {"delay", {.type = InteractionType::delay, .seconds = 2}, "2.0 seconds"},
           {"delay and prompt", {.type = InteractionType::delay, .prompt = "Wait 2.0s", .seconds = 2}, "Wait 2.0s"},
           {"wait", {.type = InteractionType::waitToLoad, .until = "the list", .totalSeconds = 10},
            "Up to 10.0 seconds \u2014 until the list"},
           {"wait and prompt",
            {.type = InteractionType::waitToLoad, .prompt = "Wait up to 10.0s", .until = "", .totalSeconds = 10},
            "Wait up to 10.0s"},
           {"run", {.type = InteractionType::runTest, .referencedTestId = id, .referencedTestName = "Login"},
            "Run 'Login' test"},
           {"run by id", {.type = InteractionType::runTest, .referencedTestId = id}, "Run selected test"}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(makePlannedInteraction(step)->prompt(), prompt);
  }
}

TEST(PlannedStep, AppliesThePresentSettingsOfItsKindAndKeepsTheDefaultsOfTheRest) {
  // seconds and what are not tap settings; they are given here to show that a tap is still made
  // with them present.
  auto tap = makePlannedStep({.type = InteractionType::tap,
                              .prompt = "Log in",
                              .memoryEnabled = false,
                              .regionOfInterest = core::RegionOfInterest::bottom15,
                              .tapCount = 2,
                              .seconds = 5,
                              .what = "a handle"});
  const auto& tapped = interactionOf<TapInteraction>(tap);
  EXPECT_EQ(tapped.prompt(), "Log in");
  EXPECT_FALSE(tapped.memoryEnabled());
  EXPECT_EQ(tapped.regionOfInterest(), core::RegionOfInterest::bottom15);
  EXPECT_EQ(tapped.tapCount(), 2);
  EXPECT_EQ(tapped.until(), "");

  // The same type with no settings shows the defaults that the first tap replaced: memory on, the
  // whole region and a count of one.
  auto freshStep = makePlannedStep({.type = InteractionType::tap});
  const auto& fresh = interactionOf<TapInteraction>(freshStep);
  EXPECT_TRUE(fresh.memoryEnabled());
  EXPECT_EQ(fresh.regionOfInterest(), core::RegionOfInterest::all);
  EXPECT_EQ(fresh.tapCount(), 1);

  // Mixes the three cases: values that are present, a description that is present but empty, and
  // from and toDescription left out. The absent point stays unset, and the absent description
  // reads as an empty string.
  auto drag = makePlannedStep({.type = InteractionType::drag,
                               .until = "it snaps",
                               .dragMode = core::DragMode::hardcoded,
                               .what = "the sheet",
                               .fromDescription = "",
                               .to = NormalizedPoint{0.75, 0.5},
                               .duration = 1.5});
  const auto& dragged = interactionOf<DragInteraction>(drag);
  EXPECT_EQ(dragged.mode(), core::DragMode::hardcoded);
  EXPECT_EQ(dragged.what(), "the sheet");
  EXPECT_FALSE(dragged.from());
  // Must hold before the next line reads through the optional.
  ASSERT_TRUE(dragged.to());
  // 0.75 has an exact binary form, as has the 1.5 below, so comparing for equality is sound.
  EXPECT_EQ(dragged.to()->x, 0.75);
  EXPECT_EQ(dragged.toDescription(), "");
  EXPECT_EQ(dragged.until(), "it snaps");
  EXPECT_EQ(dragged.duration(), 1.5);
  // The region was not given, and the default of a drag is content, where that of a tap is all.
  EXPECT_EQ(dragged.regionOfInterest(), core::RegionOfInterest::content);

  // The coupling rule runs: a direction of its own needs a speed of its own.
  auto scroll = makePlannedStep({.type = InteractionType::scroll, .direction = core::ScrollDirection::down});
  const auto& scrolled = interactionOf<ScrollInteraction>(scroll);
  EXPECT_EQ(scrolled.direction(), core::ScrollDirection::down);
  // No speed was given: setDirection found the speed still at auto and raised it to normal.
  EXPECT_EQ(scrolled.speed(), core::ScrollSpeed::normal);
}

}  // namespace
}  // namespace quarnel::model
