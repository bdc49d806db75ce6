// Turns the exploration planner's chosen action into a new step of the test being authored,
// and builds the list of actions the planner may choose from. Built-in commands that would
// take the user out of the app under test are neither offered nor accepted, and only tests
// and step groups the planner was shown are reused. Numbers the planner supplies are clamped
// to what a step can sensibly do before they reach the step.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/inference/planner_records.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "base/error.hpp"
#include "core/target_platform.hpp"

namespace quarnel::exploration {

class ExplorationActionResolverError : public Error {
 public:
  enum class Case { unknownActionName, appExitActionBlocked, missingRequiredParam, invalidParamValue };
  ExplorationActionResolverError(Case c, std::string message);
  Case errorCase() const { return case_; }
  const std::string& message() const { return message_; }
  // What the planner is told: the case name and the message as a quoted literal, e.g.
  // missingRequiredParam("tap.description"). Also the error's description.
  std::string printed() const { return what(); }

 private:
  Case case_;
  std::string message_;
};

class ExplorationActionResolver {
 public:
  // The step-group templates of the library, in library order; the library lives above this
  // module, so the composition root passes its reader in.
  using TemplateSource = std::function<std::vector<model::UserDefinedTemplate>()>;

  explicit ExplorationActionResolver(TemplateSource templates = {}) : templates_(std::move(templates)) {}

  static const std::set<std::string>& inAppBuiltInCommands();
  static const std::set<std::string>& appExitBuiltInCommands();
  // tap, input, visualAssert, scroll, builtIn (narrowed to the platform's in-app commands),
  // delay, waitToLoad, drag, runTest, userDefined.
  static std::vector<inference::ActionDescriptorDTO> availableActions(core::TargetPlatform platform);

  // A new step (not part of the test, not inserted anywhere). Throws
  // ExplorationActionResolverError.
  model::ToolboxItemPtr resolve(const inference::NextActionDTO& action,
                                const std::vector<inference::ExistingTestDTO>& existingTests,
                                const std::vector<inference::ExistingUDIDTO>& availableUDIs,
                                core::TargetPlatform platform) const;
  // A closing visual assertion with the trimmed text; nothing for a blank text.
  static model::ToolboxItemPtr makeClosingAssertStep(std::string_view text);

 private:
  model::ToolboxItemPtr resolveOne(const inference::NextActionDTO& action,
                                   const std::vector<inference::ExistingTestDTO>& existingTests,
                                   const std::vector<inference::ExistingUDIDTO>& availableUDIs,
                                   core::TargetPlatform platform) const;
  TemplateSource templates_;
};

// "2.0", "1.5", "1e+16": the shortest text that reads back as the same double, with at least
// one digit after the point, as step prompts write numbers.
std::string promptNumber(double value);

}  // namespace quarnel::exploration
