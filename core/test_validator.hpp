// Decides whether an agent-authored test file may be accepted, and explains every problem as
// a `ValidationIssue` an AI coding agent can act on: a path into the file, a message saying
// how to fix it and, where one exists, a value that would fix it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/agent_test_schema.hpp"
#include "core/step_vocabulary.hpp"
#include "core/validation_issue.hpp"

namespace quarnel::core {

class TestValidator {
 public:
  using AgentTest = AgentTestSchema::AgentTest;
  using AgentInteraction = AgentTestSchema::AgentInteraction;
  using Issues = std::vector<ValidationIssue>;

  // Runs every rule over the whole file and returns all issues in walk order: the file's
  // platform fields, then per test its duplicate index, its step list, each top-level step
  // (composition rule, the step's own rules, its branch), then its self-healing mode.
  // Pure: never throws, never changes the file.
  static ValidationResult validate(const AgentTestSchema& file);

  // Whether `issue` comes from one of create_test's authoring rules: a test is composed from
  // existing pieces (no concrete step at its top level) and sits between the launch bookends.
  // They govern what create_test writes; a file dropped into the import folder (by an older
  // client, or by hand) is imported without them, its concrete steps and all.
  static bool isAuthoringRule(const ValidationIssue& issue);

  // Step types that must be authored by exploring the real screen, never at a test's top level.
  static const std::vector<InteractionType>& concreteAuthoringTypes();
  // Step types a branch child may have: every type but userDefined and reuseSteps.
  static const std::vector<InteractionType>& allowedChildTypes();
  // The app-lifecycle bookends, which may neither carry nor sit in a branch.
  static const std::vector<BuiltInCommand>& lifecycleCommands();

  // The step's command when it is a builtIn step (type read leniently) whose parameter
  // "command" is a string naming a command exactly; nothing otherwise.
  static std::optional<BuiltInCommand> builtInCommand(const AgentInteraction& step);

 private:
  // File and test rules.
  static void validatePlatformFields(const AgentTestSchema& file, AgentTargetPlatform platform, Issues& into);
  static void validateTests(const AgentTestSchema& file, AgentTargetPlatform platform, Issues& into);
  static void validateInteractions(const std::vector<AgentInteraction>& steps, const std::string& testName,
                                   AgentTargetPlatform platform, const std::string& stepsPath, Issues& into);
  static void rejectConcreteAuthoringAtTopLevel(const AgentInteraction& step, const std::string& path,
                                                Issues& into);
  static void validateConditionalStructure(const AgentInteraction& step, AgentTargetPlatform platform,
                                           const std::string& path, Issues& into);
  static void validateTopLevelCondition(const std::string& condition, const std::string& path, Issues& into);
  static void validateBranchChild(const AgentInteraction& child, AgentTargetPlatform platform,
                                  const std::string& childPath, Issues& into);

  // Rules of one step, the same for top-level steps and branch children.
  static void validateInteraction(const AgentInteraction& step, AgentTargetPlatform platform,
                                  const std::string& path, Issues& into);
  static void validateQuotedUiText(const AgentInteraction& step, InteractionType type, const std::string& path,
                                   Issues& into);
  static void validateBuiltIn(const AgentInteraction& step, AgentTargetPlatform platform, const std::string& path,
                              Issues& into);
  static void validateScrollParams(const AgentInteraction& step, const std::string& path, Issues& into);
  static void validateDragParams(const AgentInteraction& step, const std::string& path, Issues& into);
  static void validateDelayParams(const AgentInteraction& step, const std::string& path, Issues& into);
  static void validateWaitToLoadParams(const AgentInteraction& step, const std::string& path, Issues& into);
};

}  // namespace quarnel::core
