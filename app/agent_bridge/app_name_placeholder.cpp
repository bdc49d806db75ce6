/*
 * Walks the step trees of a project's tests and puts the app's name in place of the token.
 * `fillFromLastBuild` searches with `contains` first and asks for a name only on a hit, then
 * passes it to `fill`, which recurses through `fillStep`. The project is const, yet its steps
 * change, since they are reached through pointers.
 */
#include "app/agent_bridge/app_name_placeholder.hpp"

#include "app/model/action_interactions.hpp"
#include "app/model/test.hpp"
#include "base/text.hpp"

namespace quarnel::agent_bridge {

namespace {

// The kind check is what makes the static cast valid; a step without an interaction gives null.
const model::BuiltInInteraction* builtIn(const model::ToolboxItem& step) {
  const auto& interaction = step.interaction();
  if (!interaction || interaction->kind() != model::InteractionKind::builtIn) return nullptr;
  return static_cast<const model::BuiltInInteraction*>(interaction.get());
}

}  // namespace

int AppNamePlaceholder::fill(const projects::Project& project, const std::string& appName) {
  auto name = std::string(base::trimmed(appName, base::TrimSet::whitespaceAndNewlines));
  if (name.empty()) return 0;
  int changed = 0;
  for (const auto& test : project.tests) {
    for (const auto& step : test->toolboxItems()) changed += fillStep(*step, name);
  }
  return changed;
}

int AppNamePlaceholder::fillStep(const model::ToolboxItem& step, const std::string& appName) {
  int changed = 0;
  if (const auto* command = builtIn(step);
      command && (command->command() == core::BuiltInCommand::openApplication ||
                  command->command() == core::BuiltInCommand::terminateApplication)) {
    auto prompt = command->prompt();
    if (prompt.find(kToken) != std::string::npos) {
      // The search resumes behind the inserted name, so a name that itself holds the token cannot
      // loop forever. With "Shop" in "{{APP_NAME}} and {{APP_NAME}}" the first hit is at 0, the
      // next search starts at 4 and hits at 9.
      for (auto at = prompt.find(kToken); at != std::string::npos; at = prompt.find(kToken, at + appName.size())) {
        prompt.replace(at, kToken.size(), appName);
      }
      step.interaction()->setPrompt(prompt);
      // Counts the step once, however many tokens its prompt held.
      changed = 1;
    }
  }
  // Children are visited whatever the step's own kind or command.
  for (const auto& child : step.children()) changed += fillStep(*child, appName);
  return changed;
}

bool AppNamePlaceholder::contains(const model::ToolboxItem& step) {
  if (const auto* command = builtIn(step); command && command->prompt().find(kToken) != std::string::npos) return true;
  for (const auto& child : step.children()) {
    if (contains(*child)) return true;
  }
  return false;
}

int AppNamePlaceholder::fillFromLastBuild(const projects::Project& project, core::TargetPlatform platform,
                                          const LastBuiltAppName& lastBuiltAppName) {
  bool needed = false;
  for (const auto& test : project.tests) {
    for (const auto& step : test->toolboxItems()) {
      if ((needed = contains(*step))) break;
    }
    // The inner break leaves only the loop over steps.
    if (needed) break;
  }
  if (!needed || !lastBuiltAppName) return 0;
  auto name = lastBuiltAppName(platform);
  if (!name) return 0;
  return fill(project, *name);
}

}  // namespace quarnel::agent_bridge
