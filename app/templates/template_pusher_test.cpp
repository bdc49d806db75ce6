/*
 * Checks a template push on tests built in memory: what is refreshed, inserted, dropped, kept and
 * counted, and how deep the walk goes. Helpers build steps, templates and instances, and prompts
 * serve as short labels for comparing step lists. The first two tests make a dry push before the
 * real one on the same objects and expect equal results; that order matters because the real push
 * changes the instance.
 */
#include "app/templates/template_pusher.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"

namespace quarnel::templates {
namespace {

using model::ToolboxItem;
using model::ToolboxItemPtr;
using model::ToolboxItems;
using model::UserDefinedInteraction;
namespace Pusher = UserDefinedTemplatePusher;

ToolboxItemPtr pusherTapStep(const std::string& prompt, ToolboxItems children = {}) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt(prompt);
  return ToolboxItem::make("TAP", tap, std::move(children));
}

std::string promptOf(const ToolboxItemPtr& step) { return step->interaction()->prompt(); }

std::vector<std::string> pushedPrompts(const ToolboxItems& steps) {
  std::vector<std::string> result;
  for (const auto& step : steps) result.push_back(promptOf(step));
  return result;
}

// Each template gets a random id, so instances of two templates never match each other by
// accident. The repeat settings stay empty, which the push reads as false and the default limit.
UserDefinedTemplate templateOf(ToolboxItems steps) {
  UserDefinedTemplate record;
  record.id = base::Uuid::random();
  record.name = "Login";
  record.toolboxItems = std::move(steps);
  return record;
}

// The embedded steps start out linked to the template's steps, which is what lets a later push
// match them.
ToolboxItemPtr instanceStep(const UserDefinedTemplate& source) {
  return ToolboxItem::make("LOGIN", std::make_shared<UserDefinedInteraction>(source));
}

// Returns the object the step itself holds, not a copy, so a test can arrange it before the push
// and inspect it afterwards. The result is null for a step with another kind of interaction.
std::shared_ptr<UserDefinedInteraction> pushedInstanceOf(const ToolboxItemPtr& step) {
  return std::dynamic_pointer_cast<UserDefinedInteraction>(step->interaction());
}

model::TestPtr testOf(ToolboxItems steps) { return model::Test::make(base::Uuid::random(), "T", std::move(steps), 0); }

// The template as the editor saves it after an edit: the first step reworded, the second
// deleted, a third added.
struct EditedTemplate {
  UserDefinedTemplate original = templateOf({pusherTapStep("one", {pusherTapStep("one child")}), pusherTapStep("two")});
  UserDefinedTemplate edited;
  EditedTemplate() {
    edited = original;
    // The edited record shares its step pointers with the original, so the first step is copied
    // before it is reworded. The instances are built from the original later and must still read
    // "one".
    auto first = original.toolboxItems[0]->copy(true, false);
    // Links are matched by step id. Without the original id the push would see one deleted step
    // and one new step instead of a reworded one.
    first->setId(original.toolboxItems[0]->id());
    first->interaction()->setPrompt("one, reworded");
    // The child needs its old id as well, because linked children are looked up in the same way.
    first->children()[0]->setId(original.toolboxItems[0]->children()[0]->id());
    first->children()[0]->interaction()->setPrompt("child, reworded");
    // Leaving out "two" makes it a deleted template step, and "three" has an id no instance links
    // to, so it must be inserted.
    edited.toolboxItems = {first, pusherTapStep("three")};
    edited.repeatUntilLastStepPasses = true;
  }
};

TEST(TemplatePushTest, RefreshesInsertsDropsAndKeepsTheTestersStepsWithADryRunOfTheSameCounts) {
  EditedTemplate t;
  auto step = instanceStep(t.original);
  auto instance = pushedInstanceOf(step);
  // Has no link to a template step, so it is kept but moves from the front to behind the
  // template's steps.
  auto own = pusherTapStep("mine");
  // Linked but not marked as overridden, so it is dropped once its template step is gone.
  auto overridden = instance->embeddedItems()[1];  // "two": its template step is deleted
  ToolboxItems embedded = {own, instance->embeddedItems()[0], overridden};
  instance->setEmbeddedItems(embedded);
  // An instance of a different template shows that the push filters by template id: its test must
  // not appear among the touched ones.
  auto other = templateOf({pusherTapStep("x")});
  auto untouched = testOf({instanceStep(other)});
  auto test = testOf({step, instanceStep(t.original)});
  std::vector<model::TestPtr> tests{untouched, test};
  // Taken before the push, at index 1 because "mine" stands first; afterwards the same step is
  // expected at index 0.
  auto keptId = instance->embeddedItems()[1]->id();

  auto dry = Pusher::push(t.edited, tests, false);
  EXPECT_EQ(pushedPrompts(instance->embeddedItems()), (std::vector<std::string>{"mine", "one", "two"}));
  EXPECT_FALSE(instance->repeatUntilLastStepPasses());

  auto real = Pusher::push(t.edited, tests, true);
  EXPECT_EQ(dry, real);
  // Instance 1: "one" refreshed (1) with its child (1), "three" inserted (1), "two" dropped (1).
  // Instance 2: the same four.
  EXPECT_EQ(real.instancesUpdated, 2);
  EXPECT_EQ(real.stepsReplaced, 8);
  EXPECT_EQ(real.touchedTestIds, std::set<base::Uuid>{test->id()});
  EXPECT_EQ(pushedPrompts(instance->embeddedItems()), (std::vector<std::string>{"one, reworded", "three", "mine"}));
  // An unchanged id proves that the step was refreshed in place and not replaced by a new copy.
  EXPECT_EQ(instance->embeddedItems()[0]->id(), keptId);
  EXPECT_EQ(promptOf(instance->embeddedItems()[0]->children()[0]), "child, reworded");
  // The link on the inserted copy lets the next push recognise it instead of inserting "three"
  // again.
  EXPECT_EQ(instance->embeddedItems()[1]->templateStepId(), t.edited.toolboxItems[1]->id());
  EXPECT_TRUE(instance->repeatUntilLastStepPasses());
  // The edited template sets no limit, so the default applies.
  EXPECT_EQ(instance->maxRepeatIterations(), 5);
  EXPECT_FALSE(instance->isModified());
}

// Every case starts from one instance with linked steps "one" and "two", which its arrange
// function then alters together with the template if needed.
TEST(TemplatePushTest, EdgeCasesOfOneInstance) {
  struct Case {
    std::string name;
    std::function<void(UserDefinedTemplate&, UserDefinedInteraction&)> arrange;
    // With a single instance, wantUpdated is 0 or 1. wantCount adds up refreshed, inserted and
    // dropped steps, so it can be 0 while the instance still counts as updated.
    std::int64_t wantUpdated, wantCount;
    std::vector<std::string> wantPrompts;
  };
  std::vector<Case> cases = {
      {"no embedded steps gets every template step",
       [](auto&, auto& instance) { instance.setEmbeddedItems({}); }, 1, 2, {"one", "two"}},
      {"unlinked steps only stay untouched",
       [](auto&, auto& instance) { instance.setEmbeddedItems({pusherTapStep("old")}); }, 0, 0, {"old"}},
      {"an empty template drops linked steps and keeps overridden ones",
       [](auto& source, auto& instance) {
         // Cleared after the instance was made, so both links now lead nowhere: "one" is dropped
         // for a count of 1 and the overridden "two" stays.
         source.toolboxItems.clear();
         instance.embeddedItems()[1]->setIsLocallyOverridden(true);
       },
       1, 1, {"two"}},
      {"linked steps come back in template order",
       [](auto&, auto& instance) {
         // Both swapped steps still match by link, so each is refreshed, giving count 2, and the
         // template decides their order.
         auto items = instance.embeddedItems();
         instance.setEmbeddedItems({items[1], items[0]});
       },
       1, 2, {"one", "two"}},
      {"an order change alone counts with count zero",
       [](auto&, auto& instance) {
         auto items = instance.embeddedItems();
         // Overridden steps are not refreshed and add nothing to the count, which leaves the move
         // of "first" to the end as the only change.
         for (const auto& item : items) item->setIsLocallyOverridden(true);
         instance.setEmbeddedItems({pusherTapStep("first"), items[0], items[1]});
       },
       1, 0, {"one", "two", "first"}},
      {"overridden steps in order with equal settings are not counted",
       [](auto&, auto& instance) {
         for (const auto& item : instance.embeddedItems()) item->setIsLocallyOverridden(true);
       },
       0, 0, {"one", "two"}},
      {"different repeat settings alone count with count zero",
       [](auto&, auto& instance) {
         for (const auto& item : instance.embeddedItems()) item->setIsLocallyOverridden(true);
         // The template has no limit, so 9 differs from the default and is set back to 5 although
         // no step is counted.
         instance.setMaxRepeatIterations(9);
       },
       1, 0, {"one", "two"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, since arrange and the real push both alter what they are given.
    auto source = templateOf({pusherTapStep("one"), pusherTapStep("two")});
    auto step = instanceStep(source);
    auto instance = pushedInstanceOf(step);
    c.arrange(source, *instance);
    std::vector<model::TestPtr> tests{testOf({step})};
    auto dry = Pusher::push(source, tests, false);
    auto real = Pusher::push(source, tests, true);
    EXPECT_EQ(dry, real);
    EXPECT_EQ(real.instancesUpdated, c.wantUpdated);
    EXPECT_EQ(real.stepsReplaced, c.wantCount);
    EXPECT_EQ(pushedPrompts(instance->embeddedItems()), c.wantPrompts);
    EXPECT_EQ(instance->maxRepeatIterations(), 5);
  }
}

TEST(TemplatePushTest, ReachesNestedInstancesDownToDepthFifteen) {
  auto source = templateOf({pusherTapStep("one")});
  // The values bracket the limit of 16: depth 15 is the last one visited, and at 16 the walk stops
  // before the instance.
  for (int depth : {1, 15, 16}) {
    SCOPED_TRACE(depth);
    auto step = instanceStep(source);
    // Emptied so that an instance the walk reaches receives "one" and counts as updated.
    pushedInstanceOf(step)->setEmbeddedItems({});
    // An instance of another template at the top, then conditions nested below it.
    auto outer = instanceStep(templateOf({}));
    ToolboxItemPtr inner = step;
    // The outer step is depth 0 and its embedded item depth 1, so depth minus one wrappers put the
    // instance at exactly the wanted depth. For depth 1 the loop adds none.
    for (int level = 2; level <= depth; ++level) inner = pusherTapStep("wrap", {inner});
    pushedInstanceOf(outer)->setEmbeddedItems({inner});
    auto result = Pusher::push(source, {testOf({outer})}, true);
    EXPECT_EQ(result.instancesUpdated, depth < 16 ? 1 : 0);
  }
}

}  // namespace
}  // namespace quarnel::templates
