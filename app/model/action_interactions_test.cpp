/*
 * Pins down how the action steps derive their prompts, read and write JSON, copy themselves and
 * evaluate conditions. Most reading cases go through one helper that supplies a complete stored
 * step, so a case shows just the keys it is about. The prompt rules are checked first through the
 * setters, then through fromJson and copy, because those routes can rewrite a prompt too. Values
 * that a step cannot accept are expected to throw core::DecodingError, while some others fall back
 * to a default.
 */
#include "app/model/action_interactions.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/wire_errors.hpp"

namespace quarnel::model {
namespace {

using core::BuiltInCommand;
using nlohmann::json;

// Keys in extra replace the base ones. A call with {} passes a null json, which update would
// reject with an exception, hence the check. The type stays "BuiltIn" unless overridden, and
// InputInteraction and the others still read it, so fromJson does not insist on its own type name.
json object(json extra) {
  json base{{"id", "00000000-0000-4000-8000-000000000001"}, {"interactionType", "BuiltIn"}, {"title", "Built In"}, {"prompt", ""}};
  if (!extra.is_null()) base.update(extra);
  return base;
}

TEST(BuiltInCommandRule, DerivesThePromptFromTheCommandUnlessAnArgumentWasTyped) {
  BuiltInInteraction step;
  step.setCommand(BuiltInCommand::goHome);
  EXPECT_EQ(step.prompt(), "Go Home");
  // "Go Home" equals the title of the command being left, so it counts as derived and is cleared.
  step.setCommand(BuiltInCommand::openApplication);  // the prompt was the previous title
  EXPECT_EQ(step.prompt(), "");
  // A typed argument matches no previous title, so it survives the change of command.
  step.setPrompt("Maps");
  step.setCommand(BuiltInCommand::terminateApplication);
  EXPECT_EQ(step.prompt(), "Maps");
  step.setPrompt("");
  // This command needs a count, so an empty prompt becomes "1".
  step.setCommand(BuiltInCommand::hitBackspaceKey);
  EXPECT_EQ(step.prompt(), "1");
  step.setCommand(BuiltInCommand::openUrl);  // "1" is not hitBackspaceKey's title
  EXPECT_EQ(step.prompt(), "1");
  // Choosing none clears the prompt whatever it holds, and no command change touches the step's
  // title.
  step.setCommand(BuiltInCommand::none);
  EXPECT_EQ(step.prompt(), "");
  EXPECT_EQ(step.title(), "Built In");
}

TEST(BuiltInRead, RunsTheCommandRuleAndDropsTheLegacyTerminatePrompt) {
  struct Case {
    json keys;
    BuiltInCommand command;
    const char* prompt;
  };
  // A missing, unknown or non-string command reads as none and clears the prompt instead of
  // throwing. A command that takes no argument, such as goBack, overwrites the stored prompt with
  // its title. The terminate title is dropped in any letter case, while a real argument such as
  // "Maps" stays.
  for (const auto& [keys, command, prompt] : std::vector<Case>{
           {{{"command", "openUrl"}, {"prompt", ""}}, BuiltInCommand::openUrl, ""},
           {{{"command", "openUrl"}, {"prompt", "https://a.b"}}, BuiltInCommand::openUrl, "https://a.b"},
           {{{"command", "goBack"}, {"prompt", "anything"}}, BuiltInCommand::goBack, "Go Back"},
           {{{"prompt", "stale"}}, BuiltInCommand::none, ""},
           {{{"command", "jump"}, {"prompt", "stale"}}, BuiltInCommand::none, ""},
           {{{"command", 4}, {"prompt", "stale"}}, BuiltInCommand::none, ""},
           {{{"command", "hitBackspaceKey"}, {"prompt", ""}}, BuiltInCommand::hitBackspaceKey, "1"},
           {{{"command", "terminateApplication"}, {"prompt", "TeRmInAtE aPpLiCaTiOn"}}, BuiltInCommand::terminateApplication, ""},
           {{{"command", "terminateApplication"}, {"prompt", "Maps"}}, BuiltInCommand::terminateApplication, "Maps"},
       }) {
    SCOPED_TRACE(keys.dump());
    auto step = BuiltInInteraction::fromJson(object(keys));
    EXPECT_EQ(step->command(), command);
    EXPECT_EQ(step->prompt(), prompt);
  }
}

TEST(BuiltInCopy, RunsTheCommandRuleButKeepsALegacyPrompt) {
  BuiltInInteraction step;
  step.setCommand(BuiltInCommand::terminateApplication);
  step.setPrompt("Terminate Application");
  // Reading this same prompt from JSON would empty it; copying must not, so the two routes cannot
  // share that step.
  auto copy = std::static_pointer_cast<BuiltInInteraction>(step.copy());
  EXPECT_EQ(copy->prompt(), "Terminate Application");
  step.setCommand(BuiltInCommand::goBack);
  step.setPrompt("edited by hand");
  // The copy derives its prompt again from goBack, so the hand edit is lost.
  EXPECT_EQ(std::static_pointer_cast<BuiltInInteraction>(step.copy())->prompt(), "Go Back");
}

TEST(DelayPromptRule, WritesTheShortestDurationWithAFraction) {
  struct Case {
    double seconds;
    const char* prompt;
  };
  // Whole numbers gain ".0", but the exponent forms do not: 2 gives "2.0" and 1e16 gives "1e+16".
  for (auto [seconds, prompt] : std::vector<Case>{
           {2, "2.0 seconds"}, {0.5, "0.5 seconds"}, {0, "0.0 seconds"}, {0.00001, "1e-05 seconds"}, {1e16, "1e+16 seconds"}, {0.1, "0.1 seconds"}}) {
    SCOPED_TRACE(prompt);
    DelayInteraction step;
    step.setSeconds(seconds);
    EXPECT_EQ(step.prompt(), prompt);
  }
  // The prompt is written when the seconds are set, so a new step has none.
  EXPECT_EQ(DelayInteraction().prompt(), "");
}

TEST(DelayRead, ReplacesTheStoredPromptAndNeedsSeconds) {
  // The integer 3 is accepted as a double, and the prompt built from it replaces "old".
  auto step = DelayInteraction::fromJson(object({{"interactionType", "Delay"}, {"prompt", "old"}, {"seconds", 3}}));
  EXPECT_EQ(step->prompt(), "3.0 seconds");
  // A hand-written prompt lasts until the step is copied, when the duration's text takes its
  // place.
  step->setPrompt("by hand");
  EXPECT_EQ(std::static_pointer_cast<DelayInteraction>(step->copy())->prompt(), "3.0 seconds");
  EXPECT_THROW(DelayInteraction::fromJson(object({{"interactionType", "Delay"}})), core::DecodingError);
}

TEST(InputRead, DefaultsMemoryToOff) {
  EXPECT_FALSE(InputInteraction::fromJson(object({}))->memoryEnabled());
  EXPECT_TRUE(InputInteraction::fromJson(object({{"memoryEnabled", true}}))->memoryEnabled());
  // The default covers a missing key; a value of the wrong type is still an error.
  EXPECT_THROW(InputInteraction::fromJson(object({{"memoryEnabled", "yes"}})), core::DecodingError);
}

TEST(DragReadWrite, LeavesOutAbsentPointsAndDefaultsOptionalKeys) {
  DragInteraction fresh;
  json written = fresh.toJson();
  EXPECT_FALSE(written.contains("from"));
  EXPECT_FALSE(written.contains("to"));
  EXPECT_EQ(written["mode"], "auto");

  // A null point reads like a missing one. The mode, duration and region are also left out here,
  // so their defaults apply.
  auto read = DragInteraction::fromJson(object({{"from", nullptr}}));
  EXPECT_EQ(read->duration(), 0.5);
  EXPECT_EQ(read->regionOfInterest(), core::RegionOfInterest::content);
  EXPECT_FALSE(read->from());
  EXPECT_THROW(DragInteraction::fromJson(object({{"mode", "manual"}})), core::DecodingError);
  EXPECT_THROW(DragInteraction::fromJson(object({{"what", 1}})), core::DecodingError);
  // A point that is present must have both coordinates; x alone is not enough.
  EXPECT_THROW(DragInteraction::fromJson(object({{"to", {{"x", 1}}}})), core::DecodingError);
}

TEST(ConditionRead, NeedsOnlyIdTypeAndTitle) {
  // Built without the helper, which would add a prompt and hide that the key may be missing.
  auto condition = LogicalConditionInteraction::fromJson(
      json{{"id", "00000000-0000-4000-8000-000000000001"}, {"interactionType", "LogicalCondition"}, {"title", "Condition"}});
  EXPECT_EQ(condition->prompt(), "");
  EXPECT_EQ(condition->aiSegmentationMode(), AISegmentationMode::none);
  EXPECT_EQ(condition->lhs(), "");
  EXPECT_EQ(condition->op(), LogicalOperator::equals);
  EXPECT_THROW(LogicalConditionInteraction::fromJson(object({{"aiSegmentationMode", true}})), core::DecodingError);
  // Operator names are matched exactly, so a capital letter is enough to fail, with no fallback to
  // equals.
  EXPECT_THROW(LogicalConditionInteraction::fromJson(object({{"op", "Equals"}})), core::DecodingError);
  // No legacy key here: the boolean is ignored.
  EXPECT_EQ(LogicalConditionInteraction::fromJson(object({{"useAISegmentation", true}}))->aiSegmentationMode(), AISegmentationMode::none);
}

TEST(ConditionCheck, ComparesTrimmedTextsIgnoringCase) {
  LogicalConditionInteraction condition;
  condition.setLhs("  Yes\n");
  condition.setRhs("yes");
  EXPECT_TRUE(condition.evaluate());
  condition.setOp(LogicalOperator::notEquals);
  EXPECT_FALSE(condition.evaluate());
  condition.setRhs("no");
  EXPECT_TRUE(condition.evaluate());
  condition.setLhs("STRASSE");
  condition.setRhs("stra\u00DFe");  // full case folding
  condition.setOp(LogicalOperator::equals);
  EXPECT_TRUE(condition.evaluate());
}

TEST(ConditionSummary, ShowsTheOperatorSign) {
  LogicalConditionInteraction condition;
  condition.setLhs("a");
  condition.setRhs("b");
  EXPECT_EQ(condition.summary(), "a == b");
  condition.setOp(LogicalOperator::notEquals);
  EXPECT_EQ(condition.summary(), "a \u2260 b");
}

TEST(ConditionParameters, TellsWhetherAReferenceIsLeft) {
  struct Case {
    const char* lhs;
    const char* rhs;
    bool uses;
  };
  // A reference on either side is enough. "$$5" has a doubled dollar sign and does not count as
  // one.
  for (auto [lhs, rhs, uses] : std::vector<Case>{{"$answer", "yes", true}, {"yes", "$x", true}, {"$$5", "5", false}, {"a", "b", false}}) {
    SCOPED_TRACE(std::string(lhs) + " / " + rhs);
    LogicalConditionInteraction condition;
    condition.setLhs(lhs);
    condition.setRhs(rhs);
    EXPECT_EQ(condition.usesParameters(), uses);
  }
}

}  // namespace
}  // namespace quarnel::model
