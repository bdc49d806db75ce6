/*
 * Runs `DistillationApplier::apply` on small tests built in memory and compares the remaining
 * prompts and the report lines. One case covers which steps are dropped and in what order, the
 * other which rewrites take effect. The helpers build a step from a prompt and read the prompts
 * back in list order.
 */
#include "app/exploration/distillation.hpp"

#include <gtest/gtest.h>

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"

namespace quarnel::exploration {
namespace {

// `T` decides the interaction's kind, and with it which rewrite can change the step: value
// rewrites need an input, label rewrites anything else.
template <class T>
model::ToolboxItemPtr step(const std::string& prompt) {
  auto interaction = std::make_shared<T>();
  interaction->setPrompt(prompt);
  return model::ToolboxItem::make("STEP", interaction);
}

std::vector<std::string> promptsOf(const model::Test& test) {
  std::vector<std::string> prompts;
  // Reads top-level steps only, so a branch's "child" does not show up; each listed step needs an
  // interaction.
  for (const auto& s : test.toolboxItems()) prompts.push_back(s->interaction()->prompt());
  return prompts;
}

TEST(Distillation, DropsUnkeptStepsHighestFirstButNeverOnesWithBranches) {
  auto branched = step<model::TapInteraction>("s3");
  branched->setChildren({step<model::TapInteraction>("child")});
  auto test = model::Test::make(base::Uuid::random(), "T",
                                {step<model::TapInteraction>("s0"), step<model::InputInteraction>("s1"),
                                 step<model::TapInteraction>("s2"), branched, step<model::TapInteraction>("s4")},
                                0);
  // Of the committed positions, 0 and 2 are kept by request and 3 by its child, which leaves 1, 4
  // and 9 as drops.
  auto result = DistillationApplier::apply({0, 2}, std::map<std::string, std::string>{{"1", "typed twice"}}, std::nullopt,
                                           *test, {0, 1, 2, 3, 4, 9});
  EXPECT_EQ(promptsOf(*test), (std::vector<std::string>{"s0", "s2", "s3"}));
  // Step 4 comes first because removal runs from the end, and it has no entry in the reasons,
  // hence the default text.
  EXPECT_EQ(result.dropLines, (std::vector<std::string>{"[4] Tap — no rationale", "[1] Input — typed twice"}));
  EXPECT_EQ(result.keptCount, 6 - 3);  // position 9 lies outside the list but still counts as dropped
}

TEST(Distillation, RewritesOnlyKeptStepsWithKnownOps) {
  auto test = model::Test::make(base::Uuid::random(), "T",
                                {step<model::InputInteraction>("ann@example.com"), step<model::InputInteraction>("Ann"),
                                 step<model::InputInteraction>("pin [[randomDigits(4)]]"),
                                 step<model::TapInteraction>("Tap Inbox (3)"), step<model::TapInteraction>("Open Inbox"),
                                 step<model::TapInteraction>("Tap Sent (2)")},
                                0);
  // Step 3 appears twice to show that a refused rewrite does not undo an earlier one. The last two
  // entries name an unknown operation and a position past the six steps; both are skipped.
  std::vector<inference::DistillRewriteDTO> rewrites{
      {0, "uniquifyValue", std::nullopt, std::nullopt},
      {1, "uniquifyValue", std::nullopt, std::nullopt},
      {2, "uniquifyValue", std::nullopt, std::nullopt},
      {3, "anchorToStableLabel", " Inbox (3) ", "Inbox"},
      {3, "uniquifyValue", std::nullopt, std::nullopt},           // not an input: no change
      {5, "anchorToStableLabel", "Sent (2)", "Drafts"},          // "Drafts" is in no committed prompt
      {4, "shout", std::nullopt, std::nullopt},
      {7, "uniquifyValue", std::nullopt, std::nullopt}};
  auto result = DistillationApplier::apply({0, 1, 2, 3, 4, 5}, std::nullopt, rewrites, *test, {0, 1, 2, 3, 4, 5});
  EXPECT_EQ(promptsOf(*test), (std::vector<std::string>{"ann[[randomDigits(6)]]@example.com", "Ann[[randomDigits(6)]]",
                                                        "pin [[randomDigits(4)]]", "Tap Inbox", "Open Inbox", "Tap Sent (2)"}));
  // Eight requests give three lines, since a request that changes nothing is not reported. The
  // padded " Inbox (3) " still matches because fragments are trimmed first.
  EXPECT_EQ(result.rewriteLines,
            (std::vector<std::string>{"[0] uniquifyValue: \"ann@example.com\" → \"ann[[randomDigits(6)]]@example.com\"",
                                      "[1] uniquifyValue: \"Ann\" → \"Ann[[randomDigits(6)]]\"",
                                      "[3] anchorToStableLabel: \"Tap Inbox (3)\" → \"Tap Inbox\""}));
  EXPECT_TRUE(result.dropLines.empty());

  // A valid rewrite of a step that is not kept is ignored.
  auto other = model::Test::make(base::Uuid::random(), "T", {step<model::InputInteraction>("x"), step<model::TapInteraction>("y")}, 0);
  // Step 0 is an input that could be made unique, but it is missing from the keep list, so it is
  // dropped with its prompt untouched.
  auto ignored = DistillationApplier::apply({1}, std::nullopt, std::vector<inference::DistillRewriteDTO>{{0, "uniquifyValue", {}, {}}},
                                            *other, {0, 1});
  EXPECT_TRUE(ignored.rewriteLines.empty());
  EXPECT_EQ(promptsOf(*other), (std::vector<std::string>{"y"}));
}

}  // namespace
}  // namespace quarnel::exploration
