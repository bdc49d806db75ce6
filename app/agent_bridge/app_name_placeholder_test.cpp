/*
 * Builds small projects in memory and checks which prompts change, how many steps are counted and
 * when the last build's name is looked up. The tests keep pointers to the steps they put into a
 * project and read the results through them, which works because filling changes the steps in
 * place.
 */
#include "app/agent_bridge/app_name_placeholder.hpp"

#include <gtest/gtest.h>

#include "app/model/action_interactions.hpp"
#include "app/model/test.hpp"

namespace quarnel::agent_bridge {
namespace {

using core::BuiltInCommand;

model::ToolboxItemPtr builtInStep(BuiltInCommand command, const std::string& prompt, model::ToolboxItems children = {}) {
  auto interaction = std::make_shared<model::BuiltInInteraction>();
  interaction->setCommand(command);
  interaction->setPrompt(prompt);
  return model::ToolboxItem::make("step", interaction, std::move(children));
}

projects::Project projectWith(model::ToolboxItems steps) {
  projects::Project project;
  project.tests.push_back(model::Test::make(base::Uuid::random(), "T", std::move(steps), 0));
  return project;
}

std::string promptOf(const model::ToolboxItemPtr& step) { return step->interaction()->prompt(); }

TEST(AppNamePlaceholder, FillsOpenAndTerminatePromptsAtAnyDepth) {
  auto open = builtInStep(BuiltInCommand::openApplication, "{{APP_NAME}}");
  auto close = builtInStep(BuiltInCommand::terminateApplication, "{{APP_NAME}} and {{APP_NAME}}");
  auto nested = builtInStep(BuiltInCommand::openApplication, "{{APP_NAME}}");
  // The parent's command is not one that gets filled, but its child's is, so this covers both the
  // skipped prompt and the descent below it.
  auto url = builtInStep(BuiltInCommand::openUrl, "{{APP_NAME}}", {nested});
  auto otherCase = builtInStep(BuiltInCommand::openApplication, "{{app_name}}");
  auto project = projectWith({open, close, url, otherCase});

  EXPECT_EQ(AppNamePlaceholder::fill(project, " \t\n"), 0);
  // Trimming has to know Unicode spaces too; with ASCII blanks alone this name would count as real
  // and be written into the prompts.
  EXPECT_EQ(AppNamePlaceholder::fill(project, "\u00a0\u3000\u2028"), 0);  // no-break, ideographic, line separator
  EXPECT_EQ(promptOf(open), "{{APP_NAME}}");
  // The three are `open`, `close` and `nested`; `close` counts once although it holds the token
  // twice.
  EXPECT_EQ(AppNamePlaceholder::fill(project, "  Shop \n"), 3);
  EXPECT_EQ(promptOf(open), "Shop");
  EXPECT_EQ(promptOf(close), "Shop and Shop");
  EXPECT_EQ(promptOf(nested), "Shop");
  EXPECT_EQ(promptOf(url), "{{APP_NAME}}");  // another command keeps its text
  // The token is matched by exact case.
  EXPECT_EQ(promptOf(otherCase), "{{app_name}}");
}

TEST(AppNamePlaceholder, TheLastBuildIsAskedOnlyWhenABuiltInStepHoldsTheToken) {
  int lookups = 0;
  auto lastBuilt = [&](core::TargetPlatform platform) -> std::optional<std::string> {
    ++lookups;
    if (platform == core::TargetPlatform::android) return "com.shop.app";
    return std::nullopt;  // no iOS build yet
  };
  // No prompt here holds the token, so the lookup must not run at all.
  auto none = projectWith({builtInStep(BuiltInCommand::goHome, "")});
  EXPECT_EQ(AppNamePlaceholder::fillFromLastBuild(none, core::TargetPlatform::android, lastBuilt), 0);
  EXPECT_EQ(lookups, 0);

  auto url = builtInStep(BuiltInCommand::openUrl, "{{APP_NAME}}");
  auto open = builtInStep(BuiltInCommand::openApplication, "{{APP_NAME}}");
  auto project = projectWith({url, open});
  // The token is found and the lookup runs, but it has no name to give, so the prompts stay as
  // they were.
  EXPECT_EQ(AppNamePlaceholder::fillFromLastBuild(project, core::TargetPlatform::iOS, lastBuilt), 0);
  EXPECT_EQ(promptOf(open), "{{APP_NAME}}");
  // Both steps hold the token, but only `open` has a command that is filled, hence 1.
  EXPECT_EQ(AppNamePlaceholder::fillFromLastBuild(project, core::TargetPlatform::android, lastBuilt), 1);
  EXPECT_EQ(promptOf(open), "com.shop.app");
  // One lookup for each of the two calls on the second project, not one per step holding the
  // token.
  EXPECT_EQ(lookups, 2);
}

}  // namespace
}  // namespace quarnel::agent_bridge
